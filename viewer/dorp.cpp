/*
 * Builds the viewer window: a row of buttons over one designed area shared by a text editor, a
 * scroll area holding the picture canvas, and a hidden second picture box. The constructor runs
 * its setup steps in order, and the canvas's resized signal drives Picture1_Resize, which fits the
 * window to the canvas within the screen and places the scroll area in what remains. Key handling
 * adds Ctrl+Tab navigation, undo and redo shortcuts, and a keyboard-opened editing menu for the
 * text; the Command*_Click handlers are only connected here.
 */
#include "viewer/dorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "controls/accessibility.h"
#include "controls/button_keys.h"
#include "controls/japanese_font.h"
#include "controls/on_screen.h"
#include "controls/picture_box.h"
#include "controls/place.h"
#include "controls/selection_shape.h"
#include "controls/text_editor.h"
#include "controls/twips.h"
#include "viewer/icons.h"
#include "viewer/window_fit.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>

namespace korvane {

using controls::PictureBox;

const QString dorp::plainCaption = QStringLiteral("コルバーン・ビュー");

// The order matters: every later step uses the pointers that createControls sets, and
// Picture1_Resize reads Picture1's size and moves canvasArea, so it comes last.
dorp::dorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dorp"));
    setWindowTitle(plainCaption);
    setWindowIcon(app::windowIcon());
    setFont(controls::japaneseFont());
    resize(designedViewerClientSize());

    createControls();
    setTabOrder();
    connectHandlers();
    connectDrops();
    setUpKeyboard();
    Picture1_Resize(); // the canvas's first display fits the window
}

dorp::~dorp() = default;

