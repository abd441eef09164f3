// The worker and the Card Database job against hand-made pages: prompts, retries, cancel, the messages of
// missing elements, merging and numbering through the whole road, the job's end state, and a task that
// throws.
#include "DownloadFixture.h"
#include "HandPages.h"
#include "common/MessageBoxScript.h"
#include "common/RunOnWorker.h"
#include "common/ShortOfMemory.h"
#include "common/WorkerFixture.h"
#include "download/PageDownload.h"
#include "download/SetDownload.h"
#include "util/XmlDocument.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

using namespace dltest;

namespace
{
std::string NameRow(const std::string& id, const std::string& name)
{
    return "<tr><td>Name:</td><td><a href=\"/Pages/Card/Details.aspx?multiverseid=" + id + "\">" + name +
           "</a></td></tr>";
}

std::string Rows(const std::string& id, const std::string& name, const std::string& rules,
                 const std::string& set = "Hollow Isles")
{
    return NameRow(id, name) + "<tr><td>Cost:</td><td>1W</td></tr><tr><td>Type:</td><td>Creature</td></tr>" +
           "<tr><td>Rules Text:</td><td>" + rules + "</td></tr><tr><td>Set/Rarity:</td><td>" + set +
           " Rare</td></tr><tr><td colspan=\"2\">&#160;</td></tr>";
}

std::string Print(const std::string& id, const std::string& code = "HI")
{
    return "<a href=\"/Pages/Card/Details.aspx?multiverseid=" + id +
           "\"><img src=\"/Handlers/Image.ashx?type=symbol&amp;set=" + code + "&amp;size=small\" /></a>";
}

std::string CompactRow(const std::string& id, const std::string& prints)
{
    return "<tr><td><a href=\"/Pages/Card/Details.aspx?multiverseid=" + id +
           "\">x</a></td><td/><td/><td/><td/><td><div>" + prints + "</div></td></tr>";
}

QString Retry()
{
    return QStringLiteral("Unable to reach " KESTRELON_SITE_HOST
                          ". Please check your Internet connection, proxy, or firewall settings.\n\n"
                          "Would you like to try the download again?");
}

class WorkerTest : public WorkerFixture<TestDownloadView>
{
protected:
    QString Status() const { return m_dlg->m_staticStatus.text(); }
    QStringList RowTexts() const
    {
        QStringList rows;
        for (int i = 0; i < m_dlg->m_listCards.GetItemCount(); ++i)
        {
            const CCardInfo* c = m_dlg->m_listCards.GetCard(i);
            rows << c->m_fields[FIELD_ID] + ":" + c->m_fields[FIELD_NAME] + ":" + c->m_fields[FIELD_ALTART];
        }
        return rows;
    }

    FixtureSite m_site;
    ProxyScope m_proxy{m_site.ProxyUrl()};
};
} // namespace

