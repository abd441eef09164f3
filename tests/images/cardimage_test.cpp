// One card's renditions against the simulator: the plan by what is on disk, both sources, the crop
// table, the placeholder, every failure and its message, and writes that are cut short.
#include "ImagesFixture.h"
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "cards/CardInfo.h"
#include "common/MessageBoxScript.h"
#include "files/ReplacingFile.h"
#include "images/CardImage.h"
#include "images/CardImages.h"
#include "images/ImageFile.h"
#include "images/ImagePaths.h"
#include "platform/Platform.h"
#include "util/Md5.h"
#include "util/StringUtils.h"

#include <csignal>
#include <optional>
#include <ostream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace imgtest;

// A failing test names the step.
static void PrintTo(CardStep step, std::ostream* os)
{
    // The table is indexed by the step's integer value, so its order has to follow CardStep's. The
    // uncancelled runs below report Decode, Original, Full and Crop in that order.
    static const char* const kNames[] = {"Decode", "Original", "Full", "Crop"};
    *os << kNames[int(step)];
}

namespace
{
// Only the fields the image code reads are filled. Type and language default to an ordinary
// English creature, so only the plane, scheme and placeholder tests pass their own.
CCardInfo MakeCard(const QString& id, const QString& name, const QString& set,
                   const QString& type = "Creature", const QString& lang = "English")
{
    CCardInfo card;
    card.m_fields[FIELD_ID] = id;
    card.m_fields[FIELD_NAME] = name;
    card.m_fields[FIELD_SET] = set;
    card.m_fields[FIELD_TYPE] = type;
    card.m_fields[FIELD_LANG] = lang;
    return card;
}

// A plain English card of a set: one printing, a picture on both servers.
const tsim::SimCard& PlainCard(const tsim::SimSet& set, int skip = 0)
{
    // Slots before kFirstNotation are never chosen. A card counts only if it is a normal card with
    // fewer than two printings, present on the image server, neither plane nor scheme, and served
    // as a JPEG by the site. The post-decrement of skip runs only once every earlier condition
    // holds, because && stops at the first false one. So skip counts the matching cards passed
    // over: with skip 1, the first match compares 1 with 0 and leaves skip at 0, and the second
    // match is returned.
    for (size_t i = tsim::slot::kFirstNotation; i < set.cards.size(); ++i)
    {
        const tsim::SimCard& c = set.cards[i];
        if (c.kind == tsim::CardKind::Normal && c.printings.size() < 2 && c.onImageServer &&
            !c.planeOrScheme && c.tessarilPicture == tsim::SimCard::Picture::Jpeg && skip-- == 0)
            return c;
    }
    // With no match, the set's last card is returned without being checked against the conditions
    // above.
    return set.cards.back();
}

CCardInfo FromSim(const tsim::SimSet& set, const tsim::SimCard& c)
{
    // The id becomes decimal text and the set is named by its full name, not its code, which is
    // the form the status text and messages show.
    return MakeCard(QString::number(c.id), QString::fromStdString(c.name), QString::fromStdString(set.name));
}

// The picture with another size in its head; the scan data stays that of the small picture.
std::string WithDeclaredSize(std::string jpeg, int width, int height)
{
    // This looks for the first baseline start-of-frame marker. After its two marker bytes come a
    // two-byte length, one precision byte, then height and width as big-endian 16-bit numbers, at
    // offsets 5 to 8 from the marker. A picture without this marker, or one too short to hold all
    // nine bytes, gives an empty string, which the caller asserts against.
    const size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos || sof + 9 > jpeg.size())
        return {};
    // Example: a height of 50000 is 0xC350, so byte 5 becomes 0xC3 and byte 6 becomes 0x50. Only
    // the header changes, so a decoder that trusts it would size its buffers for a picture far
    // bigger than the scan data.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// A progressive card picture of the size holding scans scans in all, each a legal one.
std::string WithScans(int width, int height, int scans)
{
    // The simulator's encoder builds the picture. Each scan is well formed, so only their number
    // can make a decode refuse it.
    return tsim::EncodeJpeg({.width = width, .height = height, .scans = scans});
}

// ru_maxrss is the peak resident size of the whole process, in kilobytes on Linux. It never falls,
// so a difference taken across a call shows how far that call raised the peak.
long PeakResidentKb()
{
    struct rusage usage
    {
    };
    // The struct is zeroed first, so a failing call gives 0 rather than garbage.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Adds to ImagesTest three output folders, one per rendition. Run points the Original, Full and
// Crop paths into them.
class CardImageTest : public ImagesTest
{
protected:
    void SetUp() override
    {
        ImagesTest::SetUp();
        // The folders are made in the fixture's fresh temporary root, so mkdir cannot find them
        // already there.
        for (const char* folder : {"o", "f", "c"})
            QDir(m_root).mkdir(folder);
    }

    // The crop is kept only as its size. A run that hands back no bitmap leaves a default QSize,
    // whose isValid() is false, and several tests check exactly that.
    struct Outcome
    {
        int result;
        QSize crop;
    };
    // Calls the card's whole download with the Original, Full and Crop folders and a file base,
    // "card" unless told otherwise. The expected names below, such as "o/card.jpg",
    // "f/card.full.jpg" and "c/card.jpg", come from that base.
    Outcome Run(CDownloadJob* job, const CCardInfo& card, const QString& base = "card")
    {
        CBitmap crop;
        const int result =
            DownloadCardImage(job, card, GetCardLabel(card), Path("o/"), Path("f/"), Path("c/"), base, crop);
        Outcome out{result, {}};
        // The returned bitmap is measured with FreeImage, so the caller never has to free it.
        if (crop)
            out.crop = QSize(int(FreeImage_GetWidth(crop.get())), int(FreeImage_GetHeight(crop.get())));
        return out;
    }
    // source 1 is the Tessaril site and 2 the alternate server, as the request hosts below show.
    // format is a bit mask, and the files each case expects show 1 asking for Originals, 2 for
    // Fulls and 4 for Crops. The default filename bits give Fulls a ".full" suffix. Subfolder 0
    // writes straight into the paths Run passes.
    std::unique_ptr<CDownloadJob> Job(int source, int format, int filename = 0x10)
    {
        return std::unique_ptr<CDownloadJob>(MakeJob(ID_DOWNLOAD_IMAGES, source, format, 0, filename));
    }

    // Most cases take their cards from this one simulated set.
    const tsim::SimSet& m_set = SimSetByCode("WA1");
};
} // namespace

TEST_F(CardImageTest, PlaceholderDigestIsThatOfTheSimulatorsCardBack)
{
    QString hex;
    // Each of the 16 digest bytes becomes two lowercase hex digits, giving 32 characters to
    // compare with the simulator's text form and with the constant.
    for (unsigned char b : g_PlaceholderDigest)
        hex += QString::asprintf("%02x", b);
    EXPECT_EQ(hex.toStdString(), tsim::Server::PlaceholderMd5Hex());
    EXPECT_EQ(hex.toStdString(), KESTRELON_PLACEHOLDER_MD5);
    const std::string back = tsim::Server::PlaceholderImage();
    unsigned char digest[16];
    // This checks the bytes themselves as well as the text: the digest of the card back the
    // simulator serves must equal the one the code compares against.
    MD5Digest(back.data(), uint32_t(back.size()), digest);
    EXPECT_EQ(0, memcmp(digest, g_PlaceholderDigest, 16));
}

TEST_F(CardImageTest, TessarilRenditionsThenACallThatDownloadsNothing)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    const CCardInfo card = FromSim(m_set, sim);
    // Formats 7 ask for all three renditions from the site.
    auto job = Job(1, 7);
    MessageBoxScript boxes;