void dorp::createControls()
{
    // Places a push button by object name at a rectangle given in twips, with a tool tip.
    auto button = [this](const char *name, const QString &caption, const QString &tip,
                         QRect twips) {
        auto *b = controls::place(new QPushButton(caption, this), name, twips);
        b->setToolTip(tip);
        return b;
    };
    // No caption, so the tool tip is the button's only text, and the describe loops below read it
    // as its name.
    auto iconButton = [&](const char *name, ViewerIcon icon, const QString &tip, QRect twips) {
        auto *b = button(name, QString(), tip, twips);
        b->setIcon(viewerIcon(icon));
        b->setIconSize(QSize(16, 16));
        return b;
    };

    Command2 = button("Command2", QStringLiteral("< 1"), QStringLiteral("data1へ転送"),
                      QRect(0, 60, 370, 220));
    Command3 = button("Command3", QStringLiteral("< 2"), QStringLiteral("data2へ転送"),
                      QRect(360, 60, 370, 220));
    Command4 = button("Command4", QStringLiteral("< 3"), QStringLiteral("data3へ転送"),
                      QRect(720, 60, 380, 220));
    Command10 = button("Command10", QStringLiteral("<4"), QStringLiteral("data4へ転送"),
                       QRect(1080, 60, 380, 220));
    Command2->setFont(controls::japaneseFont());
    // Command3 alone gets this named font; the other transfer buttons use the default Japanese
    // font.
    Command3->setFont(controls::japaneseFont(QStringLiteral("ＭＳ Ｐゴシック")));
    Command4->setFont(controls::japaneseFont());
    Command10->setFont(controls::japaneseFont());

    Command5 = iconButton("Command5", ViewerIcon::Save, QStringLiteral("保存"),
                          QRect(1680, 0, 340, 285));
    Command11 = iconButton("Command11", ViewerIcon::Paste, QStringLiteral("貼り付け"),
                           QRect(2170, 0, 360, 285));
    Command1 = iconButton("Command1", ViewerIcon::Copy, QStringLiteral("コピー"),
                          QRect(2530, 0, 340, 285));
    Command6 = button("Command6", QStringLiteral("Clop"), QStringLiteral("切り抜き"),
                      QRect(3090, 0, 550, 285));
    Command7 = iconButton("Command7", ViewerIcon::TurnRight, QStringLiteral("右回転"),
                          QRect(3630, 0, 340, 285));
    Command8 = iconButton("Command8", ViewerIcon::TurnLeft, QStringLiteral("左回転"),
                          QRect(3960, 0, 340, 285));
    Command9 = iconButton("Command9", ViewerIcon::Erase, QStringLiteral("画像消去"),
                          QRect(4800, 0, 320, 285));
    // Not in the tab order, and a click leaves the focus where it is: in
    // the text, the caret stays where the user was typing.
    auto historyButton = [&](const char *name, bool redo, const QString &tip, QRect twips) {
        auto *b = button(name, QString(), tip, twips);
        b->setIcon(historyIcon(redo));
        b->setIconSize(QSize(12, 12));
        b->setFocusPolicy(Qt::NoFocus);
        // Starts disabled; history changes from the text and each show or hide of the canvas reach
        // UpdateHistoryButtons.
        b->setEnabled(false);
        return b;
    };
    UndoButton = historyButton("UndoButton", false, QStringLiteral("元に戻す (Ctrl+Z)"),
                               QRect(5130, 0, 270, 285));
    RedoButton = historyButton("RedoButton", true, QStringLiteral("やり直し (Ctrl+Y)"),
                               QRect(5400, 0, 270, 285));

    // The text editor, the scroll area and Picture2 share this one rectangle; only one of them is
    // visible at a time.
    const QRect area = designedCanvasArea();
    Text1 = new controls::TextEditor(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(area);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setAcceptDrops(false); // as the cells: a drop's data is read on the window's thread
    // Hidden at first, so the window opens in canvas mode.
    Text1->hide();

    canvasArea = new QScrollArea(this);
    canvasArea->setObjectName(QStringLiteral("canvasArea"));
    canvasArea->setFrameShape(QFrame::NoFrame);
    canvasArea->setFocusPolicy(Qt::NoFocus);
    canvasArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvasArea->setBackgroundRole(QPalette::Window);
    canvasArea->setGeometry(area);

    // No parent here: setWidget on the next lines makes the scroll area its owner.
    Picture1 = new PictureBox;
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::NoFrame);
    // Its resized signal, connected in connectHandlers, refits the window to the canvas.
    Picture1->setAutoSize(true);
    Picture1->setMouseTracking(true); // the readout follows the pointer
    Picture1->resize(area.size());
    canvasArea->setWidget(Picture1);
    Picture1->installEventFilter(this); // the area shows and hides with the canvas

    Picture2 = new PictureBox(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameStyle(QFrame::NoFrame);
    Picture2->setGeometry(area);
    Picture2->hide();

    // A child of the canvas, so it moves with it as the scroll area scrolls.
    Shape1 = new controls::SelectionShape(Picture1);
    Shape1->setObjectName(QStringLiteral("Shape1"));

    // What a screen reader says of each control: its tool tip, and what it does.
    using controls::describe;
    // The transfer buttons are listed in the order of their slots, so n gives data1 to data4 in
    // turn.
    int n = 1;
    for (QPushButton *b : {Command2, Command3, Command4, Command10}) {
        describe(b, b->toolTip(),
                 QStringLiteral("画像またはテキストを data%1 へ送り、ビューアを空にします").arg(n));
        ++n;
    }
    const struct {
        QPushButton *button;
        const char16_t *description;
    } buttons[] = {
        {Command5, u"画像またはテキストをファイルに保存します"},
        {Command11, u"クリップボードの画像またはテキストで置き換えます"},
        {Command1, u"選択範囲、画像全体、またはテキストをクリップボードへコピーします"},
        {Command6, u"画像を選択範囲に切り抜きます"},
        {Command7, u"画像を右へ 90 度回転します"},
        {Command8, u"画像を左へ 90 度回転します"},
        {Command9, u"画像またはテキストを消去します"},
        {UndoButton, u"最後の編集を取り消します（Ctrl+Z）"},
        {RedoButton, u"取り消した編集をやり直します（Ctrl+Y、Ctrl+Shift+Z）"},
    };
    // The name is the tool tip up to " (": "元に戻す (Ctrl+Z)" gives "元に戻す", and a tip without a
    // shortcut stays whole.
    for (const auto &b : buttons)
        describe(b.button, b.button->toolTip().section(QStringLiteral(" ("), 0, 0),
                 QString::fromUtf16(b.description));
    describe(Text1, QStringLiteral("テキスト"),
             QStringLiteral("表示中のテキスト。Tab は文字として入ります。Ctrl+Tab で次へ、"
                            "Ctrl+Shift+Tab で前へ、メニューキーか Shift+F10 で編集メニュー"));
    // The picture's presence and size come first, from the box itself.
    describe(Picture1, QStringLiteral("画像"),
             QStringLiteral("表示中の画像。マウスのドラッグで範囲を選択します"));
    describe(Picture2, QStringLiteral("作業用の画像"), QString());
}

void dorp::setTabOrder()
{
    // Focus moves in this chain, not in screen order; the history buttons and the scroll area take
    // no focus and are left out.
    controls::chainTabOrder({Text1, Command1, Command2, Command3, Command5, Command6, Command7,
                             Command8, Command4, Picture1, Command9, Command10, Command11});
}

void dorp::connectHandlers()
{
    connect(Picture1, &PictureBox::resized, this, &dorp::Picture1_Resize);
    connect(Command1, &QPushButton::clicked, this, &dorp::Command1_Click);
    connect(Command11, &QPushButton::clicked, this, &dorp::Command11_Click);
    connect(Command9, &QPushButton::clicked, this, &dorp::Command9_Click);
    connect(Command2, &QPushButton::clicked, this, &dorp::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &dorp::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &dorp::Command4_Click);
    connect(Command10, &QPushButton::clicked, this, &dorp::Command10_Click);
    connect(Command6, &QPushButton::clicked, this, &dorp::Command6_Click);
    connect(Command5, &QPushButton::clicked, this, &dorp::Command5_Click);
    connect(Command7, &QPushButton::clicked, this, &dorp::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &dorp::Command8_Click);
    connect(UndoButton, &QPushButton::clicked, this, &dorp::Undo);
    connect(RedoButton, &QPushButton::clicked, this, &dorp::Redo);
    // In text mode the text box takes these keys itself while it has the
    // focus; elsewhere in the window they reach the viewer.
    auto *undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, &dorp::Undo);
    auto *redoKey = new QShortcut(this);
    // Both Ctrl+Y and Ctrl+Shift+Z redo.
    redoKey->setKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Y),
                      QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z)});
    connect(redoKey, &QShortcut::activated, this, &dorp::Redo);
    connect(Text1, &controls::TextEditor::historyChanged, this, &dorp::UpdateHistoryButtons);
    // An item opened from outside replaces the canvas or the text.
    connect(Picture1, &PictureBox::pictureChanged, this, [this] {
        // A change that arrives while changingItself is false forgets the history; while it is
        // true the history is kept.
        if (!changingItself)
            ForgetHistory();
    });
    connect(Text1, &controls::TextEditor::textSet, this, [this] {
        if (!changingItself)
            ForgetHistory();
    });
    connect(Picture1, &PictureBox::mousePressed, this, [this](QMouseEvent *e) {
        // The position is truncated to whole pixels and passed as separate coordinates with the
        // pressed button; the move handler gets every held button instead.
        const QPoint at = e->position().toPoint();
        Picture1_MouseDown(e->button(), e->modifiers(), at.x(), at.y());
    });
    connect(Picture1, &PictureBox::mouseMoved, this, [this](QMouseEvent *e) {
        const QPoint at = e->position().toPoint();
        Picture1_MouseMove(e->buttons(), e->modifiers(), at.x(), at.y());
    });
    connect(Picture1, &PictureBox::mouseReleased, this, [this](QMouseEvent *e) {
        const QPoint at = e->position().toPoint();
        Picture1_MouseUp(e->button(), e->modifiers(), at.x(), at.y());
    });
}

