/*
 * Builds the main window: its labels, buttons, check box and the text and picture boxes of five
 * cells at fixed twip positions, a pop-up menu, and the wiring from each control's signal to the
 * handler of matching name. The constructor runs its steps in order, and connectHandlers uses both
 * the controls and the menu's actions, so it must follow createControls and createMenu.
 * SlotControls pairs a cell's text and picture box, and clipboardSlot and dataSlot are how the
 * rest of the window reaches a cell by number. Form_Load restores the kept cells and starts the
 * monitor; Form_Unload, run from closeEvent, ends a waiting store, writes the kept cells, then
 * empties every cell and unloads the viewer and thumbnails. The destructor also finishes keeping
 * cells, for a window that goes without a close.
 */
#include "main_window/cont.h"

#include "app/forms.h"
#include "app/icon.h"
#include "controls/accessibility.h"
#include "controls/japanese_font.h"
#include "controls/picture_box.h"
#include "controls/place.h"
#include "controls/text_box.h"
#include "controls/twips.h"
#include "viewer/dorp.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <array>

namespace korvane {

using controls::PictureBox;
using controls::TextBox;
using controls::place;

namespace {

// The window's design, in twips.
constexpr int clientWidth = 3345;
constexpr int clientHeight = 1800;
// How often Timer1 fires, and so runs Timer1_Timer, once it is started: 500 ms gives two runs a
// second.
constexpr int monitorInterval = 500; // ms

} // namespace

cont::cont(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cont"));
    setWindowTitle(QStringLiteral("コルバーンメタル改"));
    setWindowIcon(app::windowIcon());
    // Small enough for the designed captions to fit their controls.
    setFont(controls::japaneseFont());
    // A fixed size keeps every control where its twip rectangle put it, since nothing here moves
    // or resizes them.
    setFixedSize(controls::twipsSize(clientWidth, clientHeight));
    // The window cannot grow, so it offers no maximize button.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    createControls();
    createMenu();
    setUpKeyboard();
    setTabOrder();
    connectHandlers();
    connectDrops();
    // Picture1 heads the designed tab order, so focus starts there.
    Picture1->setFocus();
}

cont::~cont()
{
    FinishKeepingCells(); // gone without a close (the session ended): keep what is pending
}

void cont::createControls()
{
    // Each helper hands the new control to place() with its object name and twip rectangle, and
    // gives it back with its own type, so the members below keep their exact types.
    auto label = [this](const char *name, const QString &caption, QRect twips) {
        return place(new QLabel(caption, this), name, twips);
    };
    auto button = [this](const char *name, const QString &caption, const QString &tip,
                         QRect twips) {
        auto *b = place(new QPushButton(caption, this), name, twips);
        b->setToolTip(tip);
        return b;
    };
    // No box takes drops but through the drop places (cont_drops.cpp): Qt
    // reads a drop's data on the window's thread and waits 5 s a format for
    // a source that never gives it.
    auto textBox = [this](const char *name, QRect twips) {
        auto *box = place(new TextBox(this), name, twips);
        box->setAcceptDrops(false);
        return box;
    };
    auto pictureBox = [this](const char *name, QRect twips) {
        auto *box = place(new PictureBox(this), name, twips);
        box->setAcceptDrops(false);
        return box;
    };

    // The labels first: they lie partly behind the text boxes below them.
    Label1 = label("Label1", QStringLiteral("clipboard"), QRect(60, 0, 735, 255));
    Label2 = label("Label2", QStringLiteral("Data1"), QRect(1350, 330, 495, 255));
    Label3 = label("Label3", QStringLiteral("Data2"), QRect(1860, 330, 495, 255));
    Label4 = label("Label4", QStringLiteral("Data3"), QRect(2370, 330, 495, 255));
    Label5 = label("Label5", QStringLiteral("Data4"), QRect(2880, 330, 495, 255));

    Command7 = button("Command7", QStringLiteral("更新"), QStringLiteral("手動更新"),
                      QRect(1335, 30, 600, 255));
    Command8 = button("Command8", QStringLiteral("clear"), QStringLiteral("クリップボードクリア"),
                      QRect(1920, 30, 600, 255));
    Check1 = place(new QCheckBox(QStringLiteral("監視"), this), "Check1",
                   QRect(2640, 90, 735, 180));
    Check1->setToolTip(QStringLiteral("監視の有無"));

    Text1 = textBox("Text1", QRect(0, 195, 1275, 270));
    Picture1 = pictureBox("Picture1", QRect(0, 465, 1275, 1110));
    Text2 = textBox("Text2", QRect(1335, 510, 495, 270));
    Text3 = textBox("Text3", QRect(1845, 510, 495, 270));
    Text4 = textBox("Text4", QRect(2355, 510, 495, 270));
    Text5 = textBox("Text5", QRect(2850, 510, 495, 270));
    Picture2 = pictureBox("Picture2", QRect(1335, 780, 495, 795));
    Picture3 = pictureBox("Picture3", QRect(1845, 780, 495, 795));
    Picture4 = pictureBox("Picture4", QRect(2355, 780, 495, 795));
    Picture5 = pictureBox("Picture5", QRect(2850, 780, 495, 795));

    // The tool tip for button n is this text with n filled in: toData.arg(1) gives "data1へ転送".
    const QString toData = QStringLiteral("data%1へ転送");
    Command1 = button("Command1", QStringLiteral("1>"), toData.arg(1), QRect(0, 1590, 330, 210));
    Command2 = button("Command2", QStringLiteral("2>"), toData.arg(2), QRect(315, 1590, 330, 210));
    Command3 = button("Command3", QStringLiteral("3>"), toData.arg(3), QRect(630, 1590, 330, 210));
    Command10 = button("Command10", QStringLiteral("4>"), toData.arg(4), QRect(945, 1590, 330, 210));
    const QString toClipboard = QStringLiteral("clipboardへ");
    Command4 = button("Command4", QStringLiteral("<"), toClipboard, QRect(1410, 1590, 375, 165));
    Command5 = button("Command5", QStringLiteral("<"), toClipboard, QRect(1920, 1590, 375, 165));
    Command6 = button("Command6", QStringLiteral("<"), toClipboard, QRect(2430, 1590, 375, 165));
    Command9 = button("Command9", QStringLiteral("<"), toClipboard, QRect(2910, 1590, 375, 165));

    const QFont transferFont = controls::japaneseFont();
    for (QPushButton *b : {Command1, Command2, Command3, Command4, Command5, Command6, Command9,
                           Command10})
        b->setFont(transferFont);

    // What a screen reader says of each control: its tool tip, prefixed by
    // its cell, since the cells' controls share tool tips ("<" of data1 is
    // "data1 clipboardへ"); the boxes warn that a key empties them.
    using controls::describe;
    describe(Command7, QStringLiteral("手動更新"),
             QStringLiteral("クリップボードの内容をすぐに読み直します"));
    describe(Command8, QStringLiteral("クリップボードクリア"),
             QStringLiteral("クリップボードと clipboard 欄を空にします"));
    describe(Check1, QStringLiteral("監視の有無"),
             QStringLiteral("入のあいだ、クリップボードを監視して clipboard 欄に映します"));
    const QString cellKeys = QStringLiteral(
        "Tab で次へ、メニューキーか Shift+F10 でメニュー（ビューアで開く）。"
        "ほかのキーを押すとこの欄の%1が空になります%2");
    const QString alsoClipboard = QStringLiteral("（クリップボードも空になります）");
    // One row per cell, clipboard first. The clipboard row has no "<" button, and that null
    // pointer is what marks it below.
    const struct {
        QString cell;
        TextBox *text;
        PictureBox *picture;
        QPushButton *button;
    } cells[] = {{QStringLiteral("clipboard"), Text1, Picture1, nullptr},
                 {QStringLiteral("data1"), Text2, Picture2, Command4},
                 {QStringLiteral("data2"), Text3, Picture3, Command5},
                 {QStringLiteral("data3"), Text4, Picture4, Command6},
                 {QStringLiteral("data4"), Text5, Picture5, Command9}};
    for (const auto &c : cells) {
        // Only the clipboard row, whose button is null, gets the extra note that the clipboard
        // empties too. For data1 the %2 stays empty, so its text box is described as "data1
        // 欄のテキスト。" followed by the key help.
        const QString also = c.button ? QString() : alsoClipboard;
        describe(c.text, c.cell + QStringLiteral(" テキスト"),
                 c.cell + QStringLiteral(" 欄のテキスト。") + cellKeys.arg(QStringLiteral("テキスト"), also));
        // The picture's presence and size come first, from the box itself.
        describe(c.picture, c.cell + QStringLiteral(" 画像"), cellKeys.arg(QStringLiteral("画像"), also));
        // Each data row's "<" button is named from its shared tool tip with the cell in front:
        // data1's becomes "data1 clipboardへ".
        if (c.button)
            describe(c.button, c.cell + QStringLiteral(" ") + c.button->toolTip(),
                     c.cell + QStringLiteral(" 欄の内容をクリップボードへ戻し、欄を空にします"));
    }
    // n runs from 1 to 4 in step with Command1, Command2, Command3 and Command10, so Command10 is
    // the button that moves the clipboard's item into data4.
    int n = 1;
    for (QPushButton *b : {Command1, Command2, Command3, Command10}) {
        describe(b, QStringLiteral("clipboard ") + b->toolTip(),
                 QStringLiteral("クリップボードの内容を data%1 へ移し、クリップボードを空にします").arg(n));
        ++n;
    }

    // Timer1 is only created and given its interval here. It is started through Check1, whose
    // toggle Form_Load sets.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(monitorInterval);

    // The one-shot deadline for a store that waits for the clipboard's reading; its timeout runs
    // StoreReadingMissed.
    m_storeDeadline = new QTimer(this);
    m_storeDeadline->setSingleShot(true);
    m_storeDeadline->setTimerType(Qt::PreciseTimer); // a coarse one may end 5% early
}

void cont::createMenu()
{
    // Never shown in a menu bar: it opens only as a pop-up.
    menu1 = new QMenu(QStringLiteral("menu1"), this);
    menu1->setObjectName(QStringLiteral("menu1"));
    samuneiru = menu1->addAction(QStringLiteral("サムネイル"));
    samuneiru->setObjectName(QStringLiteral("samuneiru"));
    bar1 = menu1->addSeparator();
    bar1->setObjectName(QStringLiteral("bar1"));
    mus = menu1->addAction(QStringLiteral("マウスの設定"));
    mus->setObjectName(QStringLiteral("mus"));

    // Actions are added to menu1 in call order, so the menu reads: keep cells, start at login, a
    // separator, then undo and redo.
    auto item = [this](const char *name, const QString &caption, bool checkable) {
        QAction *action = menu1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(checkable);
        return action;
    };
    bar2 = menu1->addSeparator();
    bar2->setObjectName(QStringLiteral("bar2"));
    keepCellsItem = item("keepCellsItem", QStringLiteral("終了後もデータを保持"), true);
    // Starts checked, as CellStore::Loaded's keepCells does.
    keepCellsItem->setChecked(true);
    autostartItem = item("autostartItem", QStringLiteral("ログイン時に起動"), true);
    bar3 = menu1->addSeparator();
    bar3->setObjectName(QStringLiteral("bar3"));
    undoItem = item("undoItem", QStringLiteral("元に戻す"), false);
    redoItem = item("redoItem", QStringLiteral("やり直し"), false);
    // Shown in the menu only: the keys work through the cells and the
    // window (cont_keys_menu.cpp), by one rule, slotKeyEffect().
    undoItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoItem->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction *action : {undoItem, redoItem}) {
        // A widget shortcut fires only while its own widget has focus, and these actions belong to
        // menu1. The window's keys therefore never trigger them; the keys are handled through the
        // cells' event filter.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        // Both start disabled, whatever the history holds.
        action->setEnabled(false);
    }
}