TEST_F(WorkerTest, OneSetWithSplitFlipAndAltArt)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"),
                 SpoilerPage(Rows("5", "Ardent // Brisk (Ardent)", "A") + Rows("6", "Corvus", "C") +
                             Rows("5", "Ardent // Brisk (Brisk)", "B") +
                             Rows("6", "Corvus (Corvus Ascended)", "CA") + Rows("7", "Dray", "D") +
                             Rows("8", "Ember (Big Grumpy Giant)", "E")));
    m_site.Serve(CompactPath("Hollow+Isles"),
                 CompactPage(CompactRow("7", Print("70") + Print("7") + Print("71") + Print("72", "TM")) +
                             CompactRow("5", Print("5") + Print("50"))));
    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false)));

    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(RowTexts(), (QStringList{"5:Ardent // Brisk:", "6:Corvus:", "70:Dray:1", "7:Dray:2",
                                       "71:Dray:3", "8:Ember (Big Grumpy Giant):"}));
    EXPECT_EQ(m_dlg->m_listCards.GetCard(0)->m_fields[FIELD_RULES], "A\n//\nB");
    EXPECT_EQ(m_dlg->m_listCards.GetCard(1)->m_fields[FIELD_RULES],
              "C\n-----\nCorvus Ascended\nCreature\nCA");
    // A job that succeeds leaves an empty status line, both bars at 0 and the idle buttons.
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(m_dlg->m_progressTotal.GetPos(), 0);
    int lower = -1, upper = -1;
    m_dlg->m_progressTotal.GetRange(lower, upper);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(m_dlg->m_progressCurrent.GetPos(), 0);
    EXPECT_EQ(m_dlg->m_staticCount.text(), "6 Cards");
    EXPECT_FALSE(m_dlg->m_bSaved);
    EXPECT_TRUE(m_dlg->m_btnDownload.isEnabled());
    EXPECT_FALSE(m_dlg->m_btnCancel.isEnabled());

    // Downloading the set again leaves one row per printing and merges nothing twice.
    const QStringList first = RowTexts();
    std::vector<QString> rules;
    for (int i = 0; i < m_dlg->m_listCards.GetItemCount(); ++i)
        rules.push_back(m_dlg->m_listCards.GetCard(i)->m_fields[FIELD_RULES]);
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false)));
    EXPECT_EQ(RowTexts(), first);
    for (int i = 0; i < m_dlg->m_listCards.GetItemCount(); ++i)
        EXPECT_EQ(m_dlg->m_listCards.GetCard(i)->m_fields[FIELD_RULES], rules[i]) << i;

    // Each page went out with the display-settings cookie... (checked through the request count here; the
    // header itself is the HTTP client's business).
    EXPECT_EQ(Count(m_site.Targets(), "output=spoiler"), 2);
    EXPECT_EQ(Count(m_site.Targets(), "output=compact"), 2);
}

TEST_F(WorkerTest, LongRulesTextCells)
{
    // Cells longer than the page reader's first storage pieces.
    for (size_t size : {size_t(200000), size_t(65536 + 1), size_t(1 << 20) + 3})
    {
        const std::string rules(size, 'r');
        FixtureSite site;
        ProxyScope proxy(site.ProxyUrl());
        site.Serve(SpoilerPath("Hollow+Isles"),
                   SpoilerPage(Rows("5", "Ardent", rules) + Rows("6", "Corvus", "C")));
        site.Serve(CompactPath("Hollow+Isles"), CompactPage(""));
        m_dlg->m_listCards.ClearCards();
        MessageBoxScript boxes;
        ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false))) << size;
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
        ASSERT_EQ(m_dlg->m_listCards.GetItemCount(), 2) << size;
        EXPECT_EQ(m_dlg->m_listCards.GetCard(0)->m_fields[FIELD_RULES], QString::fromStdString(rules))
            << size;
        EXPECT_EQ(m_dlg->m_listCards.GetCard(1)->m_fields[FIELD_RULES], "C") << size;
    }
}

TEST_F(WorkerTest, AFaceListedOnItsOwnIsReplacedOnTheNextDownload)
{
    // The other face's card is not in the table: it becomes a card of its own, and a second download
    // replaces it instead of merging it into itself.
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage(Rows("9", "Lone (Lone Face)", "Face")));
    m_site.Serve(CompactPath("Hollow+Isles"), CompactPage(""));
    MessageBoxScript boxes;
    for (int run = 0; run < 3; ++run)
    {
        ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false)));
        ASSERT_EQ(RowTexts(), (QStringList{"9:Lone Face:"}));
        EXPECT_EQ(m_dlg->m_listCards.GetCard(0)->m_fields[FIELD_RULES], "Face");
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(WorkerTest, MissingElementsAndParseErrors)
{
    struct Case
    {
        std::string spoiler, compact;
        QString message;
        unsigned flags;
        QString status;
    };
    const std::string okSpoiler = SpoilerPage(Rows("1", "One", "R"));
    const Case cases[] = {
        {std::string(kHead) + "<div class=\"other\"><table/></div>" + kTail, "",
         "'textspoiler' div not found for set Tin Moon", MB_OK, "Tin Moon Text Spoiler - Failed"},
        {std::string(kHead) + "<div class=\"textspoiler\"><p/></div>" + kTail, "",
         "'table' tag not found for set Tin Moon", MB_OK, "Tin Moon Text Spoiler - Failed"},
        {okSpoiler, std::string(kHead) + "<table class=\"compact x\"/>" + kTail,
         "'compact' table not found for set Tin Moon", MB_OK, "Tin Moon Compact Spoiler - Failed"},
        {std::string(kHead) + "<div><p></div>" + kTail, "",
         "XML parse error in data from " KESTRELON_SITE_HOST, MB_OK | MB_ICONERROR,
         "Tin Moon Text Spoiler - Failed"},
        {"", "", "XML parse error in data from " KESTRELON_SITE_HOST, MB_OK | MB_ICONERROR,
         "Tin Moon Text Spoiler - Failed"},
    };
    for (const Case& c : cases)
    {
        FixtureSite site;
        ProxyScope proxy(site.ProxyUrl());
        site.Serve(SpoilerPath("Tin+Moon"), c.spoiler);
        site.Serve(CompactPath("Tin+Moon"), c.compact);
        MessageBoxScript boxes;
        ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 1, false)));
        ASSERT_EQ(boxes.Count(), 1u) << c.message.toStdString();
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].flags, c.flags) << c.message.toStdString();
        EXPECT_EQ(Status(), c.status);
    }
    // The cards of a table stay when the compact spoiler fails afterwards.
    EXPECT_EQ(RowTexts(), (QStringList{"1:One:"}));
}

