// The Card Images task through the worker: a downloaded set in every folder and naming preset, the
// prompts and the skip, the thumbnails, the folder levels that must stay inside the chosen folder, and cancel
// during a resumed run.
#include "ImagesFixture.h"
#include "cards/CardInfo.h"
#include "common/MessageBoxScript.h"
#include "images/CardImage.h"
#include "platform/Platform.h"

using namespace imgtest;

namespace
{
// Builds a grid row with only id, name, set, language and a fixed type filled in. The id is stored
// as its decimal text, so 42 becomes "42", the same form HasThumbnail looks thumbnails up by.
CCardInfo Card(int id, const QString& name, const QString& set, const QString& lang = "English")
{
    CCardInfo card;
    card.m_fields[FIELD_ID] = QString::number(id);
    card.m_fields[FIELD_NAME] = name;
    card.m_fields[FIELD_SET] = set;
    card.m_fields[FIELD_LANG] = lang;
    card.m_fields[FIELD_TYPE] = "Creature";
    return card;
}

// Returns the id of the first translation whose language field is 3, or 0 when the card has none;
// callers assert the result is not 0 before using it.
int FrenchId(const tsim::SimCard& card)
{
    for (const tsim::SimTranslation& t : card.translations)
        if (t.language == 3)
            return t.id;
    return 0;
}

// Removes the characters file names may not hold, as the tree's names must come out.
QString Clean(QString name)
{
    // Each listed character is removed wherever it occurs and nothing is put in its place, so
    // "A:B?" becomes "AB" in the expected paths.
    for (QChar c : QStringLiteral("\\/:*?\"<>|\r\n"))
        name.remove(c);
    return name;
}

// Helpers over ImagesTest: RunImages builds and runs one image job, Grid exposes the view's card
// list and HasThumbnail asks the view for an id's thumbnail.
class CardImagesTest : public ImagesTest
{
protected:
    // The arguments go to MakeJob in this order, and an empty folder is passed on as it is. Tests
    // assert the result true even for runs ended from a Cancel prompt, so true does not mean every
    // image arrived.
    bool RunImages(int source, int format, int subfolder, int filename, const QString& folder = QString())
    {
        return dltest::RunJob(MakeJob(ID_DOWNLOAD_IMAGES, source, format, subfolder, filename, folder));
    }
    CCardList& Grid() { return m_view.m_listCards; }
    bool HasThumbnail(int id) const { return !m_view.GetThumbnail(QString::number(id)).isNull(); }

    // Bound when the fixture is built to the simulator's WA1 set; most tests take their card ids
    // and picture kinds from its slots.
    const tsim::SimSet& m_wa1 = SimSetByCode("WA1");
};
} // namespace

