#include "viewer/dorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "platform/picture_box.h"
#include "platform/twips.h"

#include <QPlainTextEdit>

namespace korvane {

namespace {
constexpr int clientWidth = 5685; // twips
constexpr int clientHeight = 4455;
} // namespace

dorp::dorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dorp"));
    setWindowTitle(QStringLiteral("コルバーン・ビュー"));
    setWindowIcon(app::windowIcon());
    resize(platform::twipsSize(clientWidth, clientHeight));

    Picture1 = new platform::PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::NoFrame);
    Picture2 = new platform::PictureBox(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameStyle(QFrame::NoFrame);
    Picture2->hide();
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->hide();
}

dorp::~dorp() = default;

void dorp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    app::formClosed(this);
}

} // namespace korvane
