#pragma once

#include <QImage>
#include <QWidget>

namespace korvane::controls {

// Shows one picture from its top-left corner at a size the window chooses,
// scaled smoothly when that differs from the picture's own size, without a
// border. The box keeps the picture it was given (shared, not copied); a
// scaled rendering is made once, when first painted.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    QSize shownSize() const { return m_shownSize; }
    void setPicture(const QImage &picture, QSize shownSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QSize m_shownSize;
    QImage m_rendering;
};

} // namespace korvane::controls
