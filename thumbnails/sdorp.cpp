#include "thumbnails/sdorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "controls/accessibility.h"
#include "controls/image_box.h"
#include "controls/japanese_font.h"
#include "controls/on_screen.h"
#include "controls/place.h"
#include "main_window/cont.h"
#include "thumbnails/thumbnail_layout.h"
#include "thumbnails/thumbnail_size.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace korvane {

using controls::place;

namespace {
template <typename W> W *named(W *control, const char *name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}
} // namespace

sdorp::sdorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sdorp"));
    setWindowTitle(QStringLiteral("サムネイル"));
    setWindowIcon(app::windowIcon());
    setFont(controls::japaneseFont());

    // The size selector's row; the data labels and the thumbnails below it
    // take their places from the layout.
    Label1 = place(new QLabel(QStringLiteral("サイズの変更"), this), "Label1",
                   QRect(120, 60, 1095, 255));
    Combo1 = place(new QComboBox(this), "Combo1", QRect(1320, 0, 1335, 300));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert); // typing adds no entry
    // No drops: Qt reads a drop's data on the window's thread, 5 s a format
    // from a source that never gives it.
    Combo1->lineEdit()->setAcceptDrops(false);
    Combo1->addItems({QStringLiteral("\u3000100%"), QStringLiteral("\u3000200%"),
                      QStringLiteral("\u3000300%"), QStringLiteral("全画面")});
    Combo1->setCurrentIndex(0);
    Label2 = named(new QLabel(QStringLiteral("data1"), this), "Label2");
    Label3 = named(new QLabel(QStringLiteral("data2"), this), "Label3");
    Label4 = named(new QLabel(QStringLiteral("data3"), this), "Label4");
    Label5 = named(new QLabel(QStringLiteral("data4"), this), "Label5");
    Image1 = named(new controls::ImageBox(this), "Image1");
    Image2 = named(new controls::ImageBox(this), "Image2");
    Image3 = named(new controls::ImageBox(this), "Image3");
    Image4 = named(new controls::ImageBox(this), "Image4");
    // What a screen reader says: the size box by its label, each thumbnail
    // by its cell, with whether it holds a picture and its size.
    controls::describe(Combo1, Label1->text(),
                       QStringLiteral("サムネイルの大きさ（100%、200%、300%、全画面）を選びます"));
    int n = 1;
    for (controls::ImageBox *box : {Image1, Image2, Image3, Image4})
        controls::describe(box, QStringLiteral("data%1 サムネイル").arg(n++), QString());
    ArrangeThumbnails(thumbnailLayout(1));
    Combo1->setFocus();
    connect(Combo1, &QComboBox::activated, this, &sdorp::Combo1_Click);
}

sdorp::~sdorp() = default;

void sdorp::Form_Load()
{
    // A snapshot: the boxes share the slots' pictures as they are now.
    const cont &main = app::mainWindow();
    QList<QImage> pictures;
    for (int n = 1; n <= cont::dataSlotCount; ++n)
        pictures << main.dataSlot(n).item().picture;
    ShowPictures(pictures);
}

void sdorp::ShowPictures(const QList<QImage> &pictures)
{
    const QList<controls::ImageBox *> boxes = imageBoxes();
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        boxes[i]->setPicture(pictures[i], thumbnailSize(pictures[i].size(), boxes[i]->size()));
        controls::announceDescription(boxes[i]);
    }
}

void sdorp::Combo1_Click()
{
    const int entry = Combo1->currentIndex();
    constexpr int fullScreen = 3;
    const QScreen *shownOn = screen();
    const QRect available = shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame of the window manager where it is known.
    const QSize frame = frameGeometry().size() - size();
    const QSize room = available.size() - frame;
    // "全画面" fills the available area; a percentage that would not fit in
    // it shrinks to what does, so that no thumbnail lies off the screen.
    ThumbnailLayout layout;
    if (entry == fullScreen) {
        const auto [across, down] = fillingThumbnailFactors(room);
        layout = thumbnailLayout(across, down);
    } else {
        layout = thumbnailLayout(std::min<double>(entry + 1, fittingThumbnailFactor(room)));
    }

    ArrangeThumbnails(layout);
    QList<QImage> pictures;
    for (const controls::ImageBox *box : imageBoxes())
        pictures << box->picture();
    ShowPictures(pictures);
    if (entry == fullScreen)
        move(available.topLeft());
    else
        controls::moveInsideScreen(this, frame);
}

void sdorp::ArrangeThumbnails(const ThumbnailLayout &layout)
{
    const QList<QLabel *> labels = {Label2, Label3, Label4, Label5};
    const QList<controls::ImageBox *> boxes = imageBoxes();
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        boxes[i]->setGeometry(layout.boxes[size_t(i)]);
        labels[i]->setGeometry(layout.labels[size_t(i)]);
    }
    setFixedSize(layout.client);
}

void sdorp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    app::formClosed(this);
}

} // namespace korvane
