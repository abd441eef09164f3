#pragma once
// The hand-over from a worker thread to the UI thread (the design's SendMessage). The queue of calls is
// guarded by std::mutex so that the hand-over is visible to ThreadSanitizer, not only through Qt's own
// (uninstrumented) event queue.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform
{
// True on the thread that owns the application object. With no application object there is no event loop
// to hand a call to, so every thread counts as the UI thread: hand-overs run where they are made.
bool IsUiThread();

// Runs fn on the UI thread and returns when it has run; a direct call on the UI thread. The UI thread
// serves such calls in its event loop, in nested modal loops and in WaitServingUiCalls. The worker
// sleeps until the call has run.
void RunOnUiThread(const std::function<void()>& fn);

// The same for a call with a result.
template <class F> auto CallOnUiThread(F&& fn) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if (IsUiThread())
        return fn();
    if constexpr (std::is_void_v<R>)
    {
        RunOnUiThread([&] { fn(); });
    }
    else
    {
        std::optional<R> result;
        RunOnUiThread([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

// A display a worker updates often, such as a progress bar's position: the worker leaves the latest
// update and goes on, and the UI thread shows the latest at most about 60 times a second. Every call
// handed over by RunOnUiThread shows the pending updates first, so the window shows everything in the
// order the worker made it, and what a worker left before its last such call has been shown when that
// call returns. Made and destroyed on the UI thread.
class LatestOnUiThread
{
public:
    LatestOnUiThread() = default;
    ~LatestOnUiThread();
    LatestOnUiThread(const LatestOnUiThread&) = delete;
    LatestOnUiThread& operator=(const LatestOnUiThread&) = delete;

    // From a worker: replaces the pending update by show. On the UI thread: drops the pending update
    // and runs show at once.
    void Post(std::function<void()> show);

private:
    friend struct LatestAccess;
    std::function<void()> m_pending; // guarded by the hand-over's lock
    bool m_bQueued = false;
};

// Runs the calls that workers have queued for the UI thread; returns how many ran. UI thread only.
int ServePendingUiCalls();

// For the UI thread while it waits for a worker to end: in 20 ms steps until finished() is true, serves
// the workers' calls and updates and nothing else (user input stays unserved, as the closing window wants).
void WaitServingUiCalls(const std::function<bool()>& finished);
} // namespace platform
