#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace korvane {

namespace controls {
class ImageBox;
}

struct ThumbnailLayout;

// The thumbnail window: the pictures of data1 to data4 side by side, as they
// were when the window was loaded.
class sdorp : public QWidget {
    Q_OBJECT
public:
    explicit sdorp(QWidget *parent = nullptr);
    ~sdorp() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QComboBox *Combo1;
    controls::ImageBox *Image1, *Image2, *Image3, *Image4;

    void Form_Load();
    // The size selector: the thumbnails at 100, 200 or 300 percent, or as
    // large as the screen allows.
    void Combo1_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Puts the labels and boxes where the layout says and sizes the window.
    void ArrangeThumbnails(const ThumbnailLayout &layout);
    // Shows each picture at the size the sizing rule gives for its box.
    void ShowPictures(const QList<QImage> &pictures);
    QList<controls::ImageBox *> imageBoxes() const { return {Image1, Image2, Image3, Image4}; }
};

} // namespace korvane