    Outcome out = Run(job.get(), card);
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    // The Full is 211 x 298, and the crop-table row for that size is {14, 32, 197, 165}, giving
    // 197 - 14 by 165 - 32, that is 183 x 133.
    EXPECT_EQ(out.crop, QSize(183, 133));
    // Exactly one request: the card picture from the site, by multiverse id.
    EXPECT_EQ(Paths(), std::vector<std::string>{
                           "/Handlers/Image.ashx?multiverseid=" + std::to_string(sim.id) + "&type=card"});
    EXPECT_EQ(s_server->Requests().front().host, tsim::Server::SiteHost());
    EXPECT_EQ(m_view.GetStatusText(), card.m_fields[FIELD_SET] + ": " + card.m_fields[FIELD_NAME] + " Image");
    // The Original is kept byte for byte as the site served it. The Full is cut by 12 pixels in
    // each direction, so 223 x 310 becomes 211 x 298.
    EXPECT_EQ(ReadAll(Path("o/card.jpg")).toStdString(), tsim::MakeCardJpeg(sim.id, 223, 310));
    EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(211, 298));
    EXPECT_EQ(JpegSize(Path("c/card.jpg")), QSize(183, 133));
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"o/card.jpg", "f/card.full.jpg", "c/card.jpg"}));

    // Everything there: nothing is fetched or written, and the Original still gives the Crop.
    const QByteArray full = ReadAll(Path("f/card.full.jpg"));
    // With the request log emptied, any fetch in the second run would show.
    s_server->ClearRequests();
    out = Run(job.get(), card);
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    // The Crop still comes back as a bitmap even though its file was left alone, because it is
    // rebuilt from the Original on disk.
    EXPECT_EQ(out.crop, QSize(183, 133));
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(ReadAll(Path("f/card.full.jpg")), full);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, ThePlanFollowsWhatIsOnDisk)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    const CCardInfo card = FromSim(m_set, sim);
    // Pictures of another size stand for renditions already there, so a rewrite would show.
    const QByteArray original = QByteArray::fromStdString(tsim::MakeCardJpeg(sim.id, 223, 310));
    // 100 x 50 matches none of the sizes the code produces, so a Full or Crop left at that size
    // proves it was not rewritten.
    const QByteArray other = QByteArray::fromStdString(tsim::MakeCardJpeg(1, 100, 50));
    MessageBoxScript boxes;
    // present is a three-bit mask: 1 puts an Original on disk, 2 a Full and 4 a Crop. The eight
    // values cover every combination.
    for (int present = 0; present < 8; ++present)
    {
        SCOPED_TRACE(present);
        for (const char* f : {"o/card.jpg", "f/card.full.jpg", "c/card.jpg"})
            QFile::remove(Path(f));
        if (present & 1)
            WriteAll(Path("o/card.jpg"), original);
        if (present & 2)
            WriteAll(Path("f/card.full.jpg"), other);
        if (present & 4)
            WriteAll(Path("c/card.jpg"), other);
        s_server->ClearRequests();
        auto job = Job(1, 7);
        const Outcome out = Run(job.get(), card);
        EXPECT_EQ(out.result, CARDIMAGE_DONE);
        // The Original is wanted too, so only its absence causes the single request. A Full and
        // Crop already on disk never cause a fetch.
        EXPECT_EQ(s_server->Requests().size(), (present & 1) ? 0u : 1u);
        EXPECT_EQ(ReadAll(Path("o/card.jpg")), original);
        EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), (present & 2) ? QSize(100, 50) : QSize(211, 298));
        EXPECT_EQ(JpegSize(Path("c/card.jpg")), (present & 4) ? QSize(100, 50) : QSize(183, 133));
        EXPECT_EQ(out.crop, QSize(183, 133)); // made from the picture, also when the Crop file exists
    }

    // Only Crops wanted and there, nothing else: the Crop file itself is read and returned.
    for (const char* f : {"o/card.jpg", "f/card.full.jpg"})
        QFile::remove(Path(f));
    s_server->ClearRequests();
    auto job = Job(1, 4);
    const Outcome out = Run(job.get(), card);
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    // The Crop comes back at 100 x 50, the size of the file read, so it was loaded rather than
    // rebuilt from a picture.
    EXPECT_EQ(out.crop, QSize(100, 50));
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, WhatTheTessarilSiteCanAnswer)
{
    const tsim::SimCard& plain = PlainCard(m_set);
    const std::string query = "multiverseid=" + std::to_string(plain.id) + "&";
    auto label = [&](const tsim::SimCard& c) { return QString::fromStdString(m_set.name + ": " + c.name); };
    // This is the text of the retry question. The case below answers it No, so the card fails
    // after one prompt.
    const QString retry = "Unable to reach " + QString::fromStdString(tsim::Server::SiteHost()) +
                          ". Please check your Internet connection, proxy, or firewall settings.\n\n"
                          "Would you like to try the download again?";
    // These slots are cards whose site answer each case below needs: a listed card the site
    // answers with 404, an empty body, and bytes that are not a JPEG.
    const tsim::SimCard& notFound = m_set.cards[tsim::slot::kOddSpoilerRows];
    const tsim::SimCard& empty = m_set.cards[tsim::slot::kNoVariationsDiv];
    const tsim::SimCard& notJpeg = m_set.cards[tsim::slot::kShortFold];
    struct Case
    {
        const char* what;
        const tsim::SimCard& card;
        std::function<void()> arrange;
        QStringList texts;
        std::set<QString> files;
    };
    // Each case names the messages expected, in order, and the files left. A 404 fails the card
    // without any message.
    const std::vector<Case> cases = {
        {"404 for a listed card", notFound, {}, {}, {}},
        {"no bytes", empty, {}, {"No image data at all for card: " + label(empty)}, {}},
        {"not a JPEG", notJpeg, {}, {"Failed to decode image for card: " + label(notJpeg)}, {}},
        {"500, then No",
         plain,
         [&] {
             // A server error on this card's request brings up the retry question.
             s_server->AddFault({query, tsim::Fault::ServerError});
         },
         {retry},
         {}},
        {"too small for a Full",
         plain,
         [&] { s_server->SetBody(query, tsim::MakeCardJpeg(3, 5, 5), 200, "image/jpeg"); },
         {"Failed to create Full size image for card: " + label(plain)},
         {"o/card.jpg"}},
        {"too small for a Crop",
         plain,
         [&] { s_server->SetBody(query, tsim::MakeCardJpeg(3, 40, 40), 200, "image/jpeg"); },
         {"Failed to create Crop size image for card: " + label(plain)},
         {"o/card.jpg", "f/card.full.jpg"}},
    };
    // Each case starts with no stored bodies or faults, and with the simulator's picture faults
    // switched on, so the special slots answer as the case names say.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_server->ClearBodies();
        s_server->ClearFaults();
        s_server->SetPictureFaults(true);
        if (c.arrange)
            c.arrange();
        // The script answers the retry question with IDNO, so no case tries again.
        MessageBoxScript boxes({IDNO});
        auto job = Job(1, 7);
        const Outcome out = Run(job.get(), FromSim(m_set, c.card));
        EXPECT_EQ(out.result, CARDIMAGE_FAILED);
        EXPECT_FALSE(out.crop.isValid());
        EXPECT_EQ(boxes.Texts(), c.texts);
        // Bytes that do not decode are never written as an Original.
        EXPECT_EQ(FilesBelow(m_root), c.files);
        // Files a case leaves are removed, so the next case starts from empty folders.
        for (const QString& f : c.files)
            QFile::remove(Path(f));
    }
}

