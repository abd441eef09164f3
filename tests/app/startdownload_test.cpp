// Starting a job from the main window: the snapshot of its selection and options, the button states.
#include "app/MainDlg.h"
#include "app/StartDownload.h"
#include "download/DownloadFixture.h"

#include <gtest/gtest.h>

using namespace dltest;

namespace
{
const char* const kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html><body>";
const char* const kTail = "</body></html>";

std::string SpoilerPage(const std::string& rows)
{
    return std::string(kHead) + "<div class=\"textspoiler\"><table>" + rows + "</table></div>" + kTail;
}

std::string CompactPage(const std::string& rows)
{
    return std::string(kHead) +
           "<table class=\"compact\"><tr><th>Name</th><th>Cost</th><th>Type</th><th>P</th><th>T</th>"
           "<th>Printings</th></tr>" +
           rows + "</table>" + kTail;
}

SetList TwoSets()
{
    SetList s;
    s.categories = QStringList{"Expansions", "Expansions"};
    s.codes = QStringList{"HI", "TM"};
    s.names = QStringList{"Hollow Isles", "Tin Moon"};
    return s;
}

int Count(const std::vector<std::string>& targets, const std::string& part)
{
    int n = 0;
    for (const std::string& t : targets)
        n += t.find(part) != std::string::npos;
    return n;
}

class StartDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWorkerLock();
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->m_listCards.ClearCards();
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
    platform::MessageBoxScript boxes;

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
