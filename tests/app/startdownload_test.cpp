// Starting a job from the main window: the snapshot of its selection and options, the button states.
#include "app/MainDlg.h"
#include "app/StartDownload.h"
#include "common/MessageBoxScript.h"
#include "download/HandPages.h"

#include <gtest/gtest.h>

using namespace dltest;

namespace
{
class StartDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWorkerLock();
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->m_cards.ClearCards();
    }
    void TearDown() override { DeleteWorkerLock(); }

    QString Status() const { return m_dlg->m_staticStatus.text(); }

    FixtureSite m_site;
    ProxyScope m_proxy{m_site.ProxyUrl()};
    std::unique_ptr<CMainDlg> m_dlg;
};
} // namespace

TEST_F(StartDownloadTest, TakesTheWindowsSelectionAndLastSetWithAllAfter)
{
    // The last set with "And all Sets After": a run of one set, the total bar counts one. Its table has
    // no card rows: nothing is added, the count is still shown and the compact spoiler still read.
    m_site.Serve(SpoilerPath("Tin+Moon"), SpoilerPage(""));
    m_site.Serve(CompactPath("Tin+Moon"), CompactPage(""));
    m_dlg->m_comboSets.clear();
    m_dlg->m_comboSets.addItems(TwoSets().names);
    m_dlg->m_setCodes = TwoSets().codes;
    m_dlg->m_comboSets.setCurrentIndex(1);
    m_dlg->m_checkAllAfter.setChecked(true);
    m_dlg->m_nLanguage = 0;
    m_dlg->m_bExtraInfo = 0;
    m_dlg->m_staticCount.setText("x");
    GetHttpClient()->m_bCancel.store(true);
    MessageBoxScript boxes;

    StartDownload(m_dlg.get(), ID_DOWNLOAD_DATABASE, nullptr);
    EXPECT_FALSE(GetHttpClient()->m_bCancel.load());
    EXPECT_FALSE(m_dlg->m_btnDownload.isEnabled());
    EXPECT_TRUE(m_dlg->m_btnCancel.isEnabled());
    // Later changes in the window do not reach the running job.
    m_dlg->m_comboSets.setCurrentIndex(0);
    m_dlg->m_checkAllAfter.setChecked(false);
    platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
    WaitForWorker();

    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Status(), "");
    int lower = -1, upper = -1;
    m_dlg->m_progressTotal.GetRange(lower, upper);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(m_dlg->m_staticCount.text(), "0 Cards");
    EXPECT_EQ(Count(m_site.Targets(), "Hollow+Isles"), 0);
    EXPECT_EQ(Count(m_site.Targets(), CompactPath("Tin+Moon")), 1);
    EXPECT_TRUE(m_dlg->m_btnDownload.isEnabled());
    EXPECT_FALSE(m_dlg->m_btnCancel.isEnabled());
}