TEST_F(WorkerTest, RetryPromptOnAPageThatIsNotThere)
{
    // No page at all (404): the page download flashes the window and asks; Yes repeats, No fails the set.
    m_site.Server().AddFault({SpoilerPath("Hollow+Isles"), tsim::Fault::NotFound, -1, 0});
    MessageBoxScript boxes({IDYES, IDNO});
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false)));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(m_dlg->m_flashes, 2);
    for (const auto& box : boxes.Boxes())
    {
        EXPECT_EQ(box.text, Retry());
        EXPECT_EQ(box.flags, MB_YESNO | MB_ICONERROR);
    }
    EXPECT_EQ(Count(m_site.Targets(), SpoilerPath("Hollow+Isles")), 2);
    EXPECT_EQ(Count(m_site.Targets(), "output=compact"), 0);
    EXPECT_EQ(Status(), "Hollow Isles Text Spoiler - Failed");
    EXPECT_FALSE(GetHttpClient()->m_bCancel.load());
}

TEST_F(WorkerTest, EmptySetListEndsAtOnce)
{
    MessageBoxScript boxes;
    m_dlg->SetStatusText("before");
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), SetListFile{}, -1, true)));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK);
    EXPECT_TRUE(m_site.Targets().empty());
    EXPECT_EQ(Status(), "before - Failed");
    EXPECT_EQ(m_dlg->m_listCards.GetItemCount(), 0);
}

TEST_F(WorkerTest, UnknownCommandEndsLikeASuccess)
{
    MessageBoxScript boxes;
    m_dlg->SetStatusText("before");
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false, 40000)));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(m_site.Targets().empty());
    EXPECT_EQ(Status(), "");
}

TEST_F(WorkerTest, DownloadBytesStatuses)
{
    m_site.Serve("/missing", "", 404);
    m_site.Serve("/broken", "oops", 500);
    m_site.Serve("/file", "bytes");
    CDownloadJob job;
    job.m_pDlg = m_dlg.get();
    struct Result
    {
        int status = -1;
        bool hasBytes = false;
        QByteArray body;
    };
    auto fetch = [&](const char* path)
    {
        Result r;
        RunOnWorker(
            [&]
            {
                std::unique_ptr<QByteArray> bytes;
                r.status = DownloadBytes(QStringLiteral("http://" KESTRELON_SITE_HOST) + path, &job, bytes,
                                         QStringLiteral("files.test"));
                r.hasBytes = bytes != nullptr;
                if (bytes)
                    r.body = *bytes;
            });
        return r;
    };
    GetHttpClient()->m_bCancel.store(false);
    {
        MessageBoxScript boxes({IDNO});
        Result r = fetch("/file");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "bytes");
        r = fetch("/missing");
        EXPECT_EQ(r.status, 404);
        EXPECT_FALSE(r.hasBytes);
        EXPECT_EQ(boxes.Count(), 0u);
        r = fetch("/broken");
        EXPECT_EQ(r.status, 500);
        EXPECT_FALSE(r.hasBytes);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Unable to reach files.test. Please check your Internet connection, proxy, or firewall "
                  "settings.\n\nWould you like to try the download again?");
    }
    {
        // A request that completes after the cancel flag was set counts as cancelled.
        GetHttpClient()->m_bCancel.store(true);
        MessageBoxScript boxes;
        Result r = fetch("/file");
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.hasBytes);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Download canceled.");
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONINFORMATION);
        GetHttpClient()->m_bCancel.store(false);
    }
}

