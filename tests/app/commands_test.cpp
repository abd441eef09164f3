// The Download Card Database and Cancel Download commands of the main window, against the simulator.
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel the download in progress?");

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
    EXPECT_GT(dlg.GetCardList().GetItemCount(), 0);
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
