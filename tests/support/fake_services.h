#pragma once

#include "platform/clipboard.h"
#include "platform/file_output.h"
#include "platform/launcher.h"
#include "platform/notice.h"
#include "platform/save_dialog.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::testing {

// What a clipboard holds of each format: nothing, or a value.
using OptText = std::optional<QString>;
using OptPicture = std::optional<QImage>;

// A clipboard in memory. Any operation can be made to fail, as it does when
// another program holds the clipboard open. A change by another program can
// be left pending, and its reading made to arrive later.
class FakeClipboard final : public platform::Clipboard {
    Q_OBJECT
public:
    enum class Op { HasText, HasPicture, Text, Picture, Put, Clear };

    // What the clipboard holds: a text (possibly empty), a picture, both or
    // neither. A picture that is present but null stands for image data that
    // does not decode.
    std::optional<QString> heldText;
    std::optional<QImage> heldPicture;

    QSet<Op> failing;
    QList<Op> calls;

    // Why part of the content was not taken (beyond the limits); see
    // Clipboard::refusal().
    QString heldRefusal;

    // Whether a change is pending: set it, then call arrive().
    bool pending = false;
    // Whether the held item is a password manager's secret: the queries
    // then answer nothing, as the contract says.
    bool secret = false;

    void hold(std::optional<QString> text, std::optional<QImage> picture)
    {
        heldText = std::move(text);
        heldPicture = std::move(picture);
    }
    // The reading of the pending change: the clipboard holds this from now on.
    void arrive(std::optional<QString> text, std::optional<QImage> picture,
                const QString &refusal = {});

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    QString refusal() override { return heldRefusal; }
    void put(const QString &text, const QImage &picture) override;
    void clear() override;
    bool readingPending() const override { return pending; }
    bool isSecret() override { return secret; }

private:
    void enter(Op op);
};

class FakeNotices final : public platform::Notices {
public:
    QStringList shown;
    void show(QWidget *, const QString &message) override { shown.append(message); }
};

class FakeSaveDialog final : public platform::SaveDialog {
public:
    std::optional<QString> answer;
    int answerFilter = 0; // the filter the user chose
    struct Asked {
        QString title, filter, proposedPath;
    };
    QList<Asked> asked;

    std::optional<platform::SaveChoice> askSavePath(QWidget *, const QString &title,
                                                    const QString &filter,
                                                    const QString &proposedPath) override
    {
        asked.append({title, filter, proposedPath});
        if (!answer)
            return std::nullopt;
        return platform::SaveChoice{*answer, answerFilter};
    }
};

class FakeFileOutput final : public platform::FileOutput {
public:
    QMap<QString, QByteArray> written;
    QMap<QString, QImage> images;
    bool fail = false;

    void writeBytes(const QString &path, const QByteArray &bytes) override;
    void writeImage(const QString &path, const QImage &image, const char *format) override;
};

class FakeLauncher final : public platform::Launcher {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };
    QList<Started> started;
    QSet<QString> installed;
    bool fail = false;

    void startDetached(const QString &program, const QStringList &arguments) override;
    bool isInstalled(const QString &program) override { return installed.contains(program); }
};

// Installs a fresh double of every service and gives access to them.
struct FakeServices {
    FakeClipboard *clipboard;
    FakeNotices *notices;
    FakeSaveDialog *saveDialog;
    FakeFileOutput *files;
    FakeLauncher *launcher;

    static FakeServices install();
};

// A picture whose every pixel differs from its neighbours.
QImage patternImage(int width, int height, int seed = 0);
// The digest korvane's inspection hook gives a picture, to compare with it.
QString digestOf(const QImage &image);
// Random pixels: what compresses worst, the hardest case for encoders.
QImage noisyPicture(int width, int height, quint32 seed);

} // namespace korvane::testing

Q_DECLARE_METATYPE(korvane::testing::OptText)
Q_DECLARE_METATYPE(korvane::testing::OptPicture)