TEST_F(CardImagesTest, ADownloadedSetInEveryPreset)
{
    // The set with a colon in its name and an alternate name.
    const SetListFile sets = ReadSetListFile();
    // indexOf gives -1 when the code is absent, and the next assertion fails before -1 could
    // become the job's m_nSet.
    const int index = int(sets.codes.indexOf("JVC"));
    ASSERT_GE(index, 0);
    const tsim::SimSet& sim = SimSetByCode("JVC");
    {
        // Scoped so this box script ends before the image runs begin; loading the set must show no
        // box at all.
        MessageBoxScript boxes;
        CDownloadJob* job = MakeJob(ID_DOWNLOAD_DATABASE, 1, 0, 0, 0);
        job->m_nSet = index;
        ASSERT_TRUE(dltest::RunJob(job));
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    }
    // The default site gives every card of the set its picture: the whole set completes.
    const int rows = Grid().GetItemCount();
    // The grid must hold more than 30 rows from the loaded set before any preset is tried.
    ASSERT_GT(rows, 30);

    // Each preset pairs job settings with a lambda that predicts one card's file path below the
    // chosen folder; the test compares the whole predicted set against the disk.
    struct Preset
    {
        const char* name;
        int format, subfolder, filename;
        // The path of a card's file below the chosen folder.
        std::function<QString(const CCardInfo&)> path;
    };
    const QString set = QString::fromStdString(sim.name);
    // Empty text for a card without alternate art, else the value wrapped in open and close; a
    // value "2" with " [" and "]" gives " [2]".
    auto alt = [](const CCardInfo& c, const QString& open, const QString& close)
    { return c.m_fields[FIELD_ALTART].isEmpty() ? QString() : open + c.m_fields[FIELD_ALTART] + close; };
    // " // " in a split name becomes the split text before cleaning: "Fire // Ice" gives
    // "Fire_Ice" with "_" and "FireIce" with "".
    auto name = [](const CCardInfo& c, const QString& split)
    { return Clean(QString(c.m_fields[FIELD_NAME]).replace(" // ", split)); };
    const std::vector<Preset> presets = {
        {"Program Defaults", 1, 0x200, 0x52,
         [&](const CCardInfo& c)
         { return "Originals/" + Clean(set) + "/" + name(c, "") + alt(c, "", "") + ".jpg"; }},
        {"Deck Workstation", 2, 0x1, 0x51,
         [&](const CCardInfo& c) { return "JVC/" + name(c, "") + alt(c, "", "") + ".full.jpg"; }},
        {"Collector Album", 2, 0x133, 0x16A,
         [&](const CCardInfo& c) {
             return "Special Sets/Clash Decks - Jackals vs. Crows/ENG/" + name(c, "_") + alt(c, " [", "]") +
                    ".jpg";
         }},
        {"Wyvern Engine", 2, 0x1, 0x40,
         [&](const CCardInfo& c) { return "JVC/" + c.m_fields[FIELD_ID] + ".jpg"; }},
    };
    // Set when any row has alternate art or a split name; asserted after the loop so the presets
    // are known to have met both cases.
    bool sawAltArt = false, sawSplit = false;
    for (const Preset& preset : presets)
    {
        SCOPED_TRACE(preset.name);
        // Each preset writes into its own folder named after it, so no preset's files can satisfy
        // another's expectation; the final rerun reuses the first one.
        const QString folder = Path(preset.name);
        QDir().mkpath(folder);
        // Cleared per preset, so the count two lines below holds only this run's requests.
        s_server->ClearRequests();
        MessageBoxScript boxes;
        ASSERT_TRUE(RunImages(1, preset.format, preset.subfolder, preset.filename, folder));
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
        EXPECT_EQ(m_view.m_staticStatus.text(), "");
        // One image request per row: no card fetched twice and none left out.
        EXPECT_EQ(Requested("/Handlers/Image.ashx?multiverseid="), rows);

        // A std::set, so order does not matter and two rows predicting the same path count once,
        // as a single file on disk would.
        std::set<QString> expected;
        for (int row = 0; row < rows; ++row)
        {
            const CCardInfo& card = *Grid().GetCard(row);
            expected.insert(preset.path(card));
            sawAltArt |= !card.m_fields[FIELD_ALTART].isEmpty();
            sawSplit |= card.m_fields[FIELD_NAME].contains(" // ");
        }
        // Equality catches both missing files and stray ones anywhere below the folder.
        EXPECT_EQ(FilesBelow(folder), expected);
    }
    EXPECT_TRUE(sawAltArt);
    EXPECT_TRUE(sawSplit);
    // Checked once after all presets; every row of the set must have a thumbnail.
    for (int row = 0; row < rows; ++row)
        EXPECT_TRUE(HasThumbnail(Grid().GetCard(row)->m_fields[FIELD_ID].toInt())) << row;
    int lower = -1, upper = -1;
    m_view.m_progressTotal.GetRange(lower, upper);
    // The overall progress range ends at the row count, one step per card.
    EXPECT_EQ(upper, rows);

    // Run again over the finished tree: nothing is downloaded, and it succeeds.
    s_server->ClearRequests();
    MessageBoxScript boxes;
    // Same settings and folder as the first preset; an empty request log shows finished files are
    // found and not fetched again.
    ASSERT_TRUE(RunImages(1, 1, 0x200, 0x52, Path("Program Defaults")));
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(m_view.m_staticStatus.text(), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImagesTest, ThePlaceholderPromptAndItsThreeAnswers)
{
    const QString set = QString::fromStdString(m_wa1.name);
    // The French printing of the kSomeLanguages card is the one expected to raise the back-of-card
    // prompt.
    const int placeholder = FrenchId(m_wa1.cards[tsim::slot::kSomeLanguages]);
    int sameSet = 0;
    // Takes the first card from kFirstNotation on that has a language-3 translation; the loop
    // stops once sameSet is nonzero.
    for (size_t i = tsim::slot::kFirstNotation; !sameSet && i < m_wa1.cards.size(); ++i)
        sameSet = FrenchId(m_wa1.cards[i]);
    const int english = m_wa1.cards[tsim::slot::kFirstNotation + 1].id;
    ASSERT_NE(placeholder, 0);
    ASSERT_NE(sameSet, 0);
    // "<set>: Back" is how the prompt and the canceled status name the placeholder row.
    const QString label = set + ": Back";
    const QString prompt =
        "A card image was downloaded successfully for " + label +
        "\nbut it appears to be the 'back of a card' image, which means there is not an image "
        "available for this card in this language.\n\nWould you like to skip the rest of this "
        "set and continue downloading images with next set?\nPick Cancel to cancel all "
        "remaining downloads.";
    struct Case
    {
        int answer;
        bool sameSetFetched, englishFetched;
        QString status;
    };
    // Yes skips the rest of the set in that language but the English row still downloads; No goes
    // on with the set; Cancel stops everything, sets the status and leaves the client's cancel
    // flag set.
    for (const Case& c : {Case{IDYES, false, true, ""}, Case{IDNO, true, true, ""},
                          Case{IDCANCEL, false, false, label + " Image - Canceled"}})
    {
        SCOPED_TRACE(c.answer);
        // The rows, request log and folder are rebuilt for each answer so no case sees another's
        // files or requests.
        Grid().ClearCards();
        Grid().AddCard(Card(placeholder, "Back", set, "French"));
        Grid().AddCard(Card(sameSet, "Other", set, "French"));
        // Same set, another language: new folders, and the skip ends.
        Grid().AddCard(Card(english, "Third", set));
        const QString folder = Path(QString::number(c.answer));
        QDir().mkpath(folder);
        s_server->ClearRequests();
        // The script answers the first box with this case's answer; exactly one box must appear.
        MessageBoxScript boxes({c.answer});
        ASSERT_TRUE(RunImages(1, 1, 0x12, 0x52, folder));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, prompt);
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        // The trailing "&" keeps an id from matching a longer id that starts with the same digits,
        // such as 12 inside 123.
        EXPECT_EQ(Requested("multiverseid=" + std::to_string(sameSet) + "&"), c.sameSetFetched ? 1 : 0);
        EXPECT_EQ(Requested("multiverseid=" + std::to_string(english) + "&"), c.englishFetched ? 1 : 0);
        EXPECT_EQ(m_view.m_staticStatus.text(), c.status);
        EXPECT_EQ(GetHttpClient()->m_bCancel.load(), c.answer == IDCANCEL);
        // In every case the placeholder image gets no thumbnail and no file.
        EXPECT_FALSE(HasThumbnail(placeholder));
        EXPECT_EQ(HasThumbnail(english), c.englishFetched);
        EXPECT_FALSE(QFile::exists(folder + "/French/Back.jpg"));
        EXPECT_EQ(QFile::exists(folder + "/English/Third.jpg"), c.englishFetched);
        // After Yes the skipped card is passed over without even a status line.
        if (c.answer == IDYES)
        {
            EXPECT_FALSE(m_view.Statuses().contains(set + ": Other Image"));
        }
    }
}

