/*
 * A test hook that reads newline-ended commands from standard input on a detached thread, runs
 * each one on the GUI thread, and writes one compact JSON line per command to standard output. The
 * Inspector owns a shared Link, and the reading thread checks it under a mutex before posting, so
 * no command is posted to a destroyed inspector. A precise 10 ms timer records how late the event
 * loop runs. state() gathers the slots, the menu checks, the notices and the windows into one
 * object.
 */
#include "app/inspection.h"

#include "app/forms.h"
#include "imaging/picture_reader.h"
#include "controls/text_box.h"
#include "main_window/cont.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/services.h"
#include "thumbnails/sdorp.h"
#include "viewer/dorp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvane::app {

QByteArray imageDigest(const QImage &image)
{
    // A null image yields an empty digest rather than a hash of nothing.
    if (image.isNull())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The size goes in first, so a 2x8 and a 4x4 picture with the same pixel bytes still digest
    // differently.
    hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
    // Converted a band at a time: asking for the state must not double the
    // memory an 8K picture takes (the tests measure korvane's peak).
    constexpr int band = 64;
    for (int top = 0; top < image.height(); top += band) {
        const int rows = qMin(band, image.height() - top);
        // An ARGB32 image is read in place. Any other format has only the current band copied and
        // converted, so a 200-row picture is handled in bands of 64, 64, 64 and 8 rows.
        const QImage argb = image.format() == QImage::Format_ARGB32
            ? image
            : image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_ARGB32);
        // Rows are indexed from top in the whole image, but from zero in a converted band.
        const int first = image.format() == QImage::Format_ARGB32 ? top : 0;
        for (int y = first; y < first + rows; ++y)
            hash.addData(QByteArrayView(argb.constScanLine(y), qsizetype(argb.width()) * 4));
    }
    return hash.result().toHex();
}

namespace {

constexpr int probeInterval = 10; // ms
constexpr qsizetype textShown = 4096;

// No picture gives JSON null. Otherwise the object holds the size and digest, so tests compare
// pixels without any image data in the reply.
QJsonValue pictureJson(const QImage &picture)
{
    if (picture.isNull())
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("width"), picture.width()},
                       {QStringLiteral("height"), picture.height()},
                       {QStringLiteral("digest"), QString::fromLatin1(imageDigest(picture))}};
}

QJsonObject windowJson(const QWidget *window)
{
    if (!window)
        return {{QStringLiteral("loaded"), false}};
    const QRect g = window->geometry();
    return {{QStringLiteral("loaded"), true},
            {QStringLiteral("visible"), window->isVisible()},
            {QStringLiteral("title"), window->windowTitle()},
            {QStringLiteral("x"), g.x()},
            {QStringLiteral("y"), g.y()},
            {QStringLiteral("width"), g.width()},
            {QStringLiteral("height"), g.height()}};
}

QJsonObject state()
{
    cont &w = mainWindow();
    QJsonArray slots;
    // The clipboard slot comes first and data slots 1 to dataSlotCount follow, so an array index n
    // is data slot n.
    QList<SlotItem> items = {w.clipboardSlot().item()};
    for (int n = 1; n <= cont::dataSlotCount; ++n)
        items << w.dataSlot(n).item();
    for (const SlotItem &item : items) {
        // Text is cut to textShown characters, while textLength keeps the full size. A
        // 10000-character text therefore reports 4096 characters and 10000.
        slots.append(QJsonObject{{QStringLiteral("text"), item.text.left(textShown)},
                                 {QStringLiteral("textLength"), item.text.size()},
                                 {QStringLiteral("picture"), pictureJson(item.picture)}});
    }
    // Counts every visible top-level widget named notice, whatever its class, whereas noticeTexts
    // takes only message boxes.
    int notices = 0;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("notice") && window->isVisible())
            ++notices;
    const QWidget *focus = w.focusWidget(); // the window need not be active
    QJsonArray noticeTexts; // the messages shown and not yet closed
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (const auto *box = qobject_cast<const QMessageBox *>(window);
            box && box->objectName() == QLatin1String("notice") && box->isVisible())
            noticeTexts.append(box->text());
    // viewerLoaded and thumbnailsLoaded are checked first because calling viewer() or thumbnails()
    // would create the window.
    return {{QStringLiteral("slots"), slots},
            {QStringLiteral("noticeTexts"), noticeTexts},
            {QStringLiteral("monitor"), w.Check1->isChecked()},
            {QStringLiteral("readingPending"), platform::clipboard().readingPending()},
            {QStringLiteral("clipboardTip"), w.Text1->toolTip()},
            {QStringLiteral("keepCells"), w.keepCellsItem->isChecked()},
            {QStringLiteral("autostart"), w.autostartItem->isChecked()},
            {QStringLiteral("canUndo"), w.undoItem->isEnabled()},
            {QStringLiteral("notices"), notices},
            {QStringLiteral("focus"), focus ? focus->objectName() : QString()},
            {QStringLiteral("cont"), windowJson(&w)},
            {QStringLiteral("dorp"), windowJson(viewerLoaded() ? &viewer() : nullptr)},
            {QStringLiteral("sdorp"), windowJson(thumbnailsLoaded() ? &thumbnails() : nullptr)}};
}