TEST_F(CardImageTest, PlaceholderPictureWritesNothing)
{
    const tsim::SimCard& sim = m_set.cards[tsim::slot::kSomeLanguages];
    // Takes the last translation whose language is 3. Zero means none was found, which the assert
    // rules out.
    int frenchId = 0;
    for (const tsim::SimTranslation& t : sim.translations)
        if (t.language == 3)
            frenchId = t.id;
    ASSERT_NE(frenchId, 0);
    MessageBoxScript boxes;
    auto job = Job(1, 7);
    // The card's name and set are dummies here, since the site is asked by id alone.
    const Outcome out = Run(job.get(), MakeCard(QString::number(frenchId), "x", "y", "Creature", "French"));
    // A placeholder is a result of its own, not a failure: nothing is written, no message is shown
    // and no crop is returned.
    EXPECT_EQ(out.result, CARDIMAGE_PLACEHOLDER);
    EXPECT_FALSE(out.crop.isValid());
    EXPECT_TRUE(FilesBelow(m_root).empty());
    EXPECT_EQ(boxes.Count(), 0u);
}

// A cancel that comes at any moment before a write ends the card as a cancel between cards does: said once,
// the files written before it kept, that write and the later ones not started. The flag is set before the
// card, or at a step: as the decode starts, or right before a write (after the cut it writes).
TEST_F(CardImageTest, ACancelEndsTheCardBeforeItsNextWrite)
{
    const CCardInfo card = FromSim(m_set, PlainCard(m_set));
    const QByteArray picture = QByteArray::fromStdString(tsim::MakeCardJpeg(7, 223, 310));
    using Step = CardStep;
    // at says where the cancel flag is set; with none it is set before the card starts. written
    // lists the files expected besides onDisk, so each entry holds what was saved before the
    // cancel took hold.
    const struct
    {
        const char* what;
        int source, format;
        const char* onDisk;        // a file the plan reads instead of downloading
        std::optional<Step> at;    // where the flag is set; none: before the card
        std::set<QString> written; // besides onDisk
        // Puts a folder where the file should be, so the plan finds something there that cannot be
        // read as a picture. FilesBelow lists files only, so the folder never shows in expected.
        bool onDiskIsFolder = false;
    } cases[] = {
        {"downloaded from the Tessaril site", 1, 7, nullptr, {}, {}},
        {"downloaded from the alternate server", 2, 6, nullptr, {}, {}},
        {"an Original on disk", 1, 6, "o/card.jpg", {}, {}},
        {"a Full on disk", 2, 4, "f/card.full.jpg", {}, {}},
        {"a Crop on disk", 1, 4, "c/card.jpg", {}, {}},
        // A cancel wins over an Original that cannot be read: the card says it was cancelled.
        {"an Original on disk that cannot be read", 1, 6, "o/card.jpg", {}, {}, true},
        {"Tessaril site", 1, 7, nullptr, Step::Decode, {}},
        {"Tessaril site", 1, 7, nullptr, Step::Original, {}},
        {"Tessaril site", 1, 7, nullptr, Step::Full, {"o/card.jpg"}},
        {"Tessaril site", 1, 7, nullptr, Step::Crop, {"o/card.jpg", "f/card.full.jpg"}},
        {"alternate server", 2, 6, nullptr, Step::Decode, {}},
        {"alternate server", 2, 6, nullptr, Step::Full, {}},
        {"alternate server", 2, 6, nullptr, Step::Crop, {"f/card.full.jpg"}},
        {"an Original on disk", 1, 6, "o/card.jpg", Step::Decode, {}},
        {"an Original on disk", 1, 6, "o/card.jpg", Step::Full, {}},
        {"an Original on disk", 1, 6, "o/card.jpg", Step::Crop, {"f/card.full.jpg"}},
    };
    // Each case gets its own temporary root, so m_root is saved here and set back after the loop.
    const QString root = m_root;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + ", set " +
                     (c.at ? "at " + ::testing::PrintToString(*c.at) : std::string("before the card")));
        // The folder and everything in it go when the iteration ends, so no case sees another's
        // files.
        QTemporaryDir dir;
        m_root = dir.path();
        for (const char* folder : {"o", "f", "c"})
            QDir(m_root).mkdir(folder);
        std::set<QString> expected = c.written;
        if (c.onDiskIsFolder)
        {
            ASSERT_TRUE(QDir(m_root).mkdir(c.onDisk));
        }
        else if (c.onDisk)
        {
            ASSERT_TRUE(WriteAll(Path(c.onDisk), picture));
            expected.insert(c.onDisk);
        }
        auto job = Job(c.source, c.format);
        // The plan is made from what is on disk before any step runs, so it alone decides whether
        // bytes are passed in.
        const CardImagePlan plan = PlanCardImage(job.get(), card, Path("o/"), Path("f/"), Path("c/"), "card");
        // A download is planned exactly when no rendition file was put on disk.
        ASSERT_EQ(plan.download, c.onDisk == nullptr);
        std::vector<Step> steps;
        auto cancelAt = [&](Step step)
        {
            steps.push_back(step);
            // The optional is compared with the plain step: an empty at never equals one, so the
            // callback only records steps.
            if (step == c.at)
                GetHttpClient()->m_bCancel.store(true);
        };
        MessageBoxScript boxes;
        // With no step given, the flag is already set when the card starts.
        GetHttpClient()->m_bCancel.store(!c.at);
        CBitmap crop;
        // Bytes are passed only when the plan downloads. Otherwise the renditions come from the
        // file on disk.
        EXPECT_EQ(MakeCardRenditions(plan, GetCardLabel(card),
                                     plan.download ? std::make_unique<QByteArray>(picture) : nullptr, crop,
                                     cancelAt),
                  CARDIMAGE_FAILED);
        // Cleared at once, so the checks below and the next case do not run cancelled.
        GetHttpClient()->m_bCancel.store(false);
        EXPECT_FALSE(crop);
        if (c.at)
        {
            ASSERT_FALSE(steps.empty());
            // The last step reported is the one that set the flag, so no later step started after
            // the cancel.
            EXPECT_EQ(steps.back(), *c.at);
        }
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Download canceled.");
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(FilesBelow(m_root), expected);
    }

    // Uncancelled, a card takes its steps in order, each write's right before it.
    m_root = root;
    // The base name differs by source, so the second run does not find the first run's files and
    // plan to read them instead.
    for (const int source : {1, 2})
    {
        SCOPED_TRACE(source);
        std::vector<Step> steps;
        auto job = Job(source, 7);
        const CardImagePlan plan = PlanCardImage(job.get(), card, Path("o/"), Path("f/"), Path("c/"),
                                                 "card" + QString::number(source));
        CBitmap crop;
        EXPECT_EQ(MakeCardRenditions(plan, GetCardLabel(card), std::make_unique<QByteArray>(picture), crop,
                                     [&steps](Step step) { steps.push_back(step); }),
                  CARDIMAGE_DONE);
        // The alternate server's source never writes an Original, so its step list lacks that
        // step.
        const std::vector<Step> expected =
            source == 1 ? std::vector<Step>{Step::Decode, Step::Original, Step::Full, Step::Crop}
                        : std::vector<Step>{Step::Decode, Step::Full, Step::Crop};
        EXPECT_EQ(steps, expected);
    }
}

