// The Card Database job against the site simulator: runs of sets checked against the simulator's data,
// a run that fails in its third set, cancel during a page, a retry that succeeds.
#include "DownloadFixture.h"
#include "SimModel.h"
#include "TessarilSim.h"
#include "common/MessageBoxScript.h"
#include "common/WorkerFixture.h"
#include "util/StringUtils.h"

#include <gtest/gtest.h>

using namespace dltest;

namespace
{
// All tests in this suite share s_server, so SetUp must reset it.
class SiteRunTest : public WorkerFixture<TestDownloadView, SimSuiteTest>
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        // Without these, a fault left by an earlier test could fire here, and Requested would also
        // count that test's requests.
        s_server->ClearFaults();
        s_server->ClearRequests();
    }

    // Encodes the name the way the site targets carry it, so it can be matched against logged
    // paths.
    static std::string FormName(const QString& name) { return UrlEncodeForm(name).toStdString(); }
    // Counts requests whose path contains part as a substring. A request counts once, however
    // often part appears in it.
    int Requested(const std::string& part) const
    {
        int n = 0;
        for (const tsim::LoggedRequest& r : s_server->Requests())
            n += r.path.find(part) != std::string::npos;
        return n;
    }

    // Checks rows [first, first + count of the set's rows) of the grid against what the simulator
    // serves for the set; returns the row after them.
    int ExpectSetRows(const tsim::SimSet& set, int first)
    {
        const auto expected = tsim::SimModel::Get().ExpectedEnglishRows(set);
        // Maps every printing id to its card, or the card's own id when it has no printings, for
        // the rarity check. emplace keeps the first card if an id repeats.
        std::map<int, const tsim::SimCard*> cardOf;
        for (const tsim::SimCard& card : set.cards)
            for (int id : card.printings.empty() ? std::vector<int>{card.id} : card.printings)
                cardOf.emplace(id, &card);
        const CCardList& list = m_dlg->m_listCards;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const int row = first + int(i);
            // Stops with a single failure instead of reading past the grid. The returned row also
            // makes the caller's count check fail.
            if (row >= list.GetItemCount())
            {
                ADD_FAILURE() << set.name << ": grid ends at row " << row;
                return row;
            }
            const CCardInfo* card = list.GetCard(row);
            const auto& want = expected[i];
            EXPECT_EQ(card->m_fields[FIELD_ID], QString::number(want.id)) << set.name << " row " << i;
            EXPECT_EQ(card->m_fields[FIELD_NAME], QString::fromStdString(want.name))
                << set.name << " " << want.id;
            EXPECT_EQ(card->m_fields[FIELD_ALTART], QString::fromStdString(want.altart))
                << set.name << " " << want.id;
            EXPECT_EQ(card->m_fields[FIELD_SET], QString::fromStdString(set.name)) << want.id;
            EXPECT_EQ(card->m_fields[FIELD_LANG], "English");
            auto it = cardOf.find(want.id);
            // Rows whose id maps to no card skip only the rarity check.
            if (it != cardOf.end())
            {
                EXPECT_EQ(card->m_fields[FIELD_RARITY], QString::fromStdString(it->second->rarity))
                    << set.name << " " << want.id;
            }
        }
        // Returned even after mismatches, so callers can chain consecutive sets from where this
        // one ended.
        return first + int(expected.size());
    }

    ProxyScope m_proxy{s_server->ProxyUrl()};
};

const tsim::SimSet& SimSet(const SetListFile& sets, int i)
{
    const tsim::SimSet* set = tsim::SimModel::Get().FindSet(sets.names[i].toStdString());
    EXPECT_NE(set, nullptr) << sets.names[i].toStdString();
    return *set;
}
} // namespace

TEST_F(SiteRunTest, WholeListAgainstTheSimulatorsData)
{
    const SetListFile sets = ReadSetListFile();
    // The counts below depend on this number: the progress upper bound and 108 requests of each
    // kind.
    ASSERT_EQ(sets.names.size(), 108);
    MessageBoxScript boxes;
    // With the run flag true and index 0, the job goes from the first set to the end of the list.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, 0, true)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "");

    int row = 0;
    // Each set's rows start where the previous set's ended, in list order.
    for (int i = 0; i < sets.names.size(); ++i)
        row = ExpectSetRows(SimSet(sets, i), row);
    EXPECT_EQ(m_dlg->m_listCards.GetItemCount(), row);
    // The count label is the row total with thousands separators, followed by " Cards".
    EXPECT_EQ(m_dlg->m_staticCount.text(), FormatThousands(row) + " Cards");
    int lower = -1, upper = -1;
    m_dlg->m_progressTotal.GetRange(lower, upper);
    // The upper bound of the overall progress is the number of sets in the run.
    EXPECT_EQ(upper, 108);

    // Each page went out once, with the site's display settings.
    for (const tsim::LoggedRequest& r : s_server->Requests())
    {
        auto cookie = r.headers.find("Cookie");
        ASSERT_NE(cookie, r.headers.end()) << r.path;
        EXPECT_EQ(cookie->second,
                  "UzcuXxmtfqadCqrcfxxf=7=9&9=89&0=1&01=3&0=62&4=0&5=1&6=15&7=0&8=1&9=1&10=19&11=7&"
                  "12=8&15=1&16=0&13=");
    }
    // Exactly one text spoiler and one compact spoiler per set, so no page was asked for twice.
    EXPECT_EQ(Requested("output=spoiler"), 108);
    EXPECT_EQ(Requested("output=compact"), 108);
}

