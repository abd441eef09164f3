#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace platform
{
namespace
{
using Clock = std::chrono::steady_clock;

// A worker's calls come in bursts (a progress report per read): both sides poll this long before they
// sleep, so a burst is handed over without putting a thread to sleep and waking it for each call.
constexpr auto kWorkerPoll = std::chrono::microseconds(200);
constexpr auto kUiPoll = std::chrono::microseconds(100);

struct PendingCall
{
    const std::function<void()>* fn;
    std::atomic<bool> done{false};
};

// Calls queued by workers; every field is guarded by s_mutex.
std::mutex s_mutex;
std::condition_variable s_queued; // a call was queued (for WaitServingUiCalls)
std::condition_variable s_done;   // a call has run
std::deque<PendingCall*> s_calls;
bool s_uiPolling = false;              // the UI thread polls s_queuedCount and will see a new call
bool s_wakePosted = false;             // an event-loop wake-up is on its way and has not yet begun
QCoreApplication* s_wakeApp = nullptr; // the application it was posted to
std::atomic<int> s_queuedCount{0};     // s_calls.size(), for polling without the lock

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#endif
}

// Polls until ready() or until the limit has passed; true when ready.
template <class Ready> bool PollFor(Clock::duration limit, Ready ready)
{
    const Clock::time_point until = Clock::now() + limit;
    for (int i = 0;; ++i)
    {
        if (ready())
            return true;
        CpuRelax();
        if ((i & 15) == 15 && Clock::now() >= until)
            return false;
    }
}

// Posts the event-loop wake-up unless one is pending. Called under s_mutex.
void PostWakeUp(QCoreApplication* app)
{
    if (s_wakePosted && s_wakeApp == app)
        return;
    if (s_wakeApp != app)
    {
        // A wake-up posted to an application that ends is never delivered: forget it then.
        QObject::connect(app, &QObject::destroyed,
                         []
                         {
                             std::lock_guard<std::mutex> lock(s_mutex);
                             s_wakePosted = false;
                             s_wakeApp = nullptr;
                         });
        s_wakeApp = app;
    }
    s_wakePosted = true;
    // Posted under the lock, which the wake-up takes before Qt deletes it, so the hand-over of its memory
    // is visible.
    QMetaObject::invokeMethod(
        app,
        []
        {
            {
                std::lock_guard<std::mutex> lock(s_mutex);
                s_wakePosted = false;
            }
            ServePendingUiCalls();
        },
        Qt::QueuedConnection);
}
} // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
    {
        fn();
        return;
    }
    PendingCall call{&fn};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_calls.push_back(&call);
        s_queuedCount.store(int(s_calls.size()), std::memory_order_release);
        // A polling UI thread sees the call without being woken.
        if (!s_uiPolling)
            PostWakeUp(app);
    }
    s_queued.notify_all();
    if (PollFor(kWorkerPoll, [&] { return call.done.load(std::memory_order_acquire); }))
        return;
    std::unique_lock<std::mutex> lock(s_mutex);
    s_done.wait(lock, [&] { return call.done.load(std::memory_order_acquire); });
}

int ServePendingUiCalls()
{
    int served = 0;
    for (;;)
    {
        bool poll = false;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_calls.empty())
            {
                // After serving a call, wait a moment for the next one of the burst.
                if (served == 0 || s_uiPolling)
                    return served;
                s_uiPolling = poll = true;
            }
        }
        if (poll)
        {
            PollFor(kUiPoll, [] { return s_queuedCount.load(std::memory_order_acquire) > 0; });
            std::lock_guard<std::mutex> lock(s_mutex);
            s_uiPolling = false;
            if (s_calls.empty())
                return served;
        }
        PendingCall* call;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            call = s_calls.front();
            s_calls.pop_front();
            s_queuedCount.store(int(s_calls.size()), std::memory_order_release);
        }
        // Run without the lock: the call may open a modal loop that serves further calls.
        (*call->fn)();
        ++served;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            call->done.store(true, std::memory_order_release);
        }
        s_done.notify_all();
    }
}

void WaitServingUiCalls(const std::function<bool()>& finished)
{
    for (;;)
    {
        ServePendingUiCalls();
        if (finished())
            return;
        std::unique_lock<std::mutex> lock(s_mutex);
        s_queued.wait_for(lock, std::chrono::milliseconds(20), [] { return !s_calls.empty(); });
    }
}
} // namespace platform
