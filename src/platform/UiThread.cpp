#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform
{
namespace
{
struct PendingCall
{
    const std::function<void()>* fn;
    bool done = false;
};

// Calls queued by workers; every field is guarded by s_mutex.
std::mutex s_mutex;
std::condition_variable s_queued; // a call was queued (for WaitServingUiCalls)
std::condition_variable s_done;   // a call has run
std::deque<PendingCall*> s_calls;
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
        // Wakes the UI thread's event loop; the call itself travels through s_calls. Posted under the
        // lock, which the wake-up takes before Qt deletes it, so the hand-over of its memory is visible.
        QMetaObject::invokeMethod(
            app, [] { ServePendingUiCalls(); }, Qt::QueuedConnection);
    }
    s_queued.notify_all();
    std::unique_lock<std::mutex> lock(s_mutex);
    s_done.wait(lock, [&] { return call.done; });
}

int ServePendingUiCalls()
{
    int served = 0;
    for (;;)
    {
        PendingCall* call;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_calls.empty())
                return served;
            call = s_calls.front();
            s_calls.pop_front();
        }
        // Run without the lock: the call may open a modal loop that serves further calls.
        (*call->fn)();
        ++served;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            call->done = true;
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
