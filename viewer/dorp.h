#pragma once

#include "controls/edit_history.h"
#include "controls/text_editor.h"
#include "platform/save_dialog.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;

namespace korvane {

struct SlotControls;

namespace platform {
struct DroppedItem;
} // namespace platform

namespace controls {
class PictureBox;
class SelectionShape;
} // namespace controls

// The viewer: shows one item taken from a slot, a picture on the canvas
// `Picture1` (picture mode) or a text in `Text1` (text mode). The mode is
// which of the two is visible.
class dorp : public QWidget {
    Q_OBJECT
public:
    explicit dorp(QWidget *parent = nullptr);
    ~dorp() override;

    static const QString plainCaption;

    QPushButton *Command1;  // copy
    QPushButton *Command2;  // send to data1
    QPushButton *Command3;  // send to data2
    QPushButton *Command4;  // send to data3
    QPushButton *Command5;  // save
    QPushButton *Command6;  // crop
    QPushButton *Command7;  // turn right
    QPushButton *Command8;  // turn left
    QPushButton *Command9;  // erase
    QPushButton *Command10; // send to data4
    QPushButton *Command11; // paste
    controls::TextEditor *Text1;
    QScrollArea *canvasArea;        // scrolls a canvas larger than the screen
    controls::PictureBox *Picture1; // the canvas
    controls::PictureBox *Picture2; // the buffer, never shown
    controls::SelectionShape *Shape1;
    // Undo and redo, in the free space right of the designed buttons.
    QPushButton *UndoButton;
    QPushButton *RedoButton;

    // The selection being dragged.
    bool dragging = false;
    int anchorX = 0;
    int anchorY = 0;

    void Picture1_Resize();
    void Form_Unload();

    // Clipboard and slot commands.
    void Command1_Click();
    void Command11_Click();
    void Command9_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command10_Click();

    // Selection and crop.
    void Picture1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Picture1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, int x, int y);
    void Picture1_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Command6_Click();

    // Rotation.
    void Command7_Click();
    void Command8_Click();

    // Undo and redo of the picture's edits in picture mode, of the text's in
    // text mode (Ctrl+Z; Ctrl+Y or Ctrl+Shift+Z).
    void Undo();
    void Redo();

    // Saving to a file.
    void Command5_Click();
    // The path of the last text save.
    QString textFileName;
    // The name the save dialog proposes: the path chosen last, either mode.
    QString dialogFileName;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The canvas as an edit leaves it: its picture, and its size, which an
    // empty picture does not give.
    struct CanvasState {
        QImage picture;
        QSize size;
    };
    // One picture edit. What it keeps is the picture before: the one after
    // is the next step's before, or the canvas's own.
    struct PictureEdit {
        CanvasState before, after;
        qint64 bytes() const { return before.picture.sizeInBytes(); }
    };

    void createControls();
    void setTabOrder();
    void connectHandlers();
    void setUpKeyboard();
    // Ctrl+drag out of the canvas, drops pasted onto it (dorp_drops.cpp).
    void connectDrops();
    void DragCanvas();
    void DropOnCanvas(const platform::DroppedItem &item);

    // Moves the viewer's item into a data slot.
    void SendItem(const SlotControls &data);
    // After the canvas took another picture: what of the selection lies on
    // it stays selected, and nothing when none of it does.
    void KeepSelectionOnCanvas();
    // The selection as crop and copy use it: none when hidden or empty.
    bool HasUsableSelection() const;
    // The pixels of the canvas's surface inside the selection, copied through
    // the buffer, which is left empty.
    QImage SelectedPixels();
    // Copy in each mode: the text, the selection, or the whole picture.
    void CopyText();
    void CopySelection();
    void CopyPicture();
    void TurnPicture(QImage (*turn)(const QImage &));
    // Sizes the window's client area and the canvas area in it, and keeps
    // the whole window inside the screen's available area.
    void ResizeWindow(QSize client);
    QSize AvailableClientSize() const;
    QSize WindowFrame() const;
    std::optional<platform::SaveChoice> AskSavePath(const QString &filter, const QString &title);
    void SaveTextFile();
    void ShowFileCaption();

    // Runs an edit of the canvas and keeps what it changed for undo.
    void EditPicture(const std::function<void()> &edit);
    CanvasState Canvas() const;
    void ShowCanvas(const CanvasState &state);
    // Another item opened, or the item sent away: nothing is left to undo.
    void ForgetHistory();
    void UpdateHistoryButtons();

    controls::EditHistory<PictureEdit> pictureHistory;
    // Set while the viewer itself changes its canvas or text, so that only
    // a change from outside (an item opened) drops the history.
    bool changingItself = false;
};

} // namespace korvane
