#include "common/MessageBoxScript.h"
#include "common/RunOnWorker.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxWindow.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(UiThread, CallsFromAWorkerRunOnTheUiThreadAndReturnTheirResult)
{
    QThread* ui = QThread::currentThread();
    EXPECT_TRUE(platform::IsUiThread());
    int plain = 0; // written by the UI thread, read by the worker after the call: no lock needed
    QThread* ranOn = nullptr;
    int result = 0;
    bool workerIsUi = true;
    RunOnWorker(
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

// Each call returns only after its effect, whether the UI thread serves in WaitServingUiCalls or in its
// event loop, slow calls among them.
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
    RunOnWorker(work);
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

// A worker's stream of positions reaches the UI thread as its latest value, a few dozen times a second
// at most, and never after a call the worker made later.
TEST(UiThread, LatestUpdatesAreCoalescedAndKeepTheOrderOfCalls)
{
    for (bool eventLoop : {false, true})
    {
        platform::LatestOnUiThread display;
        int shown = 0, shows = 0, seenByCall = -1;
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread worker(
            [&]
            {
                for (int i = 1; i <= 20000; ++i)
                    display.Post(
                        [&, i]
                        {
                            shown = i;
                            ++shows;
                        });
                platform::RunOnUiThread([&] { seenByCall = shown; });
                for (int i = 20001; i <= 20010; ++i)
                    display.Post([&, i] { shown = i; });
                done = true;
            });
        if (eventLoop)
        {
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        else
        {
            platform::WaitServingUiCalls([&] { return done.load(); });
        }
        worker.join();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(seenByCall, 20000) << eventLoop;
        EXPECT_LE(shows, 2 + ms / 10) << eventLoop; // about one per 16 ms, with room
        // The last update shows without any further call.
        while (shown != 20010 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        {
            if (eventLoop)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            else
                platform::WaitServingUiCalls([] { return true; });
        }
        EXPECT_EQ(shown, 20010) << eventLoop;
    }
    // On the UI thread an update shows at once.
    platform::LatestOnUiThread display;
    int shown = 0;
    display.Post([&] { shown = 1; });
    EXPECT_EQ(shown, 1);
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
    MessageBoxScript script({IDYES});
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
    RunOnWorker([&]
                { answer = platform::MessageBox(QStringLiteral("Download canceled."), MB_ICONINFORMATION); });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(hookThread, QThread::currentThread()); // shown by the UI thread, the worker waited
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, QStringLiteral("Try again?"));
    EXPECT_EQ(script.Boxes()[0].flags, MB_YESNO | MB_ICONERROR);
}

TEST(MessageBox, AnEmptyScriptAnswersWithTheDefaultButton)
{
    MessageBoxScript script;
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Save?"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3),
              IDCANCEL);
    script.Answer(IDNO);
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Cancel?"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(script.Texts(), QStringList({QStringLiteral("Save?"), QStringLiteral("Cancel?")}));
}

// While the UI thread's job question is open, a worker's box waits; once it has closed the box shows,
// unless the answer made it moot.
TEST(MessageBox, AWorkerBoxWaitsForTheJobQuestion)
{
    for (int answer : {IDYES, IDNO})
    {
        SCOPED_TRACE(answer);
        bool bCancelled = false, bOpen = false, bClash = false;
        QStringList shown;
        std::atomic<int> result{-1};
        std::thread worker;
        platform::SetMessageBoxHook(
            [&](const QString& text, unsigned)
            {
                shown << text;
                bClash = bClash || bOpen;
                if (text != QStringLiteral("Cancel?"))
                    return IDYES;
                bOpen = true;
                worker = std::thread(
                    [&] {
                        result = platform::MessageBoxUnless([&] { return bCancelled; },
                                                            QStringLiteral("Try again?"), MB_YESNO);
                    });
                // Served here, the worker's box is told to wait.
                while (platform::ServePendingUiCalls() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                bCancelled = answer == IDYES;
                bOpen = false;
                return answer;
            });
        EXPECT_EQ(platform::AskJobQuestion(QStringLiteral("Cancel?"), MB_YESNO), answer);
        platform::WaitServingUiCalls([&] { return result.load() != -1; });
        worker.join();
        platform::SetMessageBoxHook({});
        EXPECT_FALSE(bClash);
        EXPECT_EQ(result.load(), answer == IDYES ? 0 : IDYES);
        EXPECT_EQ(shown, answer == IDYES
                             ? QStringList{QStringLiteral("Cancel?")}
                             : QStringList({QStringLiteral("Cancel?"), QStringLiteral("Try again?")}));
    }
}

// EndJobQuestion closes the open job question, shown as a window or by a hook, with its answer; other
// boxes it leaves alone.
TEST(MessageBox, EndJobQuestionClosesTheQuestion)
{
    auto endSoon = [] { QTimer::singleShot(0, [] { platform::EndJobQuestion(IDYES); }); };
    endSoon();
    EXPECT_EQ(platform::AskJobQuestion(QStringLiteral("Cancel?"), MB_YESNO | MB_DEFBUTTON2), IDYES);

    bool bClosed = false, bClaimed = false;
    platform::SetMessageBoxHook(
        [&](const QString& text, unsigned)
        {
            bClaimed = platform::OnJobQuestionEnd([&] { bClosed = true; });
            if (text == QStringLiteral("Cancel?"))
            {
                endSoon();
                EXPECT_TRUE(QTest::qWaitFor([&] { return bClosed; }, 10000));
            }
            return IDNO;
        });
    EXPECT_EQ(platform::AskJobQuestion(QStringLiteral("Cancel?"), MB_YESNO), IDYES);
    EXPECT_TRUE(bClaimed);
    EXPECT_EQ(platform::MessageBox(QStringLiteral("Saved?"), MB_YESNO), IDNO);
    EXPECT_FALSE(bClaimed);
    platform::EndJobQuestion(IDYES); // none open: nothing happens
    platform::SetMessageBoxHook({});
}

// A box belongs to the registered main window even when another window is active, and to the main
// window's own modal dialog while that is open.
TEST(MessageBox, TheMainWindowOwnsTheBoxes)
{
    QWidget main, other;
    main.show();
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    platform::SetMessageBoxOwner(&main);
    QWidget* parent = nullptr;
    auto closeNextBox = [&]
    {
        QTimer::singleShot(0,
                           [&]
                           {
                               QWidget* box = QApplication::activeModalWidget();
                               ASSERT_TRUE(box);
                               parent = box->parentWidget();
                               box->close();
                           });
    };
    closeNextBox();
    EXPECT_EQ(platform::MessageBox(QStringLiteral("from the window")), IDOK);
    EXPECT_EQ(parent, &main);

    QDialog dialog(&main);
    QTimer::singleShot(0,
                       [&]
                       {
                           closeNextBox();
                           platform::MessageBox(QStringLiteral("from the dialog"));
                           dialog.close();
                       });
    dialog.exec();
    EXPECT_EQ(parent, &dialog);

    platform::SetMessageBoxOwner(nullptr);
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
    RunOnWorker(
        [&]
        {
            platform::LockWindowUpdate(&b);
            lockedMeanwhile = platform::CallOnUiThread([&] { return !b.updatesEnabled(); });
            platform::LockWindowUpdate(nullptr);
        });
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_TRUE(b.updatesEnabled());
}