void dorp::Picture1_Resize()
{
    // The canvas size in pixels, converted to twips for the window-fit helpers.
    const QSize canvas = Picture1->size() * controls::twipsPerPixel;
    ResizeWindow(viewerClientSize(fittedViewerOuterSize(canvas)));
}

QSize dorp::WindowFrame() const
{
    // The window manager's frame where it is known, the designed one before.
    return isVisible() && frameGeometry().size() != size() ? frameGeometry().size() - size()
                                                            : designedViewerFrame();
}

QSize dorp::AvailableClientSize() const
{
    const QScreen *shownOn = screen();
    // Without a screen the bound is the largest widget size, so boundedTo below leaves the client
    // size as it is.
    if (!shownOn)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return shownOn->availableGeometry().size() - WindowFrame();
}

void dorp::ResizeWindow(QSize client)
{
    // A client of 2000x1500 against 1920x1040 available becomes 1920x1040, and the scroll area
    // then gets the smaller room and scrolls the canvas.
    const QSize bounded = client.boundedTo(AvailableClientSize());
    resize(bounded);
    // Set after the resize, from the bounded size, not from the size that was asked for.
    canvasArea->setGeometry(canvasAreaRect(Picture1->size(), bounded));
    // A window that grew where it stands would reach past the screen's edge,
    // its scroll bars out of reach.
    controls::moveInsideScreen(this, WindowFrame());
}

