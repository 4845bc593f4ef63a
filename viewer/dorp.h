#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace korvane {

namespace platform {
class PictureBox;
}

// The viewer: shows one item taken from a slot, a picture on the canvas
// `Picture1` or a text in `Text1`.
class dorp : public QWidget {
    Q_OBJECT
public:
    explicit dorp(QWidget *parent = nullptr);
    ~dorp() override;

    platform::PictureBox *Picture1; // the canvas
    platform::PictureBox *Picture2; // the buffer, never shown
    QPlainTextEdit *Text1;

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace korvane