// Only a visible top-level widget with that object name matches; the first one found is returned,
// otherwise null.
QWidget *findWindow(const QByteArray &name)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(name) && window->isVisible())
            return window;
    return nullptr;
}

// Puts an item on the system clipboard as korvane's transfers do; the
// picture comes from a file.
QJsonObject put(const QJsonObject &item)
{
    QImage picture;
    // An absent or empty picture path puts text alone. A file that cannot be opened or decoded
    // returns an error without touching the clipboard.
    const QString path = item[QStringLiteral("picture")].toString();
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            picture = imaging::readPicture(file.readAll()).picture;
        if (picture.isNull())
            return {{QStringLiteral("error"), QStringLiteral("cannot load ") + path}};
    }
    try {
        // Any exception from the clipboard becomes an error reply carrying its description.
        platform::clipboard().put(item[QStringLiteral("text")].toString(), picture);
    } catch (...) {
        return {{QStringLiteral("error"), platform::describeCurrentException()}};
    }
    return {{QStringLiteral("put"), true}};
}

// Standard input and output as plain bytes, whatever the platform.
qint64 readInput(char *buffer, qint64 size)
{
#ifdef Q_OS_WIN
    // Returns the bytes read, or -1 when ReadFile fails; the reading loop stops on any value that
    // is not positive.
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, DWORD(size), &n, nullptr))
        return -1;
    return qint64(n);
#else
    return qint64(::read(STDIN_FILENO, buffer, size_t(size)));
#endif
}

bool writeOutput(const QByteArray &bytes)
{
    qint64 written = 0;
    // Loops because one write may take only part of the bytes; a failed or zero-length write
    // returns false.
    while (written < bytes.size()) {
#ifdef Q_OS_WIN
        DWORD n = 0;
        if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.constData() + written,
                       DWORD(bytes.size() - written), &n, nullptr)
            || n == 0)
            return false;
#else
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + written,
                                  size_t(bytes.size() - written));
        if (n <= 0)
            return false;
#endif
        written += n;
    }
    return true;
}

// Created as a child of the application object, which deletes it when the application is
// destroyed.
class Inspector : public QObject {
public:
    explicit Inspector(QObject *parent) : QObject(parent), m_link(std::make_shared<Link>())
    {
        m_link->inspector = this;
        // A precise timer keeps coarse timer slack out of the measured lateness.
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(probeInterval);
        connect(&m_probe, &QTimer::timeout, this, &Inspector::probe);
        m_probe.start();
        // Starts the clock that each probe measures against.
        m_sinceProbe.start();
        // Standard input is read on a thread of its own: Windows has no
        // notifier for a pipe, and one way everywhere keeps the hook the
        // same on every system. The thread blocks in a read that nothing
        // can end but the other side, so it is left to end with the
        // process; the link tells it when the inspector has gone.
        std::thread([link = m_link] { readLines(*link); }).detach();
    }