TEST_F(CardImageTest, AnOriginalThatDoesNotDecode)
{
    const CCardInfo card = FromSim(m_set, PlainCard(m_set));
    // An Original that does not decode, sitting where the plan will look first.
    WriteAll(Path("o/card.jpg"), "not a picture");
    {
        // Needed for a missing Full: the card fails, without a request.
        MessageBoxScript boxes;
        // Format 3 needs a Full, and the Full can only be made from this Original. The load fails
        // and the card stops without falling back to a download.
        auto job = Job(1, 3);
        EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
        EXPECT_EQ(boxes.Texts(), QStringList{"Unable to load file: " + Path("o/card.jpg")});
    }
    {
        // Needed by nothing: passed over silently.
        MessageBoxScript boxes;
        // Format 1 only needs the Original, and one is already there. Its content is never
        // decoded, so the card is done and returns no crop.
        auto job = Job(1, 1);
        const Outcome out = Run(job.get(), card);
        EXPECT_EQ(out.result, CARDIMAGE_DONE);
        EXPECT_FALSE(out.crop.isValid());
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_TRUE(s_server->Requests().empty());
}

TEST_F(CardImageTest, PicturesTooLargeOrCutShortWriteNothing)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    const CCardInfo card = FromSim(m_set, sim);
    const std::string whole = tsim::MakeCardJpeg(sim.id, 223, 310);
    const std::string half = whole.substr(0, whole.size() / 2);
    // Declares 50000 x 50000, or 2.5 billion pixels, while carrying the scan data of a 223 x 310
    // picture.
    const std::string bomb = WithDeclaredSize(whole, 50000, 50000);
    ASSERT_FALSE(bomb.empty());
    const std::string siteQuery = "multiverseid=" + std::to_string(sim.id) + "&";
    const std::string serverPath = UrlEncode(card.m_fields[FIELD_NAME]).toStdString() + ".full.jpg";
    struct Case
    {
        const char* what;
        std::string body;
    };
    // The cases place the side limit at 4096: 4097 in either direction is one past it. The two
    // halves test a picture cut short, with and without an end marker after the cut.
    const std::vector<Case> cases = {
        {"a head declaring 50000 x 50000", bomb},
        {"one pixel too wide", tsim::MakeCardJpeg(sim.id, 4097, 200)},
        {"one pixel too tall", tsim::MakeCardJpeg(sim.id, 200, 4097)},
        {"the first half", half},
        {"the first half with an end marker", half + "\xFF\xD9"},
    };
    for (int source : {1, 2})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (source == 1 ? ", Tessaril site" : ", alternate server"));
            s_server->ClearBodies();
            // Each source is asked at its own place: the site by multiverse id, the alternate
            // server by the URL-encoded card name with ".full.jpg".
            s_server->SetBody(source == 1 ? siteQuery : serverPath, c.body, 200, "image/jpeg");
            MessageBoxScript boxes;
            auto job = Job(source, 7);
            const long peakBefore = PeakResidentKb();
            const Outcome out = Run(job.get(), card);
            // The peak may grow by less than 100 * 1024 KB, that is 100 MB, which is far below
            // what a buffer for the declared size would take. So a picture must be refused before
            // anything that large is allocated.
            EXPECT_LT(PeakResidentKb() - peakBefore, 100 * 1024);
            EXPECT_EQ(out.result, CARDIMAGE_FAILED);
            EXPECT_FALSE(out.crop.isValid());
            // Every source and case ends the same way: a failed decode, and no file written.
            EXPECT_EQ(boxes.Texts(), QStringList{"Failed to decode image for card: " + GetCardLabel(card)});
            EXPECT_TRUE(FilesBelow(m_root).empty());
        }

    // Files on disk are read under the same rules: one a missing rendition needs stops the card.
    s_server->ClearBodies();
    s_server->ClearRequests();
    // Format 3 needs a Full made from the Original. A bad Original fails the load and stays as it
    // was, and no request replaces it.
    for (const std::string& body : {bomb, half})
    {
        WriteAll(Path("o/card.jpg"), QByteArray::fromStdString(body));
        MessageBoxScript boxes;
        auto job = Job(1, 3);
        EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
        EXPECT_EQ(boxes.Texts(), QStringList{"Unable to load file: " + Path("o/card.jpg")});
        EXPECT_EQ(FilesBelow(m_root), std::set<QString>{"o/card.jpg"});
    }
    EXPECT_TRUE(s_server->Requests().empty());

    // At the limit the picture is made as usual.
    QFile::remove(Path("o/card.jpg"));
    s_server->SetBody(siteQuery, tsim::MakeCardJpeg(sim.id, 4096, 200), 200, "image/jpeg");
    MessageBoxScript boxes;
    auto job = Job(1, 7);
    EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_DONE);
    // 4096 x 200 is at the limit and is cut by 12 each way, as 223 x 310 is, giving 4084 x 188.
    EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(4084, 188));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Padded pictures decode; cut-short ones and ones with too many scans fail and write nothing.