TEST_F(SiteRunTest, ASetDownloadedTwiceLeavesOneRowPerPrinting)
{
    const SetListFile sets = ReadSetListFile();
    // The first set with a split card, a flip card and alternate art.
    int pick = -1;
    // The condition pick < 0 ends the loop at the first set that qualifies.
    for (int i = 0; i < sets.names.size() && pick < 0; ++i)
    {
        bool split = false, flip = false, alt = false;
        for (const tsim::SimCard& c : SimSet(sets, i).cards)
        {
            split |= c.kind == tsim::CardKind::Split;
            flip |= c.kind == tsim::CardKind::Flip;
            // Alternate art means the card has more than one printing.
            alt |= c.printings.size() > 1;
        }
        if (split && flip && alt)
            pick = i;
    }
    ASSERT_GE(pick, 0);
    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, pick, false)));
    std::vector<CCardInfo> first;
    for (int i = 0; i < m_dlg->m_listCards.GetItemCount(); ++i)
        first.push_back(*m_dlg->m_listCards.GetCard(i));
    // The same set is downloaded a second time into the same grid.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, pick, false)));
    EXPECT_EQ(boxes.Count(), 0u);
    // The grid still matches the simulator's rows and ends where they end, so the second run added
    // no duplicates.
    EXPECT_EQ(ExpectSetRows(SimSet(sets, pick), 0), m_dlg->m_listCards.GetItemCount());
    ASSERT_EQ(m_dlg->m_listCards.GetItemCount(), int(first.size()));
    // Every field of every row must be as the first run left it.
    for (int i = 0; i < int(first.size()); ++i)
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            EXPECT_EQ(m_dlg->m_listCards.GetCard(i)->m_fields[f], first[i].m_fields[f]) << i << " " << f;
}

TEST_F(SiteRunTest, ARunThatFailsInItsThirdSet)
{
    const SetListFile sets = ReadSetListFile();
    // The run starts five sets from the end, so it covers five sets and fails on the third, s + 2.
    const int s = int(sets.names.size()) - 5;
    s_server->AddFault({SpoilerPath(FormName(sets.names[s + 2])), tsim::Fault::ServerError, -1, 0});
    // No declines the retry, so the run stops at the failing set.
    MessageBoxScript boxes({IDNO});
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, s, true)));

    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO | MB_ICONERROR);
    // The status names the failing set and step, with " - Failed" appended.
    EXPECT_EQ(m_dlg->m_staticStatus.text(), sets.names[s + 2] + " Text Spoiler - Failed");
    // The rows of the two sets read before the failure stay in the grid.
    int row = ExpectSetRows(SimSet(sets, s), 0);
    row = ExpectSetRows(SimSet(sets, s + 1), row);
    EXPECT_EQ(m_dlg->m_listCards.GetItemCount(), row);
    // No set after the failing one was asked for.
    for (int i = s + 3; i < sets.names.size(); ++i)
        EXPECT_EQ(Requested(FormName(sets.names[i])), 0) << sets.names[i].toStdString();
    int lower = -1, upper = -1;
    m_dlg->m_progressTotal.GetRange(lower, upper);
    // The upper bound is the five sets of the run. The position reads 0 once the run has stopped.
    EXPECT_EQ(upper, 5);
    EXPECT_EQ(m_dlg->m_progressTotal.GetPos(), 0);
}

TEST_F(SiteRunTest, CancelDuringAPage)
{
    const SetListFile sets = ReadSetListFile();
    s_server->AddFault({SpoilerPath(FormName(sets.names[3])), tsim::Fault::StallBody, -1, 3000});
    MessageBoxScript boxes;
    bool cancelled = false;
    // The lambda runs while RunJob waits. The cancelled flag makes it act only once, after the
    // first spoiler request has been logged, while that page's body is still stalled.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, 3, false),
                       [&]
                       {
                           if (!cancelled && Requested("output=spoiler") > 0)
                           {
                               // A second start while the job runs is ignored.
                               EXPECT_FALSE(StartDownloadJob(MakeJob(m_dlg.get(), sets, 0, false)));
                               // Setting the shared client's cancel flag stops the job in the
                               // middle of the page.
                               GetHttpClient()->m_bCancel.store(true);
                               cancelled = true;
                           }
                       }));
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Download canceled.");
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(m_dlg->m_staticStatus.text(), sets.names[3] + " Text Spoiler - Canceled");
    // Nothing from the cancelled page reaches the grid, and no request follows it.
    EXPECT_EQ(m_dlg->m_listCards.GetItemCount(), 0);
    EXPECT_EQ(Requested("output=spoiler"), 1);
    // The flag stays set until the next job starts.
    EXPECT_TRUE(GetHttpClient()->m_bCancel.load());
    // Starting the next job clears the cancel flag left set above.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, 0, false, 40000)));
    EXPECT_FALSE(GetHttpClient()->m_bCancel.load());
}

TEST_F(SiteRunTest, YesToTheRetryPromptThenSuccess)
{
    const SetListFile sets = ReadSetListFile();
    // Cuts the compact spoiler body for the set at index 1.
    s_server->AddFault({CompactPath(FormName(sets.names[1])), tsim::Fault::CutBody, 1, 0});
    MessageBoxScript boxes({IDYES});
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, 1, false)));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "");
    // Two compact requests: the cut one and its retry. After the successful retry the status is
    // empty and the rows match.
    EXPECT_EQ(Requested("output=compact"), 2);
    EXPECT_EQ(ExpectSetRows(SimSet(sets, 1), 0), m_dlg->m_listCards.GetItemCount());
}
