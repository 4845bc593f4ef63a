#include "platform/win/window_thread.h"

#include <QThread>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace korvane::platform::win {

namespace {

constexpr UINT jobMessage = WM_APP + 1;
const wchar_t className[] = L"korvane-clipboard-thread";

// Waits for `event` or `timeoutMs`, handling the messages other threads
// send to this thread's windows meanwhile, as a blocking call into Windows
// would. Returns whether the event came.
bool waitHandlingSentMessages(HANDLE event, int timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + ULONGLONG(timeoutMs);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : DWORD(end - now);
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &event, left, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0)
            return true;
        if (woken != WAIT_OBJECT_0 + 1)
            return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        MSG message;
        // Delivers the sent messages; posted ones stay queued.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

struct WindowThread::Core {
    Handler handler;
    HWND window = nullptr;
    std::mutex mutex;
    std::condition_variable created;
    bool starting = true;
    std::deque<std::function<void()>> jobs;
    HANDLE ended = nullptr; // set once the loop has ended

    ~Core()
    {
        if (ended)
            CloseHandle(ended);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        auto *core = reinterpret_cast<Core *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            core = static_cast<Core *>(reinterpret_cast<CREATESTRUCTW *>(l)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(core));
        }
        if (core && message == jobMessage) {
            core->runJobs();
            return 0;
        }
        if (core && core->handler) {
            if (const std::optional<LRESULT> handled = core->handler(window, message, w, l))
                return *handled;
        }
        return DefWindowProcW(window, message, w, l);
    }

    void runJobs()
    {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard lock(mutex);
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    void run()
    {
        static const ATOM registered = [] {
            WNDCLASSEXW windowClass = {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &Core::procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = className;
            return RegisterClassExW(&windowClass);
        }();
        HWND made = registered ? CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                 nullptr, GetModuleHandleW(nullptr), this)
                               : nullptr;
        {
            const std::lock_guard lock(mutex);
            window = made;
            starting = false;
        }
        created.notify_all();
        if (!made)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        DestroyWindow(made);
    }
};

WindowThread::WindowThread(Handler handler) : m_core(std::make_shared<Core>())
{
    m_core->handler = std::move(handler);
    m_core->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_core->ended)
        return;
    // A QThread rather than a std::thread: the thread decodes and encodes
    // pictures with Qt, which gives every thread that uses it data of its
    // own, and on Windows cleans up after a foreign thread from a watcher
    // of its own, which raced with the end of the program.
    m_thread = QThread::create([core = m_core] {
        core->run();
        SetEvent(core->ended);
    });
    m_thread->start();
    std::unique_lock lock(m_core->mutex);
    m_core->created.wait(lock, [this] { return !m_core->starting; });
}

WindowThread::~WindowThread()
{
    const bool ended = m_stopped ? WaitForSingleObject(m_core->ended, 0) == WAIT_OBJECT_0 : stop(1000);
    // A thread stuck in a call is left to end with the process, and its
    // QThread with it; the core goes with the thread's own reference.
    if (ended && m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool WindowThread::running() const { return m_core->window != nullptr && !m_stopped; }

HWND WindowThread::window() const { return m_core->window; }

void WindowThread::post(std::function<void()> job)
{
    if (!running())
        return;
    {
        const std::lock_guard lock(m_core->mutex);
        m_core->jobs.push_back(std::move(job));
    }
    PostMessageW(m_core->window, jobMessage, 0, 0);
}

bool WindowThread::call(std::function<void()> job, int timeoutMs)
{
    if (!running())
        return false;
    enum : int { queued, begun, abandoned };
    struct Call {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> state{queued};
        ~Call() { CloseHandle(done); }
    };
    auto call = std::make_shared<Call>();
    if (!call->done)
        return false;
    post([call, job = std::move(job)] {
        int expected = queued;
        if (!call->state.compare_exchange_strong(expected, begun))
            return;
        job();
        SetEvent(call->done);
    });
    if (waitHandlingSentMessages(call->done, timeoutMs))
        return true;
    int expected = queued;
    if (call->state.compare_exchange_strong(expected, abandoned))
        return false; // it never runs now
    // Begun just in time: the jobs given here end by a deadline of their
    // own, and may need this thread's windows meanwhile (EmptyClipboard
    // tells the previous owner).
    return waitHandlingSentMessages(call->done, INT_MAX);
}

bool WindowThread::stop(int timeoutMs)
{
    if (!running() || !m_core->ended)
        return true;
    m_stopped = true;
    PostMessageW(m_core->window, WM_QUIT, 0, 0);
    return WaitForSingleObject(m_core->ended, DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

bool answers(HWND window, int timeoutMs)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, UINT(timeoutMs), &result)
        != 0;
}

} // namespace korvane::platform::win