// The job keeps one page buffer from page to page, but not the room of a page far above the usual size.
TEST_F(WorkerTest, APageFarAboveTheUsualSizeDoesNotKeepItsRoom)
{
    const auto page = [](size_t textSize) {
        return "<?xml version=\"1.0\"?>\n<html><body><p>" + std::string(textSize, 'x') + "</p></body></html>";
    };
    m_site.Serve("/big", page(KEPT_PAGE_CAPACITY + 1));
    m_site.Serve("/small", page(1000));
    CDownloadJob job;
    job.m_pDlg = m_dlg.get();
    GetHttpClient()->m_bCancel.store(false);
    MessageBoxScript boxes;
    const auto fetch = [&](const char* path)
    {
        bool ok = false;
        RunOnWorker(
            [&]
            {
                CXmlDocument doc;
                ok = DownloadPage(QStringLiteral("http://" KESTRELON_SITE_HOST) + path, &job, &doc);
            });
        return ok;
    };
    ASSERT_TRUE(fetch("/small"));
    const size_t kept = job.m_pageText.capacity();
    ASSERT_TRUE(fetch("/small"));
    EXPECT_EQ(job.m_pageText.capacity(), kept); // the usual page reuses the room
    ASSERT_TRUE(fetch("/big"));
    EXPECT_GT(job.m_pageText.capacity(), KEPT_PAGE_CAPACITY);
    ASSERT_TRUE(fetch("/small"));
    EXPECT_LE(job.m_pageText.capacity(), KEPT_PAGE_CAPACITY);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
}

namespace
{
// The throw the task below ends with; set while no job runs.
void (*s_raise)() = nullptr;

// A task that puts a set's cards into the grid and then throws.
bool DownloadSetThenThrow(CDownloadJob* pJob)
{
    DownloadSet(pJob, pJob->m_setNames[0], false);
    s_raise();
    return true;
}
} // namespace

TEST_F(WorkerTest, AThrowingTaskFailsItsJobAndTheProgramGoesOn)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"),
                 SpoilerPage(Rows("5", "Ardent", "A") + Rows("6", "Corvus", "C")));
    m_site.Serve(CompactPath("Hollow+Isles"), CompactPage(""));
    struct Case
    {
        void (*raise)();
        bool cancel;
        QString status;
        QStringList boxes = {};
    };
    const Case cases[] = {
        // What a query on a page that lacks the element throws.
        {[]
         {
             const CXmlDocument doc;
             (void)static_cast<const CXmlNode*>(&doc)->GetChild("table");
         },
         false, "Hollow Isles Compact Spoiler - Failed"},
        {[] { throw std::length_error("too long"); }, false, "Hollow Isles Compact Spoiler - Failed"},
        // No memory is said, with the error icon, before the job ends.
        {[] { throw std::bad_alloc(); }, false, "Hollow Isles Compact Spoiler - Failed", {"Out of memory."}},
        {[] { throw 0; }, false, "Hollow Isles Compact Spoiler - Failed"},
        {[]
         {
             GetHttpClient()->m_bCancel.store(true);
             throw "invalid index";
         },
         true, "Hollow Isles Compact Spoiler - Canceled"},
    };
    RegisterDownloadTask(ID_DOWNLOAD_SETSYMBOLS, DownloadSetThenThrow);
    for (const Case& c : cases)
    {
        MessageBoxScript boxes;
        s_raise = c.raise;
        m_dlg->m_listCards.ClearCards();
        ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false, ID_DOWNLOAD_SETSYMBOLS)));
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(GetHttpClient()->m_bCancel.load(), c.cancel);
        EXPECT_EQ(RowTexts(), (QStringList{"5:Ardent:", "6:Corvus:"}));
        EXPECT_EQ(m_dlg->m_staticCount.text(), "2 Cards");
        EXPECT_TRUE(m_dlg->m_btnDownload.isEnabled());
        EXPECT_FALSE(m_dlg->m_btnCancel.isEnabled());
        EXPECT_FALSE(IsWorkerRunning());
        EXPECT_EQ(boxes.Texts(), c.boxes);
        for (const MessageBoxScript::Box& box : boxes.Boxes())
            EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
    }
    RegisterDownloadTask(ID_DOWNLOAD_SETSYMBOLS, nullptr);

    // The next job runs as usual.
    ASSERT_TRUE(RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false)));
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(RowTexts(), (QStringList{"5:Ardent:", "6:Corvus:"}));
}

