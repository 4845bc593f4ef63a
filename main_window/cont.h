#pragma once

#include "main_window/cell_history.h"
#include "main_window/slot_item.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace korvane::controls {
class PictureBox;
class TextBox;
} // namespace korvane::controls

namespace korvane::platform {
struct DroppedItem;
} // namespace korvane::platform

namespace korvane {

// The two controls that show one cell of the main window: its text and its
// picture. Reading them gives the cell's item; writing an item shows it, the
// text first.
struct SlotControls {
    controls::TextBox *text;
    controls::PictureBox *picture;

    SlotItem item() const;
    void setItem(const SlotItem &item) const;
};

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
    controls::TextBox *Text1, *Text2, *Text3, *Text4, *Text5;
    controls::PictureBox *Picture1, *Picture2, *Picture3, *Picture4, *Picture5;
    QTimer *Timer1;
    QMenu *menu1;
    QAction *samuneiru, *bar1, *mus;
    // Keeping the cells across runs, starting at login, and the way back.
    QAction *bar2, *keepCellsItem, *autostartItem, *bar3, *undoItem, *redoItem;
    // Opening the cell in the viewer, the keyboard's double-click: first in
    // the menu, shown only when the menu opens from the keyboard on a cell.
    QAction *openItem, *bar0;

    // The one place that says which controls show which cell: the
    // clipboard cell, and data1 to data4 as dataSlot(1) to dataSlot(4).
    static constexpr int dataSlotCount = 4;
    SlotControls clipboardSlot() const;
    SlotControls dataSlot(int n) const;

    void Form_Load();
    void Form_Unload();

    // The clipboard monitor.
    void Check1_Click();
    void Timer1_Timer();
    // A new reading of the clipboard: tells once of what it refused.
    void Clipboard_ReadingArrived();
    void Command7_Click();
    void Command8_Click();

    // Transfers between the clipboard and the data slots.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command10_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command9_Click();
    // The buttons "1>" to "4>" and the "<" under each data cell.
    QList<QPushButton *> transferButtons() const;
    // How long a store waits for the clipboard's reading.
    static constexpr int storeReadingDeadlineMs = 3000;

    // Slot keys and the pop-up menu.
    void Form_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void samuneiru_Click();
    void mus_Click();
    void keepCellsItem_Click();
    void autostartItem_Click();
    void undoItem_Click();
    void redoItem_Click();
    void openItem_Click();
    void Picture1_KeyDown();
    void Picture2_KeyDown();
    void Picture3_KeyDown();
    void Picture4_KeyDown();
    void Picture5_KeyDown();
    void Text1_KeyDown();
    void Text2_KeyDown();
    void Text3_KeyDown();
    void Text4_KeyDown();
    void Text5_KeyDown();

    // Opening an item in the viewer.
    void Picture1_DblClick();
    void Picture2_DblClick();
    void Picture3_DblClick();
    void Picture4_DblClick();
    void Picture5_DblClick();
    void Text1_DblClick();
    void Text2_DblClick();
    void Text3_DblClick();
    void Text4_DblClick();
    void Text5_DblClick();

    // What the clipboard cell shows instead of a password manager's secret.
    static const QString secretPlaceholder;
    static const QString secretTip;

    // The data cells' items, data1 first.
    CellItems dataCells() const;
    const CellHistory &history() const { return m_history; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Moves the clipboard's item into data cell n once the clipboard's
    // latest reading is in; see cont_transfers.cpp.
    void StoreItem(int n);
    void MoveClipboardItem(const SlotControls &data);
    void WaitForReadingThenStore(int n);
    void ReadingArrivedForStore();
    void StoreReadingMissed();
    void EndStoreWait();
    // Puts a data slot's item back on the clipboard and empties the slot.
    void RestoreItem(const SlotControls &data);
    // Reads the clipboard into the clipboard slot, as "更新" does.
    void RefreshClipboardSlot();
    // Shows the viewer in picture mode with the slot's picture, which is
    // asked for only once the viewer shows.
    void OpenPicture(const std::function<QImage()> &slotPicture);
    void OpenText(const controls::TextBox *slotText);

    // The clipboard cell shows the placeholder while the clipboard holds a
    // secret; false when it holds none.
    bool MaskSecret();
    // What the clipboard holds, for putting it back; nothing of a secret.
    SlotItem ClipboardItemForUndo();

    // Keeping the cells (cont_cells.cpp): restored at load, recorded after
    // every change for undo and the store, written before the window goes.
    void RestoreKeptCells();
    void CellsChanged();
    void RecordCells(const std::optional<ClipboardChange> &clipboard = std::nullopt);
    void FinishKeepingCells();
    void TakeBack(const CellChange &change, bool undo);
    void UpdateHistoryItems();
    void ShowStoreFailure(const QString &message);
    // The keys of slotKeyEffect() that a cell does not take as it takes
    // any other key; true when the key is done with.
    bool FilterCellKey(QWidget *cell, QKeyEvent *event);
    // Opens the menu at a control, as the Menu key and Shift+F10 do; on a
    // cell with the item that opens it in the viewer.
    void OpenMenuAt(QWidget *control);
    void setUpKeyboard();

    // When the last notice of a refused clipboard item was shown.
    QElapsedTimer refusalNoticed;

    // Drags out of every cell, drops into data1 to data4 (cont_drops.cpp).
    void connectDrops();
    void DropOnCell(int n, const platform::DroppedItem &item);
    void DragCellPicture(controls::PictureBox *box);
    void DragCellText(controls::TextBox *box);

    void createControls();
    void createMenu();
    void connectHandlers();
    void setTabOrder();

    // The data cell a store waits to fill, 0 when none waits.
    int m_storeWaiting = 0;
    QTimer *m_storeDeadline = nullptr;
    QMetaObject::Connection m_storeArrival;

    CellHistory m_history;
    bool m_watchingCells = false;
    bool m_recordQueued = false;
    QMetaObject::Connection m_storeFailures;
    // The cell the menu was opened on from the keyboard, while it is open.
    QWidget *m_menuCell = nullptr;
};

} // namespace korvane