TEST_F(CardImagesTest, ACardTheAlternateServerLacks)
{
    // Keeps the last card of the set marked as absent from the image server.
    const tsim::SimCard* missing = nullptr;
    for (const tsim::SimCard& c : m_wa1.cards)
        if (!c.onImageServer)
            missing = &c;
    ASSERT_NE(missing, nullptr);
    const QString set = QString::fromStdString(m_wa1.name);
    Grid().AddCard(Card(missing->id, QString::fromStdString(missing->name), set));
    // Answering No with a single row lets the run end normally, leaving the status empty.
    MessageBoxScript boxes({IDNO});
    ASSERT_TRUE(RunImages(2, 2, 0x2, 0x10));
    EXPECT_EQ(boxes.Texts(),
              QStringList{"The card image for " + set + ": " + QString::fromStdString(missing->name) +
                          " does not exist on the server.\n\nWould you like to skip the rest of "
                          "this set and continue downloading images with next set?\nPick Cancel "
                          "to cancel all remaining downloads."});
    EXPECT_EQ(m_view.m_staticStatus.text(), "");
}

TEST_F(CardImagesTest, CancelIsSeenWhileAResumedRunReadsFinishedFiles)
{
    const QString set = QString::fromStdString(m_wa1.name);
    std::vector<int> ids;
    // Gathers the first five cards from kFirstNotation whose simulated picture is a JPEG.
    for (size_t i = tsim::slot::kFirstNotation; ids.size() < 5; ++i)
        if (m_wa1.cards[i].tessarilPicture == tsim::SimCard::Picture::Jpeg)
            ids.push_back(m_wa1.cards[i].id);
    for (int id : ids)
        Grid().AddCard(Card(id, "C" + QString::number(id), set));
    {
        MessageBoxScript boxes;
        // The first run downloads those five, so the second run finds their files already
        // finished.
        ASSERT_TRUE(RunImages(1, 1, 0x2, 0x52));
        ASSERT_EQ(boxes.Count(), 0u);
    }
    // The placeholder card first: its prompt stands for the user pressing Cancel while the rows are read.
    Grid().ClearCards();
    // The placeholder row goes first so its prompt comes before any finished row is read.
    Grid().AddCard(Card(FrenchId(m_wa1.cards[tsim::slot::kSomeLanguages]), "Back", set));
    for (int id : ids)
        Grid().AddCard(Card(id, "C" + QString::number(id), set));
    QStringList shown;
    // Replaces the box script: records each text, sets the shared client's cancel flag and answers
    // No, so the run carries on into the rows and must notice the flag there.
    platform::SetMessageBoxHook(
        [&](const QString& text, unsigned)
        {
            shown << text;
            GetHttpClient()->m_bCancel.store(true);
            return IDNO;
        });
    s_server->ClearRequests();
    ASSERT_TRUE(RunImages(1, 1, 0x2, 0x52));
    // The hook captures this test's locals by reference, so it is replaced as soon as the run
    // returns.
    platform::SetMessageBoxHook({});
    // The prompt, then the cancel said at the next row.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], "Download canceled.");
    // Only the placeholder is requested; the finished rows need no fetch.
    EXPECT_EQ(s_server->Requests().size(), 1u);
    EXPECT_TRUE(m_view.m_staticStatus.text().endsWith(" - Canceled"))
        << m_view.m_staticStatus.text().toStdString();
    // Cancel is seen before any finished row is read, so none of them gets a thumbnail.
    for (int id : ids)
        EXPECT_FALSE(HasThumbnail(id));
}

