#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace korvane::platform {

// What the user chose in the save dialog: the path, as chosen (no extension
// is added), and which of the filter's pairs was selected, the first being 0.
struct SaveChoice {
    QString path;
    int filter = 0;
};

// The save-file dialog.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // The user's choice, or nothing when the dialog was cancelled. `filter`
    // is "description|pattern", with more such pairs after further bars.
    virtual std::optional<SaveChoice> askSavePath(QWidget *window, const QString &title,
                                                  const QString &filter,
                                                  const QString &proposedPath) = 0;
};

// "ビットマップ(*.bmp)|*.bmp" in Qt's form: "ビットマップ(*.bmp)".
QString qtFileFilter(const QString &filter);

class QtSaveDialog final : public SaveDialog {
public:
    std::optional<SaveChoice> askSavePath(QWidget *window, const QString &title,
                                       const QString &filter,
                                       const QString &proposedPath) override;
};

} // namespace korvane::platform