#ifndef KESTRELON_SHADOW_MEMORY
namespace
{
// A picture download, as the images task makes one, of a body that never ends while memory is short; the
// memory comes back as the throw leaves the task.
bool DownloadEndlessPictureShortOfMemory(CDownloadJob* pJob)
{
    CShortOfMemory shortOfMemory;
    if (!shortOfMemory)
        std::_Exit(9);
    std::unique_ptr<QByteArray> bytes;
    return DownloadBytes(QStringLiteral("http://" KESTRELON_SITE_HOST "/endless"), pJob, bytes,
                         TessarilDomain()) == 200;
}

bool DownloadSmallFile(CDownloadJob* pJob)
{
    std::unique_ptr<QByteArray> bytes;
    return DownloadBytes(QStringLiteral("http://" KESTRELON_SITE_HOST "/file"), pJob, bytes,
                         TessarilDomain()) == 200 &&
           *bytes == "bytes";
}
} // namespace
#endif

using WorkerDeathTest = WorkerTest;

// A picture whose body finds no memory ends its job as a task that runs out of memory: "Out of memory."
// with the error icon and no retry prompt, " - Failed", and the next job runs. Run in a child with its
// memory short and a body limit far above what is left; the site serves it from this process.
TEST_F(WorkerDeathTest, APictureBodyWithoutMemoryFailsItsJobAsOutOfMemory)
{
#ifdef KESTRELON_SHADOW_MEMORY
    GTEST_SKIP() << "the address space cannot be capped under the sanitizers";
#else
    m_site.Server().AddFault({"/endless", tsim::Fault::EndlessBody});
    m_site.Serve("/file", "bytes");
    const auto jobs = [this]
    {
        GetHttpClient()->m_nBodyLimit = int64_t(1) << 40;
        MessageBoxScript boxes({IDNO}); // were a retry prompt to show, it would not retry
        RegisterDownloadTask(ID_DOWNLOAD_SETSYMBOLS, DownloadEndlessPictureShortOfMemory);
        m_dlg->SetStatusText("Card Image");
        if (!RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false, ID_DOWNLOAD_SETSYMBOLS)))
            std::_Exit(10);
        const std::vector<MessageBoxScript::Box> shown = boxes.Boxes();
        if (shown.size() != 1 || shown[0].text != "Out of memory." ||
            shown[0].flags != (MB_OK | MB_ICONERROR))
            std::_Exit(1);
        if (Status() != "Card Image - Failed")
            std::_Exit(2);

        RegisterDownloadTask(ID_DOWNLOAD_SETSYMBOLS, DownloadSmallFile);
        if (!RunJob(MakeJob(m_dlg.get(), TwoSets(), 0, false, ID_DOWNLOAD_SETSYMBOLS)))
            std::_Exit(11);
        std::_Exit(boxes.Count() == 1 && Status().isEmpty() ? 0 : 3);
    };
    EXPECT_EXIT(jobs(), ::testing::ExitedWithCode(0), "");
#endif
}
