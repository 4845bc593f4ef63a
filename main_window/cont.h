#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace korvane::platform {
class PictureBox;
class TextBox;
} // namespace korvane::platform

namespace korvane {

// The main window: the clipboard slot (Text1/Picture1) beside the data slots
// data1 to data4 (Text2/Picture2 to Text5/Picture5). The controls are the
// storage; other windows reach the slots through them.
class cont : public QWidget {
    Q_OBJECT
public:
    explicit cont(QWidget *parent = nullptr);
    ~cont() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7,
        *Command8, *Command9, *Command10;
    QCheckBox *Check1;
    platform::TextBox *Text1, *Text2, *Text3, *Text4, *Text5;
    platform::PictureBox *Picture1, *Picture2, *Picture3, *Picture4, *Picture5;
    QTimer *Timer1;
    QMenu *menu1;
    QAction *samuneiru, *bar1, *mus;

    void Form_Load();
    void Form_Unload();

    // The clipboard monitor.
    void Check1_Click();
    void Timer1_Timer();
    void Command7_Click();
    void Command8_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenu();
    void connectHandlers();
    void setTabOrder();
};

} // namespace korvane
