// The Set Symbols and Mana Symbols tasks through the worker: every size, the exact requests, file names
// and status texts, a resumed run, empty lists, 404, empty answers and names that hold a separator.
#include "ImagesFixture.h"
#include "SimImages.h"
#include "common/MessageBoxScript.h"
#include "images/SymbolDownload.h"
#include "platform/Platform.h"

using namespace imgtest;

namespace
{
// Fixture for the Set Symbols and Mana Symbols tasks. Its helpers build a job that each test hands
// to dltest::RunJob.
class SymbolsTest : public ImagesTest
{
protected:
    // Builds a Set Symbols job. names and codes pair up by index: name i is used for file names
    // and status texts, code i is sent as set= in the request. sizes picks folders bit by bit, as
    // the tests bear out: 7 gives all three, 5 gives Small and Large, 1 gives Small only.
    CDownloadJob* SetJob(const QStringList& names, const QStringList& codes, int sizes = 7)
    {
        CDownloadJob* job = MakeJob(ID_DOWNLOAD_SETSYMBOLS, 1, 1, 0x200, 0x52);
        job->m_setNames = names;
        job->m_setCodes = codes;
        job->m_nSymbolSize = sizes;
        return job;
    }
    // Builds a Mana Symbols job. images[i] is sent as name= in the request, while names[i] names
    // the file and the status text. For example, image "snow" with name "S" is requested as
    // name=snow and saved as Large/S.gif.
    CDownloadJob* ManaJob(const QStringList& images, const QStringList& names, int sizes = 7)
    {
        CDownloadJob* job = MakeJob(ID_DOWNLOAD_MANASYMBOLS, 1, 1, 0x200, 0x52);
        job->m_symbols = images;
        job->m_symbolNames = names;
        job->m_nSymbolSize = sizes;
        return job;
    }
    // Upper end of the total progress bar. The tests expect it to equal the number of items in the
    // last job: 2 sets give 2, an empty list gives 0.
    int TotalRange() const
    {
        int lower = -1, upper = -1;
        m_view.m_progressTotal.GetRange(lower, upper);
        return upper;
    }
};

// The value sent as size= in the request, matched by index with kFolders below.
const char* const kSizes[] = {"small", "medium", "large"};
// Folder names, which double as the size word in status texts.
const char* const kFolders[] = {"Small", "Medium", "Large"};
// Each pair is the word used in file and status names, then the letter sent as rarity= in the
// request.
const char* const kRarities[][2] = {{"Common", "C"}, {"Uncommon", "U"}, {"Rare", "R"}, {"Mythic", "M"}};
} // namespace