TEST_F(CardImagesTest, FolderLevelsThatWouldLeaveTheChosenFolder)
{
    const tsim::SimCard& a = m_wa1.cards[tsim::slot::kFirstNotation];
    const tsim::SimCard& b = m_wa1.cards[tsim::slot::kFirstNotation + 1];
    const tsim::SimCard& c = m_wa1.cards[tsim::slot::kFirstNotation + 2];
    // From an opened file: a set named "..", a set "a/b", and a first row with neither set nor language.
    Grid().AddCard(Card(c.id, "Nowhere", "", ""));
    Grid().AddCard(Card(a.id, "Up", ".."));
    Grid().AddCard(Card(b.id, "Slash", "a/b"));
    const QString inner = Path("chosen");
    QDir().mkpath(inner);
    // Built directly, not through RunImages, so a set-list line can be appended before the run.
    CDownloadJob* job = MakeJob(ID_DOWNLOAD_IMAGES, 1, 1, 0x110, 0x51, inner);
    // A set-list line whose category is dots and spaces only.
    job->m_setCategories << ". .";
    job->m_setCodes << "UP";
    job->m_setNames << "..";
    job->m_setAltCodes << "UP";
    job->m_setAltNames << "..";
    MessageBoxScript boxes;
    ASSERT_TRUE(dltest::RunJob(job));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Checked below m_root rather than the chosen folder, so any file written outside it would
    // show: ".." and the empty set add no level and "a/b" becomes "ab".
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"chosen/English/Nowhere.jpg", "chosen/English/Up.jpg",
                                                     "chosen/ab/English/Slash.jpg"}));
}

TEST_F(CardImagesTest, ANulInANameOrSetCutsNoPath)
{
    // From a UTF-16 file: cut at the NUL, the files would lose their extension or take another card's name.
    int id = 0;
    // The first JPEG card from kFirstNotation; the loop ends once id is nonzero.
    for (size_t i = tsim::slot::kFirstNotation; !id; ++i)
        if (m_wa1.cards[i].tessarilPicture == tsim::SimCard::Picture::Jpeg)
            id = m_wa1.cards[i].id;
    const QChar nul(u'\0');
    Grid().AddCard(Card(id, QString("Nul") + nul + "Name", QString("Se") + nul + "t"));
    MessageBoxScript boxes;
    ASSERT_TRUE(RunImages(1, 7, 0x210, 0x51));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // The NUL is dropped, not cut at, in both the name and the set, under each of the three roots.
    EXPECT_EQ(FilesBelow(m_root),
              (std::set<QString>{"Originals/Set/English/NulName.jpg", "Fulls/Set/English/NulName.full.jpg",
                                 "Crops/Set/English/NulName.jpg"}));
    EXPECT_TRUE(HasThumbnail(id));
}