void dorp::setUpKeyboard()
{
    // Tab is a character in the text: Ctrl+Tab and Ctrl+Shift+Tab lead out of
    // it, as in other editors, and work alike everywhere in the window.
    auto *next = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Tab), this);
    // Moves the focus as Tab would, even from inside the text, where Tab itself is typed.
    connect(next, &QShortcut::activated, this, [this] { focusNextPrevChild(true); });
    auto *previous = new QShortcut(this);
    // Qt often reports Shift+Tab as Backtab, so both spellings are bound.
    previous->setKeys({QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab),
                       QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Tab)});
    connect(previous, &QShortcut::activated, this, [this] { focusNextPrevChild(false); });
    // Lets eventFilter see the text's key presses before the editor does.
    Text1->installEventFilter(this);
}

void dorp::keyPressEvent(QKeyEvent *event)
{
    // Only keys that controls::clickFocusedButton does not take go on to the default handling.
    if (!controls::clickFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

bool dorp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        // The Menu key and Shift+F10 open the text's editing menu at the
        // caret, on every platform.
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad bit is masked so that the comparison below is exact: Shift+F10 matches,
        // Ctrl+Shift+F10 does not.
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && held == Qt::ShiftModifier)) {
            // The centre of the caret's rectangle, in the editor's coordinates; the event also
            // carries it in screen coordinates for placing the menu.
            const QPoint caret =
                Text1->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, caret,
                                      Text1->mapToGlobal(caret), key->modifiers());
            QCoreApplication::sendEvent(Text1, &request);
            // Consumed, so the editor never sees the key itself.
            return true;
        }
    }
    // X11 sends a request of its own for the Menu key besides the key, which
    // has opened the menu already.
    if (watched == Text1 && event->type() == QEvent::ContextMenu && event->spontaneous()
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard)
        return true;
    // Qt sends ShowToParent and HideToParent when the widget is shown or hidden explicitly, so the
    // scroll area follows the canvas's mode.
    if (watched == Picture1 && event->type() == QEvent::ShowToParent) {
        canvasArea->show();
        UpdateHistoryButtons(); // the mode changed
    }
    if (watched == Picture1 && event->type() == QEvent::HideToParent) {
        canvasArea->hide();
        UpdateHistoryButtons();
    }
    // Every other event goes on to the base filter unchanged.
    return QWidget::eventFilter(watched, event);
}

void dorp::Form_Unload()
{
    // Drops both pictures and the edit history when the window closes.
    Picture1->setPicture(QImage());
    Picture2->setPicture(QImage());
    ForgetHistory();
}

void dorp::closeEvent(QCloseEvent *event)
{
    // Runs before the base close handling, and app::formClosed is told only afterwards.
    Form_Unload();
    QWidget::closeEvent(event);
    app::formClosed(this);
}

} // namespace korvane
