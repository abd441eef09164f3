#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{
using Clock = std::chrono::steady_clock;

// Coalesced updates are shown at most this often.
constexpr auto kLatestInterval = std::chrono::milliseconds(16);

struct PendingCall
{
    const std::function<void()>* fn;
    bool done = false; // guarded by s_mutex
};

// Calls queued by workers and the pending coalesced updates; every field is guarded by s_mutex.
std::mutex s_mutex;
std::condition_variable s_queued; // a call was queued (for WaitServingUiCalls)
std::condition_variable s_done;   // a call has run
std::deque<PendingCall*> s_calls;
bool s_wakePosted = false;               // an event-loop wake-up is on its way and has not yet begun
QCoreApplication* s_wakeApp = nullptr;   // the application it was posted to
std::vector<LatestOnUiThread*> s_latest; // displays with an update pending, in the order first left
bool s_latestPosted = false;             // a showing of the pending updates is on its way
Clock::time_point s_latestShownAt;       // when they were last shown

// IsUiThread for an application the caller goes on to post to, so that the test and the post see the same
// one.
bool IsUiThreadOf(const QCoreApplication* app)
{
    return !app || QThread::currentThread() == app->thread();
}

// Forgets a wake-up posted to an application that ends: it is never delivered. Called under s_mutex.
void WatchApp(QCoreApplication* app)
{
    if (s_wakeApp == app)
        return;
    QObject::connect(app, &QObject::destroyed,
                     []
                     {
                         std::lock_guard<std::mutex> lock(s_mutex);
                         s_wakePosted = false;
                         s_latestPosted = false;
                         s_wakeApp = nullptr;
                     });
    s_wakeApp = app;
    s_wakePosted = false;
    s_latestPosted = false;
}

// Posts the event-loop wake-up unless one is pending. Called under s_mutex.
void PostWakeUp(QCoreApplication* app)
{
    WatchApp(app);
    if (s_wakePosted)
        return;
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

// Reaches the private members of LatestOnUiThread for the functions here.
struct LatestAccess
{
    // Takes every pending update out, under s_mutex.
    static std::vector<std::function<void()>> TakeAll()
    {
        std::vector<std::function<void()>> shows;
        shows.reserve(s_latest.size());
        for (LatestOnUiThread* display : s_latest)
        {
            shows.push_back(std::move(display->m_pending));
            display->m_pending = nullptr;
            display->m_bQueued = false;
        }
        s_latest.clear();
        s_latestShownAt = Clock::now();
        return shows;
    }
};

namespace
{
// Shows the pending updates now. UI thread.
void ShowLatest()
{
    std::vector<std::function<void()>> shows;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_latest.empty())
            return;
        shows = LatestAccess::TakeAll();
    }
    for (const auto& show : shows)
        show();
}

// Time left until the pending updates may be shown again; zero when they may be shown now. Under s_mutex.
Clock::duration LatestDelay()
{
    return std::max(Clock::duration::zero(), s_latestShownAt + kLatestInterval - Clock::now());
}

// The event-loop side: shows the pending updates when their interval has passed, else sets a timer.
void ShowLatestWhenDue()
{
    Clock::duration delay;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        delay = LatestDelay();
        if (delay == Clock::duration::zero())
            s_latestPosted = false;
    }
    if (delay != Clock::duration::zero())
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QTimer::singleShot(ms, QCoreApplication::instance(), &ShowLatestWhenDue);
        return;
    }
    ShowLatest();
}
} // namespace

LatestOnUiThread::~LatestOnUiThread()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (m_bQueued)
        s_latest.erase(std::find(s_latest.begin(), s_latest.end(), this));
}

void LatestOnUiThread::Post(std::function<void()> show)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (IsUiThreadOf(app))
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (m_bQueued)
            {
                s_latest.erase(std::find(s_latest.begin(), s_latest.end(), this));
                m_bQueued = false;
                m_pending = nullptr;
            }
        }
        show();
        return;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    m_pending = std::move(show);
    if (!m_bQueued)
    {
        s_latest.push_back(this);
        m_bQueued = true;
    }
    WatchApp(app);
    if (!s_latestPosted)
    {
        s_latestPosted = true;
        // Posted under the lock, which ShowLatestWhenDue takes before Qt deletes the posted call.
        QMetaObject::invokeMethod(
            app, [] { ShowLatestWhenDue(); }, Qt::QueuedConnection);
    }
}

bool IsUiThread()
{
    return IsUiThreadOf(QCoreApplication::instance());
}

void RunOnUiThread(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (IsUiThreadOf(app))
    {
        fn();
        return;
    }
    PendingCall call{&fn};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_calls.push_back(&call);
        PostWakeUp(app);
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
        // What the worker left before this call shows before it.
        ShowLatest();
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
        Clock::duration wait = std::chrono::milliseconds(20);
        bool showNow = false;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (!s_latest.empty())
            {
                wait = LatestDelay();
                showNow = wait == Clock::duration::zero();
            }
        }
        if (showNow)
        {
            ShowLatest();
            continue;
        }
        if (finished())
            return;
        std::unique_lock<std::mutex> lock(s_mutex);
        s_queued.wait_for(lock, wait, [] { return !s_calls.empty(); });
    }
}
} // namespace platform