TEST_F(SymbolsTest, SetSymbolsInEverySizeThenAResumedRun)
{
    // The second name holds a colon, which the saved file name drops (see the file name built
    // below).
    const QStringList names = {"Crown Edition 2013", "Clash Decks: Jackals vs. Crows"};
    const QStringList codes = {"C13", "JVC"};
    MessageBoxScript boxes;
    ASSERT_TRUE(dltest::RunJob(SetJob(names, codes)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(m_view.m_staticStatus.text(), "");
    // One step per set, not per file: 2 sets make 24 files but a range of 2.
    EXPECT_EQ(TotalRange(), 2);

    // Each set in all three sizes before the next; the values as they stand, in this order.
    std::vector<std::string> paths;
    QStringList texts;
    std::set<QString> files;
    // Order is set, then size, then rarity: 2 × 3 × 4 gives 24 requests, and the statuses follow
    // the same order.
    for (int i = 0; i < 2; ++i)
        for (int s = 0; s < 3; ++s)
            for (const auto& rarity : kRarities)
            {
                paths.push_back("/Handlers/Image.ashx?type=symbol&set=" + codes[i].toStdString() +
                                "&size=" + kSizes[s] + "&rarity=" + rarity[1]);
                texts << names[i] + " " + kFolders[s] + " " + rarity[0] + " Set Symbol";
                // The file is Folder/SetName_Rarity.gif; for the second set the colon is removed,
                // giving "Clash Decks Jackals vs. Crows".
                const QString file = QString(kFolders[s]) + "/" +
                                     (i == 0 ? "Crown Edition 2013" : "Clash Decks Jackals vs. Crows") + "_" +
                                     rarity[0] + ".gif";
                files.insert(file);
                // The simulated server's GIF is keyed by set code and rarity letter. The
                // SymbolEdge flag is false here and true in the mana test.
                EXPECT_EQ(ReadAll(Path(file)).toStdString(),
                          tsim::MakeSymbolGif("set:" + codes[i].toStdString() + ":" + rarity[1],
                                              tsim::SymbolEdge(kSizes[s], false)))
                    << file.toStdString();
            }
    EXPECT_EQ(Paths(), paths);
    // After the last item the status is cleared to an empty string.
    texts << "";
    EXPECT_EQ(m_view.Statuses(), texts);
    EXPECT_EQ(FilesBelow(m_root), files);

    // Every file is now on disk, so the same job must run without a single request.
    s_server->ClearRequests();
    ASSERT_TRUE(dltest::RunJob(SetJob(names, codes)));
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(m_view.m_staticStatus.text(), "");
}

TEST_F(SymbolsTest, ManaSymbolsShareTheSizeFolders)
{
    MessageBoxScript boxes;
    // Size mask 5 gives Small and Large but not Medium.
    ASSERT_TRUE(dltest::RunJob(ManaJob({"snow", "2W"}, {"S", "2W"}, 5)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Mana requests put their query fields in a different order from set symbols: size, name,
    // type.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/Handlers/Image.ashx?size=small&name=snow&type=symbol",
                                                 "/Handlers/Image.ashx?size=large&name=snow&type=symbol",
                                                 "/Handlers/Image.ashx?size=small&name=2W&type=symbol",
                                                 "/Handlers/Image.ashx?size=large&name=2W&type=symbol"}));
    EXPECT_EQ(m_view.Statuses(), (QStringList{"Small S Mana Symbol", "Large S Mana Symbol",
                                              "Small 2W Mana Symbol", "Large 2W Mana Symbol", ""}));
    // The file is named after "S", while its content comes from the image name "snow".
    EXPECT_EQ(ReadAll(Path("Large/S.gif")).toStdString(),
              tsim::MakeSymbolGif("mana:snow", tsim::SymbolEdge("large", true)));

    // Set symbols into the same folder land beside them.
    ASSERT_TRUE(dltest::RunJob(SetJob({"Crown Edition 2013"}, {"C13"}, 1)));
    // Both tasks write into the same Small folder without clashing.
    EXPECT_EQ(
        FilesBelow(m_root),
        (std::set<QString>{"Small/S.gif", "Small/2W.gif", "Large/S.gif", "Large/2W.gif",
                           "Small/Crown Edition 2013_Common.gif", "Small/Crown Edition 2013_Uncommon.gif",
                           "Small/Crown Edition 2013_Rare.gif", "Small/Crown Edition 2013_Mythic.gif"}));
}

TEST_F(SymbolsTest, EmptyListsStillMakeTheSizeFolders)
{
    MessageBoxScript boxes;
    // Masks 6 and 1 together cover all three folders, which are made even though no item is
    // fetched.
    ASSERT_TRUE(dltest::RunJob(SetJob({}, {}, 6)));
    ASSERT_TRUE(dltest::RunJob(ManaJob({}, {}, 1)));
    EXPECT_EQ(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"Large", "Medium", "Small"}));
    // The range comes from the last job, whose list was empty.
    EXPECT_EQ(TotalRange(), 0);
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SymbolsTest, FailuresEndTheTask)
{
    {
        // A set the site does not know: 404 ends the task without a message of its own.
        MessageBoxScript boxes;
        // Unknown set code ZZZ: the 404 stops at the first item, Small Common.
        ASSERT_TRUE(dltest::RunJob(SetJob({"Nowhere"}, {"ZZZ"}, 1)));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(m_view.m_staticStatus.text(), "Nowhere Small Common Set Symbol - Failed");
    }
    {
        // A name that holds a separator would write elsewhere: it cannot be saved, and nothing is fetched.
        for (const QString& name : {QString("Vault/Relics"), QString("Vault\\Relics")})
        {
            // Cleared for each name so the check below sees only this run's requests.
            s_server->ClearRequests();
            MessageBoxScript boxes;
            ASSERT_TRUE(dltest::RunJob(SetJob({name}, {"C13"}, 1)));
            // Both separators are refused; the box shows the full path that would have been
            // written.
            EXPECT_EQ(boxes.Texts(),
                      QStringList{"Unable to save file: " + Path("Small/" + name + "_Common.gif")});
            EXPECT_TRUE(s_server->Requests().empty());
            EXPECT_TRUE(m_view.m_staticStatus.text().endsWith(" - Failed"));
        }
        MessageBoxScript boxes;
        // A mana name holding "../" is refused the same way; the check after this block confirms
        // nothing landed one level up as W.gif.
        ASSERT_TRUE(dltest::RunJob(ManaJob({"W"}, {"../W"}, 1)));
        EXPECT_EQ(boxes.Texts(), QStringList{"Unable to save file: " + Path("Small/../W.gif")});
        EXPECT_EQ(m_view.m_staticStatus.text(), "Small ../W Mana Symbol - Failed");
    }
    // None of the failed runs left a file behind.
    EXPECT_EQ(FilesBelow(m_root), std::set<QString>{});
    EXPECT_FALSE(QFile::exists(Path("W.gif")));
    {
        // A size folder that cannot be made.
        QDir(m_root).rmdir("Small");
        // A plain file where the Small folder belongs makes folder creation fail.
        WriteAll(Path("Small"), "x");
        // Cleared first, so " - Failed" with no item name shows the task failed before any item
        // began.
        m_view.SetStatusText("");
        MessageBoxScript boxes;
        ASSERT_TRUE(dltest::RunJob(ManaJob({"W"}, {"W"}, 1)));
        EXPECT_EQ(boxes.Texts(), QStringList{"File exists and is not a folder: " + Path("Small")});
        EXPECT_EQ(m_view.m_staticStatus.text(), " - Failed");
    }
}

