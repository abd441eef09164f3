#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Runs fn on a worker while the UI thread serves the worker's calls, and waits for it to end.
void RunWorker(const std::function<void()>& fn)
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
} // namespace

TEST(UiThread, CallsFromAWorkerRunOnTheUiThreadAndReturnTheirResult)
{
    QThread* ui = QThread::currentThread();
    EXPECT_TRUE(platform::IsUiThread());
    int plain = 0; // written by the UI thread, read by the worker after the call: no lock needed
    QThread* ranOn = nullptr;
    int result = 0;
    bool workerIsUi = true;
    RunWorker(
        [&]
        {
            workerIsUi = platform::IsUiThread();
            platform::RunOnUiThread(
                [&]
                {
                    ranOn = QThread::currentThread();
                    plain = 42;
                });
            result = platform::CallOnUiThread([&] { return plain + 1; });
        });
    EXPECT_FALSE(workerIsUi);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(result, 43);

    // On the UI thread the call is direct.
    bool direct = false;
    platform::RunOnUiThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(UiThread, TheEventLoopServesWorkerCalls)
{
    std::atomic<bool> done{false};
    int calls = 0;
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                platform::RunOnUiThread([&] { ++calls; });
            done = true;
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(calls, 100);
}

// Calls that outlast the hand-over's short poll put the worker to sleep; each still returns only after
// its effect, whether the UI thread serves in WaitServingUiCalls or in its event loop.
TEST(UiThread, SlowCallsAndBurstsAcrossBothServingPaths)
{
    int value = 0;
    bool allSeen = true;
    auto work = [&]
    {
        for (int i = 1; i <= 40; ++i)
        {
            platform::RunOnUiThread(
                [&, i]
                {
                    if (i % 8 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    value = i;
                });
            allSeen = allSeen && value == i;
        }
    };
    RunWorker(work);
    EXPECT_TRUE(allSeen);

    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            work();
            done = true;
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_TRUE(allSeen);
    EXPECT_EQ(value, 40);
}

TEST(MessageBox, ButtonsAndDefaults)
{
    struct Case
    {
        unsigned flags;
        std::vector<int> buttons;
        int def;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES}, // no third button: the first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(platform::MessageBoxButtons(c.flags), c.buttons);
        EXPECT_EQ(platform::MessageBoxDefaultButton(c.flags), c.def);
    }
}

TEST(MessageBox, TheScriptAnswersAndRecordsBoxesFromAnyThread)
{
    platform::MessageBoxScript script({IDYES});
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Try again?"), MB_YESNO | MB_ICONERROR), IDYES);
    QThread* hookThread = nullptr;
    // A hook of its own replaces the script's until the script ends.
    platform::SetMessageBoxHook(
        [&](const QString& text, unsigned flags)
        {
            hookThread = QThread::currentThread();
            EXPECT_EQ(text, QStringLiteral("Download canceled."));
            EXPECT_EQ(flags, MB_OK | MB_ICONINFORMATION);
            return IDOK;
        });
    int answer = 0;
    RunWorker([&]
              { answer = platform::MessageBox(QStringLiteral("Download canceled."), MB_ICONINFORMATION); });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(hookThread, QThread::currentThread()); // shown by the UI thread, the worker waited
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, QStringLiteral("Try again?"));
    EXPECT_EQ(script.Boxes()[0].flags, MB_YESNO | MB_ICONERROR);
}

TEST(MessageBox, AnEmptyScriptAnswersWithTheDefaultButton)
{
    platform::MessageBoxScript script;
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Save?"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3),
              IDCANCEL);
    script.Answer(IDNO);
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Cancel?"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(script.Texts(), QStringList({QStringLiteral("Save?"), QStringLiteral("Cancel?")}));
}

TEST(WindowUpdateLock, OneWindowAtATimeAndUnlockingDrawsAgain)
{
    QWidget a, b;
    {
        platform::WindowUpdateLock lock(&a);
        EXPECT_TRUE(lock.Locked());
        EXPECT_FALSE(a.updatesEnabled());
        EXPECT_FALSE(platform::LockWindowUpdate(&b)); // another lock is in effect
        EXPECT_TRUE(b.updatesEnabled());
        {
            platform::WindowUpdateLock nested(&a);
            EXPECT_FALSE(nested.Locked()); // and does not unlock the outer one
        }
        EXPECT_FALSE(a.updatesEnabled());
    }
    EXPECT_TRUE(a.updatesEnabled());
    EXPECT_EQ(platform::LockedWindow(), nullptr);

    // From a worker the lock takes effect on the UI thread before the call returns.
    bool lockedMeanwhile = true;
    RunWorker(
        [&]
        {
            platform::LockWindowUpdate(&b);
            lockedMeanwhile = platform::CallOnUiThread([&] { return !b.updatesEnabled(); });
            platform::LockWindowUpdate(nullptr);
        });
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_TRUE(b.updatesEnabled());
}