void cont::setTabOrder()
{
    // The designed tab order; labels take no focus.
    controls::chainTabOrder({Picture1, Picture2, Picture3, Command1, Command2, Command4, Command5,
                             Text1, Text2, Text3, Command7, Command8, Check1, Text4, Picture4,
                             Command6, Command3, Command9, Picture5, Text5, Command10});
}

void cont::connectHandlers()
{
    // toggled is also emitted when the state is set in code, so Form_Load's setChecked(true) on
    // the unchecked box runs Check1_Click.
    connect(Check1, &QCheckBox::toggled, this, &cont::Check1_Click);
    connect(Timer1, &QTimer::timeout, this, &cont::Timer1_Timer);
    connect(Command7, &QPushButton::clicked, this, &cont::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &cont::Command8_Click);

    connect(Command1, &QPushButton::clicked, this, &cont::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &cont::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &cont::Command3_Click);
    connect(Command10, &QPushButton::clicked, this, &cont::Command10_Click);
    connect(Command4, &QPushButton::clicked, this, &cont::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &cont::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &cont::Command6_Click);
    connect(Command9, &QPushButton::clicked, this, &cont::Command9_Click);
    connect(m_storeDeadline, &QTimer::timeout, this, &cont::StoreReadingMissed);

    connect(samuneiru, &QAction::triggered, this, &cont::samuneiru_Click);
    connect(mus, &QAction::triggered, this, &cont::mus_Click);
    connect(keepCellsItem, &QAction::triggered, this, &cont::keepCellsItem_Click);
    connect(autostartItem, &QAction::triggered, this, &cont::autostartItem_Click);
    connect(undoItem, &QAction::triggered, this, &cont::undoItem_Click);
    connect(redoItem, &QAction::triggered, this, &cont::redoItem_Click);
    // Undo and redo keys reach the window before a cell could take them.
    const QList<QWidget *> cells = {Picture1, Picture2, Picture3, Picture4, Picture5,
                                    Text1,    Text2,    Text3,    Text4,    Text5};
    // The window filters each cell's events before the cell sees them. That is how eventFilter
    // catches undo and redo keys that a box would otherwise take as the key that empties it.
    for (QWidget *cell : cells)
        cell->installEventFilter(this);
    // Each of the ten cells has its own key and double-click handler; the handler's name tells its
    // box.
    connect(Picture1, &PictureBox::keyPressed, this, &cont::Picture1_KeyDown);
    connect(Picture2, &PictureBox::keyPressed, this, &cont::Picture2_KeyDown);
    connect(Picture3, &PictureBox::keyPressed, this, &cont::Picture3_KeyDown);
    connect(Picture4, &PictureBox::keyPressed, this, &cont::Picture4_KeyDown);
    connect(Picture5, &PictureBox::keyPressed, this, &cont::Picture5_KeyDown);
    connect(Text1, &TextBox::keyPressed, this, &cont::Text1_KeyDown);
    connect(Text2, &TextBox::keyPressed, this, &cont::Text2_KeyDown);
    connect(Text3, &TextBox::keyPressed, this, &cont::Text3_KeyDown);
    connect(Text4, &TextBox::keyPressed, this, &cont::Text4_KeyDown);
    connect(Text5, &TextBox::keyPressed, this, &cont::Text5_KeyDown);

    connect(Picture1, &PictureBox::doubleClicked, this, &cont::Picture1_DblClick);
    connect(Picture2, &PictureBox::doubleClicked, this, &cont::Picture2_DblClick);
    connect(Picture3, &PictureBox::doubleClicked, this, &cont::Picture3_DblClick);
    connect(Picture4, &PictureBox::doubleClicked, this, &cont::Picture4_DblClick);
    connect(Picture5, &PictureBox::doubleClicked, this, &cont::Picture5_DblClick);
    connect(Text1, &TextBox::doubleClicked, this, &cont::Text1_DblClick);
    connect(Text2, &TextBox::doubleClicked, this, &cont::Text2_DblClick);
    connect(Text3, &TextBox::doubleClicked, this, &cont::Text3_DblClick);
    connect(Text4, &TextBox::doubleClicked, this, &cont::Text4_DblClick);
    connect(Text5, &TextBox::doubleClicked, this, &cont::Text5_DblClick);
}