TEST_F(SymbolsTest, AnEmptyAnswerWritesNoFileAndIsAskedForAgain)
{
    // The server answers W with 200 and an empty body.
    s_server->SetBody("name=W&", "", 200, "image/gif");
    MessageBoxScript boxes;
    ASSERT_TRUE(dltest::RunJob(ManaJob({"W", "U"}, {"W", "U"}, 1)));
    EXPECT_EQ(m_view.m_staticStatus.text(), "");
    // The empty answer writes nothing, yet it is not reported as a failure.
    EXPECT_EQ(FilesBelow(m_root), std::set<QString>{"Small/U.gif"});
    s_server->ClearBodies();
    s_server->ClearRequests();
    // Second run: only W is asked for again, because U is already on disk.
    ASSERT_TRUE(dltest::RunJob(ManaJob({"W", "U"}, {"W", "U"}, 1)));
    EXPECT_EQ(Paths(), std::vector<std::string>{"/Handlers/Image.ashx?size=small&name=W&type=symbol"});
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"Small/U.gif", "Small/W.gif"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SymbolsTest, CancelIsSeenBetweenItemsThatNeedNoRequest)
{
    MessageBoxScript boxes;
    // This first run puts all three files on disk.
    ASSERT_TRUE(dltest::RunJob(ManaJob({"W", "U", "B"}, {"W", "U", "B"}, 1)));
    // Everything is on disk now; the user cancels as the second item starts.
    m_view.m_onTotalProgress = [](int pos, int range)
    {
        // Position 1 with a negative range marks the move to the second item without a new range.
        if (pos == 1 && range < 0)
            GetHttpClient()->m_bCancel.store(true);
    };
    s_server->ClearRequests();
    ASSERT_TRUE(dltest::RunJob(ManaJob({"W", "U", "B"}, {"W", "U", "B"}, 1)));
    m_view.m_onTotalProgress = nullptr;
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_TRUE(m_view.m_staticStatus.text().endsWith(" - Canceled"))
        << m_view.m_staticStatus.text().toStdString();
    // After the cancel the total bar is back at 0.
    EXPECT_EQ(m_view.m_progressTotal.GetPos(), 0);
    // The cancel shows exactly one box.
    EXPECT_EQ(boxes.Texts(), QStringList{"Download canceled."});
}

TEST_F(SymbolsTest, AServerErrorAsksToTryAgain)
{
    // The request for U fails with a server error, then succeeds when asked again, as the count of
    // 2 requests and the empty status show.
    s_server->AddFault({"name=U&", tsim::Fault::ServerError, 1});
    {
        // Yes: the same request again, which now succeeds.
        MessageBoxScript boxes({IDYES});
        ASSERT_TRUE(dltest::RunJob(ManaJob({"U"}, {"U"}, 1)));
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(Requested("name=U&"), 2);
        EXPECT_EQ(m_view.m_staticStatus.text(), "");
    }
    // With no count given, every request for B fails here.
    s_server->AddFault({"name=B&", tsim::Fault::ServerError});
    MessageBoxScript boxes({IDNO});
    ASSERT_TRUE(dltest::RunJob(ManaJob({"B"}, {"B"}, 1)));
    // The retry question is a yes/no box with an error icon; answering No ends the task.
    EXPECT_EQ(boxes.Boxes().at(0).flags, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(m_view.m_staticStatus.text(), "Small B Mana Symbol - Failed");
    EXPECT_FALSE(QFile::exists(Path("Small/B.gif")));
}
