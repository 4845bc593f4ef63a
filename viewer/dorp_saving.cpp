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

// Picks the save by mode: a shown canvas is written as a picture file, otherwise the text goes to
// a text file.
void dorp::Command5_Click()
{
    // A cancelled dialog ends the command silently; a failed write is told.
    platform::runHandler(this, [this] {
        if (!Picture1->isHidden()) {
            // The format follows both the chosen path and the chosen filter, and image() is the
            // whole drawing surface, so an empty canvas still saves at its current size.
            const auto choice = AskSavePath(pictureSaveFilter(), QStringLiteral("名前を付けて画像を保存"));
            if (choice)
                platform::files().writeBytes(
                    choice->path,
                    encodedPicture(Picture1->image(), pictureFormatFor(choice->path, choice->filter),
                                   Picture1->palette().color(QPalette::Button)));
            return;
        }
        const auto choice = AskSavePath(QStringLiteral("テキストファイル(*.txt)|*.txt"),
                                        QStringLiteral("名前を付けてテキストファイルを保存"));
        if (!choice)
            return;
        // Set before SaveTextFile, which reads it for both the write and the caption; a save that
        // then fails still leaves this path recorded.
        textFileName = choice->path;
        SaveTextFile();
    });
}

std::optional<platform::SaveChoice> dorp::AskSavePath(const QString &filter, const QString &title)
{
    // The dialog proposes the last chosen path from either mode; a cancelled dialog leaves it
    // unchanged.
    const auto choice = platform::saveDialog().askSavePath(this, title, filter, dialogFileName);
    if (choice)
        dialogFileName = choice->path;
    return choice;
}

void dorp::SaveTextFile()
{
    const QByteArray codePage = platform::systemCodePage();
    // Any character the system code page cannot represent throws before anything is written, so
    // the file on disk and the caption stay as they were.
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