// The cell's item is read from its two boxes, text then picture; the boxes themselves hold the
// data.
SlotItem SlotControls::item() const { return {text->content(), picture->picture()}; }

void SlotControls::setItem(const SlotItem &item) const
{
    text->setContent(item.text);
    picture->setPicture(item.picture);
}

QList<QPushButton *> cont::transferButtons() const
{
    return {Command1, Command2, Command3, Command10, Command4, Command5, Command6, Command9};
}

SlotControls cont::clipboardSlot() const { return {Text1, Picture1}; }

SlotControls cont::dataSlot(int n) const
{
    // n counts from 1 and the array from 0: dataSlot(3) takes index 2, Text4 and Picture4.
    // dataSlot(0) or dataSlot(5) throws std::out_of_range.
    const std::array<SlotControls, dataSlotCount> data = {
        {{Text2, Picture2}, {Text3, Picture3}, {Text4, Picture4}, {Text5, Picture5}}};
    return data.at(size_t(n - 1)); // out of range throws: no such cell
}

void cont::Form_Load()
{
    // The kept cells are shown before the monitor starts.
    RestoreKeptCells();
    Check1->setChecked(true); // runs Check1_Click: the monitor starts
    app::viewer();            // loaded hidden, ready to open an item
}

void cont::Form_Unload()
{
    if (m_storeWaiting)
        EndStoreWait(); // the window goes: nothing to store into
    // Written before the cells are emptied, which is never kept.
    FinishKeepingCells();
    // The clipboard cell first, then data1 to data4 in order.
    QList<SlotControls> cells = {clipboardSlot()};
    for (int n = 1; n <= dataSlotCount; ++n)
        cells << dataSlot(n);
    // As designed: every picture, then every text, the clipboard cell first.
    for (const SlotControls &cell : cells)
        cell.picture->setPicture(QImage());
    for (const SlotControls &cell : cells)
        cell.text->setContent(QString());
    // Checked first because app::viewer() loads the viewer, as Form_Load uses it to; a viewer
    // never loaded has nothing to empty.
    if (app::viewerLoaded()) {
        dorp &viewer = app::viewer();
        viewer.Picture1->setPicture(QImage());
        viewer.Text1->setPlainText(QString());
    }
    // Thumbnails and the viewer are unloaded only after their cell contents are emptied above.
    app::unloadThumbnails();
    app::unloadViewer();
}

void cont::closeEvent(QCloseEvent *event)
{
    // Every close goes through Form_Unload, and the close is always accepted afterwards, so
    // nothing here can stop the window going.
    Form_Unload();
    event->accept();
}

} // namespace korvane
