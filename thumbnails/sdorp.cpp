#include "thumbnails/sdorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "controls/image_box.h"
#include "controls/twips.h"
#include "main_window/cont.h"
#include "thumbnails/thumbnail_layout.h"
#include "thumbnails/thumbnail_size.h"

#include <QComboBox>
#include <QLabel>
#include <QScreen>

namespace korvane {

namespace {

constexpr int clientWidth = 9030; // twips
constexpr int clientHeight = 2430;

template <typename W> W *place(W *widget, const char *name, int l, int t, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(controls::twipsRect(l, t, w, h));
    return widget;
}

} // namespace

sdorp::sdorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sdorp"));
    setWindowTitle(QStringLiteral("サムネイル"));
    setWindowIcon(app::windowIcon());
    setFont(app::mainWindow().font());
    setFixedSize(controls::twipsSize(clientWidth, clientHeight));

    auto label = [this](const char *name, const QString &caption, int l, int t, int w, int h) {
        return place(new QLabel(caption, this), name, l, t, w, h);
    };
    Label1 = label("Label1", QStringLiteral("サイズの変更"), 120, 60, 1095, 255);
    Combo1 = place(new QComboBox(this), "Combo1", 1320, 0, 1335, 300);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert); // typing adds no entry
    Combo1->addItems({QStringLiteral("\u3000100%"), QStringLiteral("\u3000200%"),
                      QStringLiteral("\u3000300%"), QStringLiteral("全画面")});
    Combo1->setCurrentIndex(0);
    Label2 = label("Label2", QStringLiteral("data1"), 120, 300, 495, 180);
    Label3 = label("Label3", QStringLiteral("data2"), 2400, 300, 495, 180);
    Label4 = label("Label4", QStringLiteral("data3"), 4680, 285, 615, 180);
    Label5 = label("Label5", QStringLiteral("data4"), 6960, 285, 495, 180);
    Image1 = place(new controls::ImageBox(this), "Image1", 0, 480, 2175, 1935);
    Image2 = place(new controls::ImageBox(this), "Image2", 2280, 480, 2175, 1935);
    Image3 = place(new controls::ImageBox(this), "Image3", 4560, 480, 2175, 1935);
    Image4 = place(new controls::ImageBox(this), "Image4", 6840, 480, 2175, 1935);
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
    for (qsizetype i = 0; i < boxes.size(); ++i)
        boxes[i]->setPicture(pictures[i], thumbnailSize(pictures[i].size(), boxes[i]->size()));
}

void sdorp::Combo1_Click()
{
    const int entry = Combo1->currentIndex();
    constexpr int fullScreen = 3;
    const QScreen *shownOn = screen();
    const QRect available = shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame of the window manager where it is known.
    const QSize frame = frameGeometry().size() - size();
    const ThumbnailLayout layout = thumbnailLayout(
        entry == fullScreen ? fittingThumbnailFactor(available.size() - frame) : entry + 1);

    const QList<QLabel *> labels = {Label2, Label3, Label4, Label5};
    const QList<controls::ImageBox *> boxes = imageBoxes();
    QList<QImage> pictures;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        boxes[i]->setGeometry(layout.boxes[size_t(i)]);
        labels[i]->move(layout.labelLefts[size_t(i)], labels[i]->y());
        pictures << boxes[i]->picture();
    }
    ShowPictures(pictures);
    setFixedSize(layout.client);
    if (entry == fullScreen)
        move(available.topLeft());
}

void sdorp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    app::formClosed(this);
}

} // namespace korvane
