#include "platform/win/server_thread.h"

#include "imaging/png_writer.h"
#include "platform/win/clipboard_rules.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSet>

#include <cstring>

namespace korvane::platform::win {

namespace {

// A movable global memory block holding `bytes`, as SetClipboardData takes;
// null when memory runs out.
HGLOBAL globalCopy(const QByteArray &bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(qMax<qsizetype>(bytes.size(), 1)));
    if (!memory)
        return nullptr;
    void *target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    GlobalUnlock(memory);
    return memory;
}

// Hands `bytes` to the clipboard as `format`; the clipboard owns the memory
// once it has taken it.
bool place(UINT format, const QByteArray &bytes)
{
    HGLOBAL memory = globalCopy(bytes);
    if (!memory)
        return false;
    if (!SetClipboardData(format, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

QByteArray dibOf(const QImage &picture)
{
    // Qt writes 24-bit rows, bottom-up, with the plain header: the bitmap
    // every program reads. Alpha travels in the PNG.
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "BMP").write(picture))
        return {};
    return dibFromBmpFile(file);
}

} // namespace

struct ServerThread::Core {
    UINT pngFormat = RegisterClipboardFormatW(L"PNG");
    // The item served, while korvane owns the clipboard; thread only.
    struct Item {
        QImage picture;
        QSet<UINT> rendered;
    };
    std::unique_ptr<Item> item;

    QByteArray render(UINT format) const
    {
        try {
            if (format == pngFormat)
                return imaging::encodePng(item->picture);
            if (format == CF_DIB)
                return dibOf(item->picture);
        } catch (const std::bad_alloc &) {
        }
        return {};
    }

    void renderFormat(UINT format)
    {
        if (!item || item->rendered.contains(format))
            return;
        const QByteArray bytes = render(format);
        if (!bytes.isEmpty() && place(format, bytes))
            item->rendered.insert(format);
    }

    // With the clipboard open and korvane its owner.
    void renderAll()
    {
        for (const UINT format : {pngFormat, UINT(CF_DIB)})
            renderFormat(format);
    }

    static bool open(HWND window, ULONGLONG deadline)
    {
        while (!OpenClipboard(window)) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(DWORD(takeRetryMs));
        }
        return true;
    }

    std::optional<LRESULT> handle(HWND window, UINT message, WPARAM w)
    {
        switch (message) {
        case WM_RENDERFORMAT:
            // A program asks; it holds the clipboard open meanwhile.
            renderFormat(UINT(w));
            return 0;
        case WM_RENDERALLFORMATS:
            // The window goes while korvane owns the clipboard.
            if (item && open(window, GetTickCount64() + 1000)) {
                if (GetClipboardOwner() == window)
                    renderAll();
                CloseClipboard();
            }
            return 0;
        case WM_DESTROYCLIPBOARD:
            item.reset(); // another program has taken the clipboard
            return 0;
        default:
            return std::nullopt;
        }
    }
};

ServerThread::ServerThread()
    : m_core(std::make_shared<Core>()),
      m_thread([core = m_core](HWND window, UINT message, WPARAM w, LPARAM) {
          return core->handle(window, message, w);
      })
{
}

ServerThread::~ServerThread() { keepAndStop(1000); }

bool ServerThread::own(const QString &text, bool offersText, const QImage &picture)
{
    const ULONGLONG deadline = GetTickCount64() + takeTimeoutMs;
    bool owned = false;
    const bool ran = m_thread.call(
        [core = m_core, window = window(), deadline, text, offersText, picture, &owned] {
            if (!Core::open(window, deadline))
                return;
            EmptyClipboard(); // drops the item before, if it was ours
            bool placed = true;
            if (offersText)
                placed = place(CF_UNICODETEXT, unicodeTextData(text));
            if (placed && !picture.isNull()) {
                core->item = std::make_unique<Core::Item>(Core::Item{picture, {}});
                SetClipboardData(core->pngFormat, nullptr); // rendered when asked for
                SetClipboardData(CF_DIB, nullptr);
            }
            CloseClipboard();
            owned = placed;
        },
        takeTimeoutMs);
    return ran && owned;
}

bool ServerThread::clear()
{
    const ULONGLONG deadline = GetTickCount64() + takeTimeoutMs;
    bool emptied = false;
    const bool ran = m_thread.call(
        [window = window(), deadline, &emptied] {
            if (!Core::open(window, deadline))
                return;
            emptied = EmptyClipboard();
            CloseClipboard();
        },
        takeTimeoutMs);
    return ran && emptied;
}

void ServerThread::keepAndStop(int timeoutMs)
{
    if (!m_thread.running())
        return;
    m_thread.call(
        [core = m_core, window = window()] {
            if (!core->item || !Core::open(window, GetTickCount64() + 1000))
                return;
            if (GetClipboardOwner() == window)
                core->renderAll();
            CloseClipboard();
        },
        timeoutMs);
    m_thread.stop(timeoutMs);
}

} // namespace korvane::platform::win