TEST_F(CardImageTest, PicturesThatDecodeAndPicturesThatDoNot)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    const CCardInfo card = FromSim(m_set, sim);
    const std::string whole = tsim::MakeCardJpeg(sim.id, 223, 310);
    const std::string half = whole.substr(0, whole.size() / 2);
    const std::string siteQuery = "multiverseid=" + std::to_string(sim.id) + "&";
    // Two stray bytes before the first scan: the decoder reports them, and every fault after them too.
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::string stray = whole.substr(0, scan) + "\x01\x02" + whole.substr(scan);
    const struct
    {
        const char* what;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"one zero byte after the end", whole + std::string(1, '\0'), true},
        {"stray bytes before a marker", stray, true},
        {"stray bytes, then cut in half", stray.substr(0, stray.size() / 2), false},
        {"stray bytes, then cut in half with an end marker", stray.substr(0, stray.size() / 2) + "\xFF\xD9",
         false},
        {"CR LF after the end", whole + "\r\n", true},
        {"64 zero bytes after the end", whole + std::string(64, '\0'), true},
        {"512 bytes of text after the end", whole + std::string(512, 'x'), true},
        {"the last byte missing", whole.substr(0, whole.size() - 1), false},
        {"the first half", half, false},
        {"the first half with an end marker", half + "\xFF\xD9", false},
        {"one scan more than allowed", WithScans(223, 310, IMAGE_MAX_SCANS + 1), false},
    };
    // Each case is tried twice: once served by the site and once as an Original already on disk.
    for (const auto& c : cases)
        for (const bool onDisk : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (onDisk ? ", on disk" : ", downloaded"));
            for (const char* f : {"o/card.jpg", "f/card.full.jpg", "c/card.jpg"})
                QFile::remove(Path(f));
            s_server->ClearBodies();
            s_server->ClearRequests();
            if (onDisk)
                WriteAll(Path("o/card.jpg"), QByteArray::fromStdString(c.bytes));
            else
                s_server->SetBody(siteQuery, c.bytes, 200, "image/jpeg");
            MessageBoxScript boxes;
            // On disk, format 6 asks only for Full and Crop, so the Original is read but not
            // rewritten. Downloaded, format 7 saves it too.
            auto job = Job(1, onDisk ? 6 : 7);
            const Outcome out = Run(job.get(), card);
            // A request is made only when the bytes are served.
            EXPECT_EQ(s_server->Requests().size(), onDisk ? 0u : 1u);
            if (c.decodes)
            {
                EXPECT_EQ(out.result, CARDIMAGE_DONE);
                EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(211, 298));
                EXPECT_EQ(out.crop, QSize(183, 133));
                // Padding after the end, or stray bytes, stays in the Original exactly as it
                // arrived.
                EXPECT_EQ(ReadAll(Path("o/card.jpg")).toStdString(),
                          c.bytes); // served bytes kept as they came
                EXPECT_EQ(boxes.Count(), 0u);
            }
            else
            {
                EXPECT_EQ(out.result, CARDIMAGE_FAILED);
                EXPECT_EQ(boxes.Texts(),
                          QStringList{onDisk ? "Unable to load file: " + Path("o/card.jpg")
                                             : "Failed to decode image for card: " + GetCardLabel(card)});
                // A bad Original on disk is left untouched, and a bad download writes nothing at
                // all.
                EXPECT_EQ(FilesBelow(m_root), onDisk ? std::set<QString>{"o/card.jpg"} : std::set<QString>{});
            }
        }
}