    ~Inspector() override
    {
        // Taking the mutex waits out a reader that is posting. After that the reader finds null
        // and returns.
        const std::lock_guard lock(m_link->mutex);
        m_link->inspector = nullptr;
    }

private:
    // Shared through a shared_ptr by the inspector and the reading thread, so it outlives
    // whichever ends first. inspector is read and changed only under mutex.
    struct Link {
        std::mutex mutex;
        Inspector *inspector = nullptr;
    };

    // On the reading thread: each whole line goes to the window's thread.
    static void readLines(Link &link)
    {
        // Keeps a partial line across reads; a final piece with no newline is never answered.
        QByteArray pending;
        char buffer[4096];
        qint64 n;
        while ((n = readInput(buffer, sizeof buffer)) > 0) {
            pending.append(buffer, n);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                // Trimming removes a trailing carriage return, so a Windows line "state\r\n" still
                // matches state.
                const QByteArray command = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                const std::lock_guard lock(link.mutex);
                if (!link.inspector)
                    return;
                // Posted while the inspector surely lives; Qt drops the
                // call should it go before the call runs.
                QMetaObject::invokeMethod(
                    link.inspector,
                    [inspector = link.inspector, command] { inspector->answer(command); },
                    Qt::QueuedConnection);
            }
        }
    }

    void probe()
    {
        // Each tick adds its delay past 10 ms: a tick 35 ms after the last records 25, and only
        // the largest value is kept.
        m_maxLateness = qMax(m_maxLateness, m_sinceProbe.restart() - probeInterval);
    }

    void answer(const QByteArray &command)
    {
        QJsonObject reply;
        if (command == "state") {
            reply = state();
        } else if (command == "latency") {
            // Probed once more, so the time since the last tick counts even if no tick has run
            // since then.
            probe();
            reply = {{QStringLiteral("maxLatenessMs"), qint64(m_maxLateness)}};
            // Reset, so the next latency answer covers only the time after this one.
            m_maxLateness = 0;
        } else if (command.startsWith("grab ")) {
            // grab <window> <path>: the window's picture, for documentation
            const QList<QByteArray> words = command.split(' ');
            // Exactly three words are required; a path containing spaces splits into more words
            // and nothing is saved.
            QWidget *window = words.size() == 3 ? findWindow(words[1]) : nullptr;
            const bool saved = window && window->grab().save(QString::fromLocal8Bit(words[2]), "PNG");
            reply = {{QStringLiteral("saved"), saved}};
        } else if (command.startsWith("put ")) {
            reply = put(QJsonDocument::fromJson(command.mid(4)).object());
        } else if (command.startsWith("menu ")) {
            // menu <item>: chooses the main window's menu item of that name
            auto *item = mainWindow().findChild<QAction *>(QString::fromLatin1(command.mid(5)));
            if (item)
                QTimer::singleShot(0, item, &QAction::trigger);
            reply = {{QStringLiteral("chosen"), item != nullptr}};
        } else if (command == "close") {
            reply = {{QStringLiteral("closing"), true}};
            // Deferred the same way, so the closing reply is written before the window starts to
            // close.
            QTimer::singleShot(0, [] { mainWindow().close(); });
        } else {
            // An unknown command is echoed back as the error text.
            reply = {{QStringLiteral("error"), QString::fromUtf8(command)}};
        }
        // Compact JSON has no newlines, so each reply is exactly one line.
        writeOutput(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }

    const std::shared_ptr<Link> m_link;
    QTimer m_probe;
    QElapsedTimer m_sinceProbe;
    qint64 m_maxLateness = 0;
};

} // namespace

void enableInspectionIfAsked()
{
    // Only the exact value 1 enables the hook.
    if (qEnvironmentVariable("KORVANE_TEST_INSPECT") != QLatin1String("1"))
        return;
    // The pointer is not kept; the application object owns the inspector.
    new Inspector(QCoreApplication::instance());
    // Programs korvane starts (the clipboard holder, the mouse settings)
    // are not under test.
    qunsetenv("KORVANE_TEST_INSPECT");
}

} // namespace korvane::app
