// Saving the viewer's item: a picture as a bitmap file, a text as a text file.
#include "viewer/dorp.h"

#include "controls/picture_box.h"
#include "platform/code_page.h"
#include "platform/file_output.h"
#include "platform/guard.h"
#include "platform/platform_error.h"
#include "platform/save_dialog.h"
#include "platform/services.h"
#include "viewer/picture_file.h"
#include "viewer/text_file.h"

#include <QDir>

namespace korvane {

void dorp::Command5_Click()
{
    // A cancelled dialog ends the command silently; a failed write is told.
    platform::runHandler(this, [this] {
        if (!Picture1->isHidden()) {
            const auto path = AskSavePath(QStringLiteral("ビットマップ(*.bmp)|*.bmp"),
                                          QStringLiteral("名前を付けて画像を保存"));
            if (path)
                platform::files().writeImage(
                    *path,
                    shownOnBackground(Picture1->image(), Picture1->palette().color(QPalette::Button)),
                    "BMP");
            return;
        }
        const auto path = AskSavePath(QStringLiteral("テキストファイル(*.txt)|*.txt"),
                                      QStringLiteral("名前を付けてテキストファイルを保存"));
        if (!path)
            return;
        textFileName = *path;
        SaveTextFile();
    });
}

std::optional<QString> dorp::AskSavePath(const QString &filter, const QString &title)
{
    const auto path = platform::saveDialog().askSavePath(this, title, filter, dialogFileName);
    if (path)
        dialogFileName = *path;
    return path;
}

void dorp::SaveTextFile()
{
    const QByteArray codePage = platform::systemCodePage();
    const EncodedText encoded = encodeTextFile(Text1->toPlainText(), codePage);
    if (!encoded.ok())
        throw platform::PlatformError(
            QStringLiteral("テキストに文字コード %1 で表せない文字「%2」が含まれているため、"
                           "「%3」を保存しませんでした。")
                .arg(QString::fromLatin1(codePage), encoded.unrepresentable,
                     QDir::toNativeSeparators(textFileName)));
    platform::files().writeBytes(textFileName, encoded.bytes);
    ShowFileCaption();
}

void dorp::ShowFileCaption()
{
    setWindowTitle(QDir::toNativeSeparators(textFileName) + QStringLiteral(" - テキストエディタサンプル"));
}

} // namespace korvane