TEST_F(CardImageTest, PlanesAndSchemesFromTheTessarilSite)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    // The type "Plane - Shore" makes this card a plane. The name and set play no part in the site
    // request.
    const CCardInfo plane = MakeCard(QString::number(sim.id), "Far Shore", "WA", "Plane - Shore");
    const QByteArray served = QByteArray::fromStdString(tsim::MakeCardJpeg(sim.id, 223, 310));
    MessageBoxScript boxes;

    // Kept: no ".full", the served bytes as they came.
    auto kept = Job(1, 3, 0x50);
    EXPECT_EQ(Run(kept.get(), plane).result, CARDIMAGE_DONE);
    EXPECT_EQ(ReadAll(Path("f/card.jpg")), served);
    EXPECT_EQ(ReadAll(Path("o/card.jpg")), served);

    // Kept, made from the Original on disk: the picture saved again, uncut.
    QFile::remove(Path("f/card.jpg"));
    // Built from the Original on disk, the kept Full is saved again at the full 223 x 310. Its
    // bytes differ from the served ones, so it was re-encoded rather than copied.
    EXPECT_EQ(Run(kept.get(), plane).result, CARDIMAGE_DONE);
    EXPECT_EQ(JpegSize(Path("f/card.jpg")), QSize(223, 310));
    EXPECT_NE(ReadAll(Path("f/card.jpg")), served);

    // Not kept: cut like any card, with ".full".
    auto cut = Job(1, 2, 0x10);
    // Each pass removes the Full first, so every type has to make it again.
    for (const QString type : {"Scheme", "Ongoing Scheme", "Plane - Shore"})
    {
        QFile::remove(Path("f/card.full.jpg"));
        EXPECT_EQ(Run(cut.get(), MakeCard(QString::number(sim.id), "x", "WA", type)).result, CARDIMAGE_DONE);
        EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(211, 298)) << type.toStdString();
    }
    // Only the exact forms count.
    for (const QString type : {"Plane", "Planeswalker - Ajani", "scheme"})
        EXPECT_FALSE(IsPlaneOrScheme(MakeCard("1", "x", "y", type))) << type.toStdString();
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, TheAlternateImageServer)
{
    const tsim::SimCard& sim = PlainCard(m_set);
    MessageBoxScript boxes;
    // Originals selected: that source never writes one.
    auto job = Job(2, 7);
    // Format 7 asks for Originals as well, but with this source none is written, and the run still
    // ends done.
    Outcome out = Run(job.get(), FromSim(m_set, sim));
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    ASSERT_EQ(s_server->Requests().size(), 1u);
    EXPECT_EQ(s_server->Requests().front().host, tsim::Server::ImageHost());
    const std::string path = s_server->Requests().front().path;
    // The alternate server is asked for the set name and card name, each URL-encoded, with
    // ".full.jpg".
    EXPECT_EQ(path, "/ruv/cards/" + UrlEncode(QString::fromStdString(m_set.name)).toStdString() + "/" +
                        UrlEncode(QString::fromStdString(sim.name)).toStdString() + ".full.jpg");
    // The Full is the picture as served; 480x680 takes its own crop row.
    const auto& rel = tsim::SimModel::ImageServerRelPath(m_set, sim, sim.id);
    EXPECT_FALSE(rel.empty());
    EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(480, 680));
    // The crop-table row for 480 x 680 is {32, 72, 450, 377}, giving 450 - 32 by 377 - 72, that is
    // 418 x 305.
    EXPECT_EQ(JpegSize(Path("c/card.jpg")), QSize(418, 305));
    EXPECT_EQ(out.crop, QSize(418, 305));
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"f/card.full.jpg", "c/card.jpg"}));

    // With the Full on disk a missing Crop is made from it, without a request.
    QFile::remove(Path("c/card.jpg"));
    s_server->ClearRequests();
    // The Full found on disk satisfies the plan, so the missing Crop costs no request.
    out = Run(job.get(), FromSim(m_set, sim));
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    EXPECT_TRUE(s_server->Requests().empty());
    EXPECT_EQ(JpegSize(Path("c/card.jpg")), QSize(418, 305));

    // ...and a Full there that does not decode stops the card.
    QFile::remove(Path("c/card.jpg"));
    // A Full the Crop depends on that does not decode stops the card with a load message. The
    // server is not asked again.
    WriteAll(Path("f/card.full.jpg"), "junk");
    EXPECT_EQ(Run(job.get(), FromSim(m_set, sim)).result, CARDIMAGE_FAILED);
    EXPECT_EQ(boxes.Texts(), QStringList{"Unable to load file: " + Path("f/card.full.jpg")});

    // A card the server lacks, and any card of a set it does not know.
    QFile::remove(Path("f/card.full.jpg"));
    // Only the first card the server lacks is tried.
    for (const tsim::SimCard& c : m_set.cards)
        if (!c.onImageServer)
        {
            // A missing card is its own result and, unlike a failure, shows no message.
            EXPECT_EQ(Run(job.get(), FromSim(m_set, c)).result, CARDIMAGE_MISSING);
            break;
        }
    EXPECT_EQ(Run(job.get(), MakeCard("1", "Nobody", "No Such Set")).result, CARDIMAGE_MISSING);
    // The one message is the load failure above; neither missing card added any.
    EXPECT_EQ(boxes.Count(), 1u);

    // A Full of 480 x 700 matches no row but the last.
    const tsim::SimCard& tall = m_set.cards[tsim::slot::kNoKnownLabel];
    // The set's slot is assumed to serve a 480-wide picture 700 high. The assert makes a change to
    // the simulator show here first.
    ASSERT_EQ(tall.imageHeight, 700);
    QFile::remove(Path("c/card.jpg"));
    out = Run(job.get(), FromSim(m_set, tall));
    EXPECT_EQ(out.result, CARDIMAGE_DONE);
    EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(480, 700));
    // 480 x 700 falls to the last row, {14, 32, 197, 165}, and so gives 183 x 133 like an ordinary
    // Full.
    EXPECT_EQ(out.crop, QSize(183, 133));
}

