// The Download Card Database and Cancel Download commands of the main window, against the simulator.
#include "KestrelonConfig.h"
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel the download in progress?");
const QString kUnsavedQuestion =
    QStringLiteral("The current card database is not saved. Do you want to save it now?");

class MainDlgCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        setenv("http_proxy", m_server.ProxyUrl().c_str(), 1);
        unsetenv("no_proxy");
    }
    void TearDown() override
    {
        GetHttpClient()->Close();
        unsetenv("http_proxy");
    }
    template <class T> T* Control(CMainDlg& dlg, int id) { return dlg.findChild<T*>(ControlName(id)); }

    tsim::Server m_server;
};

TEST_F(MainDlgCommands, DownloadButtonFillsTheGridFromTheSite)
{
    MessageBoxScript boxes;
    CMainDlg dlg;
    const int set = dlg.m_comboSets.findText(QStringLiteral("Crown Unbound"));
    ASSERT_GE(set, 0);
    dlg.m_comboSets.setCurrentIndex(set);
    dlg.m_checkAllAfter.setChecked(false);

    QTest::mouseClick(Control<QPushButton>(dlg, IDC_BUTTON_DOWNLOAD), Qt::LeftButton);
    EXPECT_TRUE(IsWorkerRunning());
    EXPECT_FALSE(Control<QPushButton>(dlg, IDC_BUTTON_DOWNLOAD)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dlg, IDC_BUTTON_CANCEL)->isEnabled());
    WaitForWorker();

    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_GT(dlg.m_cards.GetItemCount(), 0);
    EXPECT_EQ(dlg.m_staticStatus.text(), QString());
    EXPECT_TRUE(Control<QPushButton>(dlg, IDC_BUTTON_DOWNLOAD)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dlg, IDC_BUTTON_CANCEL)->isEnabled());
}

TEST_F(MainDlgCommands, CancelAsksFirstAndOnlyYesCancels)
{
    // A page that never finishes keeps the download running while the question is answered.
    m_server.AddFault({"output=spoiler", tsim::Fault::StallBody, -1, 20000});
    CMainDlg dlg;
    dlg.m_checkAllAfter.setChecked(false);
    QPushButton* cancel = Control<QPushButton>(dlg, IDC_BUTTON_CANCEL);

    MessageBoxScript boxes({IDNO, IDYES});
    dlg.OnDownloadDatabase();
    ASSERT_TRUE(IsWorkerRunning());

    QTest::mouseClick(cancel, Qt::LeftButton); // No: nothing changes
    EXPECT_FALSE(GetHttpClient()->m_bCancel.load());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(IsWorkerRunning());

    QTest::mouseClick(cancel, Qt::LeftButton); // Yes: the flag is set and the button goes grey at once
    EXPECT_TRUE(GetHttpClient()->m_bCancel.load());
    EXPECT_FALSE(cancel->isEnabled());
    WaitForWorker();

    ASSERT_GE(boxes.Count(), 2u);
    const auto shown = boxes.Boxes();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(shown[i].text, kCancelQuestion);
        EXPECT_EQ(shown[i].flags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    }
    EXPECT_TRUE(dlg.m_staticStatus.text().endsWith(QStringLiteral(" - Canceled")))
        << dlg.m_staticStatus.text().toStdString();
}

// The worker's retry prompt comes while the cancel question is open: it waits for the answer. Yes cancels
// without the prompt; No lets the prompt show after the question has closed.
TEST_F(MainDlgCommands, TheRetryPromptWaitsForTheCancelQuestion)
{
    m_server.SetBody("output=spoiler", "<html><body>busy</body></html>", 500);
    for (int answer : {IDYES, IDNO})
    {
        SCOPED_TRACE(answer);
        CMainDlg dlg;
        dlg.m_checkAllAfter.setChecked(false);
        QStringList texts;
        bool bOpen = false, bClash = false;
        platform::SetMessageBoxHook(
            [&](const QString& text, unsigned)
            {
                texts << text;
                bClash = bClash || bOpen;
                if (text != kCancelQuestion)
                    return IDNO;
                // The worker meets the server's error and wants to ask meanwhile. The wait only gives it the
                // time to try: the turn-taking itself is pinned without timing in the platform tests, and the
                // outcome below holds whenever the prompt comes.
                bOpen = true;
                QTest::qWait(1000);
                bOpen = false;
                return answer;
            });
        dlg.OnDownloadDatabase();
        dlg.OnCancelDownload();
        WaitForWorker();
        platform::SetMessageBoxHook({});

        EXPECT_FALSE(bClash) << texts.join(u'|').toStdString();
        ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts[0], kCancelQuestion);
        EXPECT_EQ(texts[1], answer == IDYES
                                ? QStringLiteral("Download canceled.")
                                : QStringLiteral("Unable to reach " KESTRELON_SITE_HOST
                                                 ". Please check your Internet connection, proxy, "
                                                 "or firewall settings.\n\nWould you like to try "
                                                 "the download again?"));
        EXPECT_TRUE(dlg.m_staticStatus.text().endsWith(answer == IDYES ? QStringLiteral(" - Canceled")
                                                                       : QStringLiteral(" - Failed")))
            << dlg.m_staticStatus.text().toStdString();
    }
}

// A job that ends while the cancel question is open closes it: the Cancel command ends there, and closing
// the window goes on to the unsaved cards.
TEST_F(MainDlgCommands, AJobThatEndsClosesTheCancelQuestion)
{
    for (bool bClose : {false, true})
    {
        SCOPED_TRACE(bClose);
        m_server.AddFault({"output=spoiler", tsim::Fault::DelayHeaders, 1, 300});
        CMainDlg dlg;
        dlg.m_checkAllAfter.setChecked(false);
        QStringList texts;
        bool bClosed = false;
        platform::SetMessageBoxHook(
            [&](const QString& text, unsigned)
            {
                texts << text;
                if (text != kCancelQuestion)
                    return IDNO;
                // Never answered: open until the window closes it.
                EXPECT_TRUE(platform::OnJobQuestionEnd([&] { bClosed = true; }));
                EXPECT_TRUE(QTest::qWaitFor([&] { return bClosed; }, 30000));
                return IDNO;
            });
        dlg.OnDownloadDatabase();
        ASSERT_TRUE(IsWorkerRunning());
        if (bClose)
            EXPECT_TRUE(dlg.OnClose());
        else
            dlg.OnCancelDownload();
        EXPECT_FALSE(IsWorkerRunning());
        platform::SetMessageBoxHook({});

        EXPECT_TRUE(bClosed);
        EXPECT_EQ(texts,
                  bClose ? QStringList({kCancelQuestion, kUnsavedQuestion}) : QStringList({kCancelQuestion}));
        EXPECT_EQ(dlg.m_staticStatus.text(), QString()); // the job itself succeeded
        EXPECT_GT(dlg.m_cards.GetItemCount(), 0);
        if (!bClose)
        {
            EXPECT_FALSE(GetHttpClient()->m_bCancel.load()); // nothing was left to cancel
        }
        WaitForWorker();
    }
}

TEST_F(MainDlgCommands, ClosingTheWindowDuringADownloadEndsTheWorker)
{
    m_server.AddFault({"output=spoiler", tsim::Fault::StallBody, -1, 20000});
    MessageBoxScript boxes;
    {
        CMainDlg dlg;
        dlg.OnDownloadDatabase();
        ASSERT_TRUE(IsWorkerRunning());
    }
    EXPECT_FALSE(IsWorkerRunning());
}
} // namespace
