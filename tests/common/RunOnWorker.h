#pragma once
// Runs fn on a worker thread while the UI thread serves the worker's calls (no event loop runs
// meanwhile), and returns when the worker has ended.
#include "platform/UiThread.h"

#include <atomic>
#include <functional>
#include <thread>

inline void RunOnWorker(const std::function<void()>& fn)
{
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            fn();
            done = true;
        });
    platform::WaitServingUiCalls([&] { return done.load(); });
    worker.join();
}