TEST_F(CardImageTest, PlanesFromTheAlternateServerTakeTheirCropRows)
{
    const tsim::SimSet& planes = SimSetByCode("WW1");
    std::vector<const tsim::SimCard*> cards;
    for (const tsim::SimCard& c : planes.cards)
        if (c.planeOrScheme)
            cards.push_back(&c);
    // Exactly four plane or scheme cards are expected, because the loop below picks the first and
    // third.
    ASSERT_EQ(cards.size(), 4u);
    MessageBoxScript boxes;
    struct Case
    {
        int filename;
        QSize full, crop;
    };
    // Served 1490x1040 (a plane) and 1040x1490 (a scheme).
    for (int k : {0, 2})
    {
        const tsim::SimCard& c = *cards[size_t(k)];
        const QString type = k == 0 ? "Plane - World" : "Scheme";
        const CCardInfo card = MakeCard(QString::number(c.id), QString::fromStdString(c.name),
                                        QString::fromStdString(planes.name), type);
        const QSize served(c.imageWidth, c.imageHeight);
        // Kept (0x50), the Full is the served size and gets its own row: {135, 138, 1355, 683}
        // gives 1220 x 545, and {135, 165, 905, 965} gives 770 x 800. Cut (0x10), the Full loses
        // 12 each way and the default row gives 183 x 133.
        for (const Case& cs : {Case{0x50, served, k == 0 ? QSize(1220, 545) : QSize(770, 800)},
                               Case{0x10, served - QSize(12, 12), QSize(183, 133)}})
        {
            for (const char* f : {"f/card.jpg", "c/card.jpg"})
                QFile::remove(Path(f));
            s_server->ClearRequests();
            auto job = Job(2, 6, cs.filename);
            const Outcome out = Run(job.get(), card);
            EXPECT_EQ(out.result, CARDIMAGE_DONE);
            // Planes and schemes are ".jpg" on the server, and ".jpg" as Fulls here (no ".full" for them
            // only when kept).
            ASSERT_EQ(s_server->Requests().size(), 1u);
            EXPECT_TRUE(s_server->Requests().front().path.ends_with(".jpg"));
            EXPECT_FALSE(s_server->Requests().front().path.ends_with(".full.jpg"));
            const QString full = cs.filename == 0x50 ? "f/card.jpg" : "f/card.full.jpg";
            EXPECT_EQ(JpegSize(Path(full)), cs.full);
            EXPECT_EQ(out.crop, cs.crop);
            // Removed so the next case's size check cannot read this one's file.
            QFile::remove(Path(full));
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, CutShortWritesLeaveNoFileBehind)
{
    const CCardInfo card = FromSim(m_set, PlainCard(m_set));
    auto job = Job(1, 7);
    // A file size limit makes every write past it fail, as a full disk does.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Over the limit, a write raises SIGXFSZ, which would kill the process. Ignored, it makes the
    // write fail instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    auto limit = [&](rlim_t bytes)
    {
        // Only the soft limit changes. The hard limit stays, so the old limit can be restored.
        struct rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    {
        MessageBoxScript boxes;
        // 1000 bytes stops the Original's write partway. The expected empty folders show that no
        // partial file is left behind.
        limit(1000);
        EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
        // Restored right after the run, so later writes, the test framework's own output included,
        // are not cut.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(boxes.Texts(), QStringList{"Unable to write to file: " + Path("o/card.jpg")});
        EXPECT_TRUE(FilesBelow(m_root).empty());
    }
    {
        // The Original is whole; the Full's save is cut short.
        MessageBoxScript boxes;
        auto originals = Job(1, 1);
        EXPECT_EQ(Run(originals.get(), card).result, CARDIMAGE_DONE);
        // The first run left a whole Original. A quarter of its size lets the Full's save start
        // but not finish.
        limit(ReadAll(Path("o/card.jpg")).size() / 4);
        EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(boxes.Texts(), QStringList{"Unable to save file: " + Path("f/card.full.jpg")});
        // Only the Original survives; the broken Full is not left behind for a later run to take
        // as done.
        EXPECT_EQ(FilesBelow(m_root), std::set<QString>{"o/card.jpg"});
    }
    std::signal(SIGXFSZ, oldHandler);
    // The next run finds nothing half-made and finishes the card.
    MessageBoxScript boxes;
    // Without the limit, the same card is finished from the Original already on disk.
    EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_DONE);
    EXPECT_EQ(JpegSize(Path("f/card.full.jpg")), QSize(211, 298));
    EXPECT_EQ(JpegSize(Path("c/card.jpg")), QSize(183, 133));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, AWriteLeftByAKilledRunIsRemovedByTheNext)
{
    // Card files are written as every file of the program is: a leftover nobody holds goes at the next write.
    const QString leftover = "o/" + CReplacingFile::TemporaryName("card.jpg", 0x0123abcd);
    WriteAll(Path(leftover), "partial");
    MessageBoxScript boxes;
    auto job = Job(1, 7);
    EXPECT_EQ(Run(job.get(), FromSim(m_set, PlainCard(m_set))).result, CARDIMAGE_DONE);
    // The leftover is gone, and only the three renditions remain.
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"o/card.jpg", "f/card.full.jpg", "c/card.jpg"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CardImageTest, AFileThatCannotBeCreated)
{
    // A folder removed after the job made it refuses new files, as a read-only one does (also for root).
    const CCardInfo card = FromSim(m_set, PlainCard(m_set));
    // Removing o makes every new file in it fail, though the job was told the folder exists.
    ASSERT_TRUE(QDir(m_root).rmdir("o"));
    MessageBoxScript boxes;
    auto job = Job(1, 1);
    EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
    // The failed save is reported with the full path, and no file appears.
    EXPECT_EQ(boxes.Texts(), QStringList{"Unable to save file: " + Path("o/card.jpg")});
    EXPECT_FALSE(QFile::exists(Path("o/card.jpg")));
}

TEST(ImageFileNames, SanitizeTransliterateAndCropTable)
{
    const std::vector<std::pair<QString, QString>> sanitized = {
        {"a\\b/c:d*e?f\"g<h>i|j\r\nk", "abcdefghijk"},
        {"Plain Name", "Plain Name"},
        {"", ""},
        {"..", ".."},
        {QString("Nul") + QChar(u'\0') + "Name" + QChar(u'\0'), "NulName"}};
    for (const auto& [in, out] : sanitized)
    {
        QString s = in;
        SanitizeFileName(s);
        EXPECT_EQ(s, out);
    }

    // The cases show the server names: "//" dropped, a trailing " token card" dropped, Æ spelled
    // out as "Ae", an em dash turned into "-", ® turned into "r", and colon and question mark
    // removed.
    const std::vector<std::pair<CCardInfo, QString>> serverNames = {
        {MakeCard("1", "Fire // Ice", "s"), "FireIce"},
        {MakeCard("1", "Goblin token card", "s"), "Goblin"},
        {MakeCard("1", "\u00C6ther \u2014 Vial\u00AE", "s"), "Aether - Vialr"},
        {MakeCard("1", "\u00E6\u00E0\u00E1\u00E2\u00E9\u00ED\u00F6\u00FA\u00FB", "s"), "aeaaaeiouu"},
        {MakeCard("1", "Who: What?", "s"), "Who What"},
        {MakeCard("1", QString("Nul") + QChar(u'\0') + "Name", "s"), "NulName"},
    };
    for (const auto& [card, name] : serverNames)
        EXPECT_EQ(ImageServerName(card), name);
    CCardInfo alt = MakeCard("1", "Forest", "s");
    alt.m_fields[FIELD_ALTART] = "3";
    // An alternate art number is appended straight after the name.
    EXPECT_EQ(ImageServerName(alt), "Forest3");

    struct Row
    {
        unsigned w, h;
        CropRect r;
    };
    // Each row is {left, top, right, bottom}, so the crop is right - left wide and bottom - top
    // high. The last three sizes match no row of their own and share the default.
    for (const Row& row : {Row{1490, 1040, {135, 138, 1355, 683}}, Row{1040, 1490, {135, 165, 905, 965}},
                           Row{480, 680, {32, 72, 450, 377}}, Row{445, 311, {41, 42, 404, 204}},
                           Row{433, 299, {35, 36, 398, 198}}, Row{300, 429, {40, 50, 260, 280}},
                           Row{288, 417, {34, 44, 254, 274}}, Row{480, 700, {14, 32, 197, 165}},
                           Row{211, 298, {14, 32, 197, 165}}, Row{680, 480, {14, 32, 197, 165}}})
    {
        const CropRect r = GetCropRect(row.w, row.h);
        EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
                  std::tie(row.r.left, row.r.top, row.r.right, row.r.bottom))
            << row.w << "x" << row.h;
    }
}

TEST(ImageFileNames, FileBaseNamesAndLabels)
{
    CCardInfo card = MakeCard("42", "Fire // Ice", "Set: One");
    card.m_fields[FIELD_PRINTEDNAME] = "Feu // Glace";
    card.m_fields[FIELD_ALTART] = "2";
    struct Case
    {
        int bits;
        QString base;
    };
    // The cases show: bit 1 uses the name, bit 2 the printed name, and with neither (0x000, 0x02C)
    // the base is the id. Bit 4 wraps the art number in parentheses, 8 in brackets, 0x20 puts a
    // space before it, and 0x100 turns "//" into "_".
    for (const Case& c : {Case{0x000, "42"}, Case{0x02C, "42"}, Case{0x001, "FireIce2"},
                          Case{0x101, "Fire_Ice2"}, Case{0x021, "FireIce 2"}, Case{0x005, "FireIce(2)"},
                          Case{0x025, "FireIce (2)"}, Case{0x009, "FireIce[2]"}, Case{0x029, "FireIce [2]"},
                          Case{0x002, "FeuGlace2"}, Case{0x16A, "Feu_Glace [2]"}})
        EXPECT_EQ(GetCardFileBase(card, c.bits), c.base) << std::hex << c.bits;
    // The label keeps the printed name's "//" and shows the art number in parentheses after it.
    EXPECT_EQ(GetCardLabel(card), "Set: One: Feu // Glace (2)");

    card.m_fields[FIELD_PRINTEDNAME].clear();
    card.m_fields[FIELD_ALTART].clear();
    card.m_fields[FIELD_NAME] = "Who? Me";
    // With no alternate art, nothing is appended, and the question mark is dropped from the name.
    EXPECT_EQ(GetCardFileBase(card, 0x2A), "Who Me");
    EXPECT_EQ(GetCardLabel(card), "Set: One: Who? Me");
}

TEST_F(CardImageTest, APathHoldingANulNamesNoFile)
{
    // Cut at the NUL, the path would name the file "cut".
    WriteAll(Path("cut"), "x");
    // An existing file "cut" sits where the path would point if it were cut at the NUL.
    const QString path = Path("cut") + QChar(u'\0') + ".gif";
    MessageBoxScript boxes;
    EXPECT_FALSE(ImagePathExists(path));
    EXPECT_FALSE(WriteImageBytes(path, "y", 1));
    // The load refuses the path without opening anything.
    EXPECT_EQ(LoadJpegFile(path, CHttpClient::kDefaultBodyLimit).outcome, JpegOutcome::Refused);
    // There is one message, the save's. The existence check and the load stay silent.
    EXPECT_EQ(boxes.Texts(), QStringList{"Unable to save file: " + path});
    EXPECT_EQ(FilesBelow(m_root), (std::set<QString>{"cut"}));
    // The file "cut" is neither overwritten nor changed.
    EXPECT_EQ(ReadAll(Path("cut")), "x");
}

TEST_F(CardImageTest, EnsureFolderMakesOneLevel)
{
    MessageBoxScript boxes;
    EXPECT_TRUE(EnsureFolder(Path("new")));
    EXPECT_TRUE(QFileInfo(Path("new")).isDir());
    // A second call on a folder already there succeeds, and shows no message.
    EXPECT_TRUE(EnsureFolder(Path("new")));
    EXPECT_EQ(boxes.Count(), 0u);

    WriteAll(Path("file"), "x");
    QFile::link(Path("nowhere"), Path("dangling"));
    EXPECT_FALSE(EnsureFolder(Path("file")));
    EXPECT_FALSE(EnsureFolder(Path("dangling")));
    // Only the last level is created, so a missing parent makes the call fail.
    EXPECT_FALSE(EnsureFolder(Path("missing/deeper")));
    EXPECT_EQ(boxes.Texts(), (QStringList{"File exists and is not a folder: " + Path("file"),
                                          "File exists and is not a folder: " + Path("dangling"),
                                          "Failed to create folder: " + Path("missing/deeper")}));
    // Each of these messages uses the error icon.
    for (const auto& box : boxes.Boxes())
        EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
}

TEST_F(CardImageTest, AReadOnlyFolder)
{
    // Root ignores the permission bits, so the save would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const CCardInfo card = FromSim(m_set, PlainCard(m_set));
    // Read and execute only: files already there can be listed and read, but no new one can be
    // made.
    QFile::setPermissions(Path("o"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    MessageBoxScript boxes;
    auto job = Job(1, 1);
    EXPECT_EQ(Run(job.get(), card).result, CARDIMAGE_FAILED);
    // Write permission is given back before the checks, so the temporary root can still be removed
    // afterwards.
    QFile::setPermissions(Path("o"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(boxes.Texts(), QStringList{"Unable to save file: " + Path("o/card.jpg")});
    EXPECT_TRUE(FilesBelow(m_root).empty());
}
