// What the program asks the site for, line by line: the exact request targets of whole runs, read back from
// the simulator's request log, with the headers every page request carries.
#include "DownloadFixture.h"
#include "SimModel.h"
#include "common/MessageBoxScript.h"
#include "common/WorkerFixture.h"

#include <gtest/gtest.h>

using namespace dltest;

namespace
{
// Built at compile time by joining the literal with the KESTRELON_SITE_HOST macro, so the expected
// targets carry the same host as the program's requests. Those requests reach the simulator only
// through the proxy the fixture sets.
const std::string kSite = "http://" KESTRELON_SITE_HOST;
// The whole Cookie value that every /Pages/ request must carry. Lines compares it as one string,
// so any change to the program's settings string must be copied here character for character.
const std::string kCookie =
    "UzcuXxmtfqadCqrcfxxf=7=9&9=89&0=1&01=3&0=62&4=0&5=1&6=15&7=0&8=1&9=1&10=19&11=7&12=8&15=1&16=0&13=";
// Expected on every logged request, page or not, so a request sent without the session's user
// agent fails in Lines.
const std::string kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Win64; x64; Trident/4.0; .NET CLR 2.0.50727; SLCC2; "
    ".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C)";

std::string Spoiler(const std::string& formName)
{
    return "GET " + kSite + "/Pages/Search/Default.aspx?output=spoiler&method=text&set=[\"" + formName +
           "\"]&special=true";
}
// The same shape as Spoiler, but with output=compact and no method parameter. In every run below,
// each set's compact request directly follows its text spoiler.
std::string Compact(const std::string& formName)
{
    return "GET " + kSite + "/Pages/Search/Default.aspx?output=compact&set=[\"" + formName +
           "\"]&special=true";
}

// Each test builds its own FixtureSite as a member, so the request log Lines reads holds only that
// test's requests.
class RequestsTest : public WorkerFixture<TestDownloadView>
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        // A zero port means the site has no listening socket, so the test stops here before any
        // job is made.
        ASSERT_NE(m_server.Port(), 0);
    }

    // "GET <target>" of every request, in order. Every one went through the proxy to a host of ours, and
    // every page request carried the display settings and the session's user agent.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const tsim::LoggedRequest& r : m_server.Requests())
        {
            lines.push_back(r.method + " " + r.target);
            // A missing header reads as an empty string, so the failure names the target rather
            // than throwing from at().
            EXPECT_EQ(r.headers.count("User-Agent") ? r.headers.at("User-Agent") : "", kUserAgent)
                << r.target;
            // rfind with position 0 is a prefix test: only paths starting with /Pages/ count as
            // page requests.
            const bool page = r.path.rfind("/Pages/", 0) == 0;
            EXPECT_EQ(r.headers.count("Cookie") ? r.headers.at("Cookie") : "", page ? kCookie : "")
                << r.target;
            // Needed beside the value check above, which maps a missing header and an empty one
            // both to "". This line makes a non-page request fail even if it carries an empty
            // Cookie.
            EXPECT_EQ(r.headers.count("Cookie"), page ? 1u : 0u) << r.target;
        }
        return lines;
    }

    // A name not in the list gives -1, which is passed to MakeJob unchanged.
    int IndexOf(const SetListFile& sets, const QString& name) const { return int(sets.names.indexOf(name)); }

    // Members are built in declaration order, so m_server and m_proxy below read a site that
    // already exists. Moving m_site after them would take the proxy URL from an unbuilt object.
    FixtureSite m_site; // started before the proxy setting takes its port
    tsim::Server& m_server = m_site.Server();
    ProxyScope m_proxy{m_server.ProxyUrl()};
};
} // namespace

TEST_F(RequestsTest, OneSetInEnglishAsksForItsTwoSpoilers)
{
    const SetListFile sets = ReadSetListFile();
    // Quotes and a space in the name: form-encoded inside the quoted brackets.
    MessageBoxScript boxes;
    // The last argument is false here and true in ARunOfSetsInListOrder. With false, only this one
    // set is asked for.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, IndexOf(sets, "Hollowglass \"Reflected\""), false)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Form encoding turns the space into + and each quote into %22, inside the literal brackets
    // and quotes.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Spoiler("Hollowglass+%22Reflected%22"),
                                                 Compact("Hollowglass+%22Reflected%22")}));
    EXPECT_GT(m_dlg->m_listCards.GetItemCount(), 0);
}

TEST_F(RequestsTest, ARunOfSetsInListOrder)
{
    const SetListFile sets = ReadSetListFile();
    const int first = IndexOf(sets, "Vault Relics: Titans");
    // The set must be fourth from the end, so a run starting there covers exactly four sets, the
    // eight lines expected below.
    ASSERT_EQ(first, int(sets.names.size()) - 4);
    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, first, true)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Sets are fetched in list order, each one finished before the next. The colon encodes as %3A
    // and the apostrophe as %27, while the period stays as is.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           Spoiler("Vault+Relics%3A+Titans"),
                           Compact("Vault+Relics%3A+Titans"),
                           Spoiler("Clash+Decks%3A+Jackals+vs.+Crows"),
                           Compact("Clash+Decks%3A+Jackals+vs.+Crows"),
                           Spoiler("Return+to+Duskmere"),
                           Compact("Return+to+Duskmere"),
                           Spoiler("Warden%27s+Arsenal"),
                           Compact("Warden%27s+Arsenal"),
                       }));
}

TEST_F(RequestsTest, ASetWithoutCardsStillAsksForItsCompactSpoiler)
{
    const SetListFile sets = ReadSetListFile();
    // Found by its code; its name is then looked up in the set list to get the index.
    const tsim::SimSet* empty = tsim::SimModel::Get().FindSetByCode(tsim::kEmptySetCode);
    ASSERT_TRUE(empty);
    MessageBoxScript boxes;
    ASSERT_TRUE(
        RunJob(MakeJob(m_dlg.get(), sets, IndexOf(sets, QString::fromStdString(empty->name)), false)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Both requests go out even though the spoiler lists no cards, and the grid and status stay
    // empty.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Spoiler("Tavern+Brawl"), Compact("Tavern+Brawl")}));
    EXPECT_EQ(m_dlg->m_listCards.GetItemCount(), 0);
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "");
}

TEST_F(RequestsTest, YesToTheRetryPromptRepeatsTheSameRequest)
{
    const SetListFile sets = ReadSetListFile();
    m_server.AddFault({"output=spoiler", tsim::Fault::ServerError, 1, 0});
    // Answers the single error prompt with Yes.
    MessageBoxScript boxes({IDYES});
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), sets, IndexOf(sets, "Warden's Arsenal"), false)));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO | MB_ICONERROR);
    // The failed spoiler request is repeated with the identical target, and only then is the
    // compact spoiler asked for.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Spoiler("Warden%27s+Arsenal"), Spoiler("Warden%27s+Arsenal"),
                                                 Compact("Warden%27s+Arsenal")}));
}
