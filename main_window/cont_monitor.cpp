// The clipboard monitor: the clipboard slot follows the system clipboard.
#include "main_window/cont.h"

#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QTimer>

namespace korvane {

namespace {

// An owner taking the clipboard again and again with a picture beyond the
// limits must not pile notices up: one at most this often.
constexpr qint64 refusalNoticeGapMs = 2000;

} // namespace

void cont::Check1_Click()
{
    platform::Clipboard &clipboard = platform::clipboard();
    if (Check1->isChecked()) {
        Timer1->start(); // the first tick comes a whole interval later
        connect(&clipboard, &platform::Clipboard::readingArrived, this,
                &cont::Clipboard_ReadingArrived, Qt::UniqueConnection);
    } else {
        Timer1->stop();
        disconnect(&clipboard, &platform::Clipboard::readingArrived, this,
                   &cont::Clipboard_ReadingArrived);
    }
}

void cont::Clipboard_ReadingArrived()
{
    // Told when the reading arrives, not on the ticks: once per change.
    QString refusal;
    platform::runHandlerSilently([&] { refusal = platform::clipboard().refusal(); });
    if (refusal.isEmpty()
        || (refusalNoticed.isValid() && refusalNoticed.elapsed() < refusalNoticeGapMs))
        return;
    refusalNoticed.start();
    platform::runHandler(this, [&] { throw platform::PlatformError(refusal); });
}

void cont::Timer1_Timer()
{
    platform::runHandlerSilently([this] {
        if (!Check1->isChecked())
            return;
        if (MaskSecret())
            return;
        platform::Clipboard &clipboard = platform::clipboard();
        // The slot boxes skip a value they already hold, so an unchanged
        // clipboard costs no repaint.
        Text1->setContent(clipboard.hasText() ? clipboard.text() : QString());
        Picture1->setPicture(clipboard.hasPicture() ? clipboard.picture() : QImage());
    });
}

// A password manager's secret is never shown: the clipboard cell says that
// something is there, and why it is not shown.
bool cont::MaskSecret()
{
    const bool secret = platform::clipboard().isSecret();
    if (secret) {
        Text1->setContent(secretPlaceholder);
        Picture1->setPicture(QImage());
    }
    Text1->setToolTip(secret ? secretTip : QString());
    return secret;
}

void cont::RefreshClipboardSlot()
{
    if (MaskSecret())
        return;
    platform::Clipboard &clipboard = platform::clipboard();
    Text1->setContent(clipboard.text());
    Picture1->setPicture(clipboard.picture());
    // What is beyond the limits stays on the clipboard; a store stops here.
    const QString refusal = clipboard.refusal();
    if (!refusal.isEmpty())
        throw platform::PlatformError(refusal);
    if (Picture1->picture().isNull() && clipboard.hasPicture())
        throw platform::PlatformError(QStringLiteral("クリップボードの画像を読み込めませんでした。"));
}

void cont::Command7_Click()
{
    platform::runHandler(this, [this] { RefreshClipboardSlot(); });
}

void cont::Command8_Click()
{
    platform::runHandler(this, [this] {
        platform::clipboard().clear();
        Picture1->setPicture(QImage());
        Text1->setContent(QString());
    });
}

} // namespace korvane