TEST_F(CardImagesTest, RootsAndFolderFailures)
{
    {
        // An empty grid still gets the roots of the selected formats.
        MessageBoxScript boxes;
        // Even with no rows the selected formats' roots are created, and progress stays at 0 of 0.
        ASSERT_TRUE(RunImages(1, 5, 0x200, 0x52));
        EXPECT_EQ(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  (QStringList{"Crops", "Originals"}));
        int lower = -1, upper = -1;
        m_view.m_progressTotal.GetRange(lower, upper);
        EXPECT_EQ(upper, 0);
        EXPECT_EQ(m_view.m_progressTotal.GetPos(), 0);
    }
    const tsim::SimCard* a = nullptr;
    // The first card the image server has and that has fewer than two printings.
    for (size_t i = tsim::slot::kFirstNotation; !a; ++i)
        if (m_wa1.cards[i].onImageServer && m_wa1.cards[i].printings.size() < 2)
            a = &m_wa1.cards[i];
    const QString set = QString::fromStdString(m_wa1.name);
    const QString name = QString::fromStdString(a->name);
    Grid().AddCard(Card(a->id, name, set));
    {
        // The alternate server writes no Original: its folder stays empty.
        QDir(m_root).mkdir("alt");
        MessageBoxScript boxes;
        ASSERT_TRUE(RunImages(2, 3, 0x200, 0x10, Path("alt")));
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
        // The Originals set folder is made yet stays empty, while Fulls holds the file named by
        // the card's id.
        EXPECT_TRUE(QDir(Path("alt/Originals/" + set)).isEmpty());
        EXPECT_TRUE(QFile::exists(Path("alt/Fulls/" + set + "/" + QString::number(a->id) + ".full.jpg")));
    }
    {
        // A file where the set folder should be.
        QDir().mkpath(Path("blocked/Originals"));
        // A plain file where the set folder belongs makes the run show the path in a box and end
        // with " - Failed", though RunImages still returns true.
        WriteAll(Path("blocked/Originals/" + set), "x");
        // Cleared first so the " - Failed" checked below comes from this run alone.
        m_view.SetStatusText("");
        MessageBoxScript boxes;
        ASSERT_TRUE(RunImages(1, 1, 0x200, 0x52, Path("blocked")));
        EXPECT_EQ(boxes.Texts(),
                  QStringList{"File exists and is not a folder: " + Path("blocked/Originals/" + set)});
        EXPECT_EQ(m_view.m_staticStatus.text(), " - Failed");
    }
}

TEST_F(CardImagesTest, SetFoldersByTheSetList)
{
    // Any card id the site has a picture of will do: the folders are what is looked at.
    int id = 0;
    for (size_t i = tsim::slot::kFirstNotation; !id; ++i)
        if (m_wa1.cards[i].tessarilPicture == tsim::SimCard::Picture::Jpeg)
            id = m_wa1.cards[i].id;
    struct Case
    {
        QString set;
        int subfolder;
        QString folder;
    };
    // Each case gives a set and setting and the one folder expected; the file name setting is the
    // same in every case, so each file is "Pick.jpg".
    const std::vector<Case> cases = {
        {"Marrow", 0x100, "Expansions/Marrow"},
        {"Marrow", 0x101, "Expansions/MW"},                  // the alternate code
        {"Vault Relics: Titans", 0x101, "Special Sets/VRT"}, // no alternate code: the code
        {"Vault Relics: Titans", 0x103, "Special Sets/Vault Relics - Titans"},
        {"Vault Relics: Titans", 0x100, "Special Sets/Vault Relics Titans"},
        {"Marrow", 0x102, "Expansions"},
        {"Not Listed", 0x101, "Not Listed"}, // no line: no category, its own name
        {"Not Listed", 0x103, "Not Listed"},
        {"Marrow", 0x030, "Marrow/ENG"},
        {"Marrow", 0x020, "Marrow/en"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder.toStdString());
        Grid().ClearCards();
        Grid().AddCard(Card(id, "Pick", c.set));
        // The setting's decimal text plus the set name gives each case its own folder, such as
        // "257Marrow" for 0x101 with "Marrow".
        const QString folder = Path(QString::number(c.subfolder) + c.set);
        QDir().mkpath(folder);
        MessageBoxScript boxes;
        ASSERT_TRUE(RunImages(1, 1, c.subfolder, 0x51, folder));
        EXPECT_EQ(boxes.Count(), 0u);
        // Exactly one file must exist, at the expected folder below the chosen one.
        EXPECT_EQ(FilesBelow(folder), std::set<QString>{c.folder + "/Pick.jpg"});
    }
}
