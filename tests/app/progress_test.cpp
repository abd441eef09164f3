// The bars' state from a worker: kept, shown at most about 60 times a second by the UI thread, and always
// before any later change of the window, so that what the window shows keeps the worker's order.
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "app/Settings.h"
#include "common/MessageBoxScript.h"
#include "common/RunOnWorker.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "platform/UiThread.h"
#include "util/HttpClient.h"
#include "util/StringUtils.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <cstdlib>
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

namespace
{
// Keeps what the current bar and the status line last painted; at every paint of the bar, the line must
// already show the bar's position.
struct PaintedState : QObject
{
    PaintedState(platform::ProgressCtrl& bar, QLabel& line) : bar(bar), line(line)
    {
        bar.installEventFilter(this);
        line.installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        if (o == &line)
            lineText = line.text();
        else if (bar.maximum() > 1)
        {
            // A bar of 0-0 draws as 0 of 1 and has no count in the line.
            const QString count = QStringLiteral(" - ") + FormatThousands(bar.value() / 1024) +
                                  QLatin1Char('/') + FormatThousands(bar.maximum() / 1024) +
                                  QStringLiteral(" KB");
            if (!lineText.endsWith(count))
                mismatches
                    << lineText +
                           QStringLiteral(" with the bar at %1 of %2").arg(bar.value()).arg(bar.maximum());
            if (bar.value() == bar.maximum())
                ++fullPaints;
        }
        return false;
    }
    platform::ProgressCtrl& bar;
    QLabel& line;
    QString lineText;
    QStringList mismatches;
    int fullPaints = 0;
};
} // namespace

// The bar paints the moment its value changes; the line must keep up with it, also when no event loop runs
// between one page and the next.
TEST_F(ProgressTest, TheLineShowsEachPositionTheBarPaints)
{
    tsim::Server server;
    ASSERT_TRUE(server.Start());
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    unsetenv("no_proxy");
    // The text spoiler in two pieces some time apart.
    server.AddFault({"method=text", tsim::Fault::StallBody, -1, 50});
    MessageBoxScript boxes;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_strSetList = GetBuiltInSetList();
    dlg.ParseSetList(0);
    dlg.m_checkAllAfter.setChecked(false);
    dlg.m_nLanguage = 0;
    dlg.m_bExtraInfo = 0;
    PaintedState painted(dlg.m_progressCurrent, dlg.m_staticStatus);

    dlg.OnDownloadDatabase();
    platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
    WaitForWorker();
    GetHttpClient()->Close();
    unsetenv("http_proxy");

    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join(u'|').toStdString();
    EXPECT_GE(painted.fullPaints, 2); // each page reached its end on the bar
    EXPECT_TRUE(painted.mismatches.isEmpty()) << painted.mismatches.join(u'|').toStdString();
}
