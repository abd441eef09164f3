// The bars' state from a worker: kept, shown at most about 60 times a second by the UI thread, and always
// before any later change of the window, so that what the window shows keeps the worker's order.
#include "app/MainDlg.h"
#include "common/RunOnWorker.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{
struct ProgressTest : ::testing::Test
{
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    CMainDlg dlg;

    std::pair<int, int> Bar(const platform::ProgressCtrl& bar) const
    {
        int lower = 0, upper = 0;
        bar.GetRange(lower, upper);
        return {bar.GetPos(), upper};
    }
};
} // namespace

TEST_F(ProgressTest, TheLatestStateShowsBeforeTheNextChangeOfTheWindow)
{
    RunOnWorker(
        [&]
        {
            dlg.SetStatusText(QStringLiteral("Ardent Details Page"));
            dlg.SetTotalProgress(1, 10);
            dlg.SetDownloadProgress(0, 8192);
            for (int received = 1024; received <= 6144; received += 1024)
                dlg.SetDownloadProgress(received, -1);
            dlg.SetTotalProgress(2, -1);
            // The count is a change of the window: the bars are up to date when it shows.
            dlg.UpdateCardCount();
        });
    EXPECT_EQ(Bar(dlg.m_progressTotal), std::make_pair(2, 10));
    EXPECT_EQ(Bar(dlg.m_progressCurrent), std::make_pair(6144, 8192));
    EXPECT_EQ(dlg.m_staticStatus.text(), QStringLiteral("Ardent Details Page - 6/8 KB"));

    // A later status text is not overwritten by an earlier position.
    RunOnWorker(
        [&]
        {
            dlg.SetDownloadProgress(7168, -1);
            dlg.SetStatusText(QStringLiteral("Brisk Details Page"));
        });
    EXPECT_EQ(Bar(dlg.m_progressCurrent), std::make_pair(7168, 8192));
    QTest::qWait(50);
    EXPECT_EQ(dlg.m_staticStatus.text(), QStringLiteral("Brisk Details Page"));
}

TEST_F(ProgressTest, AStateLeftLastShowsOnceTheEventLoopRuns)
{
    RunOnWorker(
        [&]
        {
            dlg.SetTotalProgress(0, 4);
            dlg.SetTotalProgress(3, -1);
            dlg.SetDownloadProgress(0, 2048);
            dlg.SetDownloadProgress(1024, -1);
        });
    // Nothing changed the window since: the timer shows the last state.
    QTest::qWait(100);
    EXPECT_EQ(Bar(dlg.m_progressTotal), std::make_pair(3, 4));
    EXPECT_EQ(Bar(dlg.m_progressCurrent), std::make_pair(1024, 2048));
}
