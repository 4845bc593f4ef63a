#include "thumbnails/sdorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "main_window/cont.h"
#include "platform/image_box.h"
#include "platform/picture_box.h"
#include "platform/twips.h"
#include "thumbnails/thumbnail_size.h"

#include <QComboBox>
#include <QLabel>

namespace korvane {

namespace {

constexpr int clientWidth = 9030; // twips
constexpr int clientHeight = 2430;

template <typename W> W *place(W *widget, const char *name, int l, int t, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(platform::twipsRect(l, t, w, h));
    return widget;
}

} // namespace

sdorp::sdorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sdorp"));
    setWindowTitle(QStringLiteral("サムネイル"));
    setWindowIcon(app::windowIcon());
    setFont(app::mainWindow().font());
    setFixedSize(platform::twipsSize(clientWidth, clientHeight));

    auto label = [this](const char *name, const QString &caption, int l, int t, int w, int h) {
        return place(new QLabel(caption, this), name, l, t, w, h);
    };
    Label1 = label("Label1", QStringLiteral("サイズの変更"), 120, 60, 1095, 255);
    Combo1 = place(new QComboBox(this), "Combo1", 1320, 0, 1335, 300);
    Combo1->setEditable(true);
    Combo1->addItems({QStringLiteral("\u3000100%"), QStringLiteral("\u3000200%"),
                      QStringLiteral("\u3000300%"), QStringLiteral("全画面")});
    Combo1->setCurrentIndex(0);
    Label2 = label("Label2", QStringLiteral("data1"), 120, 300, 495, 180);
    Label3 = label("Label3", QStringLiteral("data2"), 2400, 300, 495, 180);
    Label4 = label("Label4", QStringLiteral("data3"), 4680, 285, 615, 180);
    Label5 = label("Label5", QStringLiteral("data4"), 6960, 285, 495, 180);
    Image1 = place(new platform::ImageBox(this), "Image1", 0, 480, 2175, 1935);
    Image2 = place(new platform::ImageBox(this), "Image2", 2280, 480, 2175, 1935);
    Image3 = place(new platform::ImageBox(this), "Image3", 4560, 480, 2175, 1935);
    Image4 = place(new platform::ImageBox(this), "Image4", 6840, 480, 2175, 1935);
    Combo1->setFocus();
}

sdorp::~sdorp() = default;

void sdorp::Form_Load()
{
    // A snapshot: the boxes share the slots' pictures as they are now.
    const cont &main = app::mainWindow();
    const QList<QPair<platform::ImageBox *, const platform::PictureBox *>> pairs = {
        {Image1, main.Picture2}, {Image2, main.Picture3}, {Image3, main.Picture4},
        {Image4, main.Picture5}};
    for (const auto &[box, slot] : pairs)
        box->setPicture(slot->picture(), thumbnailSize(slot->picture().size(), box->size()));
}

void sdorp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    app::formClosed(this);
}

} // namespace korvane
