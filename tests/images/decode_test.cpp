// The picture decode: the same bitmaps FreeImage's accurate load made of every kind of picture, the
// pictures it refuses, and a cancel that stops it.
#include "ImagesFixture.h"
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "TessarilSim.h"
#include "common/MessageBoxScript.h"
#include "common/ShortOfMemory.h"
#include "images/CardImage.h"
#include "images/ImageFile.h"
#include "images/JpegDecodeParts.h"
#include "util/HttpClient.h"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace imgtest;

namespace
{
CBitmap FreeImageLoad(const std::string& bytes)
{
    FIMEMORY* mem =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), DWORD(bytes.size()));
    CBitmap dib(FreeImage_LoadFromMemory(FIF_JPEG, mem, JPEG_ACCURATE));
    FreeImage_CloseMemory(mem);
    return dib;
}

JpegDecoded Decode(const std::string& bytes)
{
    return DecodeJpeg(bytes.data(), bytes.size());
}

// The Full as the renditions make it, saved as they save it.
std::string SavedFull(FIBITMAP* picture)
{
    const int width = int(FreeImage_GetWidth(picture)), height = int(FreeImage_GetHeight(picture));
    const CBitmap full(FreeImage_Copy(picture, 6, 6, width - 6, height - 6));
    FIMEMORY* out = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, full.get(), out, IMAGE_JPEG_QUALITY);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(out, &data, &size);
    std::string bytes(reinterpret_cast<char*>(data), size);
    FreeImage_CloseMemory(out);
    return bytes;
}

// Why two bitmaps differ, or empty when they hold the same picture.
std::string Difference(FIBITMAP* a, FIBITMAP* b)
{
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b))
        return "size";
    if (FreeImage_GetBPP(a) != FreeImage_GetBPP(b) || FreeImage_GetColorType(a) != FreeImage_GetColorType(b))
        return "pixel format";
    if (FreeImage_GetDotsPerMeterX(a) != FreeImage_GetDotsPerMeterX(b) ||
        FreeImage_GetDotsPerMeterY(a) != FreeImage_GetDotsPerMeterY(b))
        return "density";
    const unsigned rowBytes = FreeImage_GetLine(a);
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), rowBytes) != 0)
            return "row " + std::to_string(y);
    if (FreeImage_GetBPP(a) == 8 &&
        std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), 256 * sizeof(RGBQUAD)) != 0)
        return "palette";
    return {};
}

} // namespace

TEST(JpegDecode, TheSameBitmapsAsFreeImagesLoad)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"baseline, 4:2:0", tsim::EncodeJpeg({})},
        {"baseline, 4:4:4", tsim::EncodeJpeg({.full444 = true})},
        {"progressive", tsim::EncodeJpeg({.progressive = true})},
        {"progressive, 4:4:4, quality 100",
         tsim::EncodeJpeg({.quality = 100, .progressive = true, .full444 = true})},
        {"grey", tsim::EncodeJpeg({.components = 1})},
        {"grey, progressive", tsim::EncodeJpeg({.components = 1, .progressive = true})},
        {"restart markers", tsim::EncodeJpeg({.restartRows = 2})},
        {"CMYK", tsim::EncodeJpeg({.components = 4})},
        {"YCCK", tsim::EncodeJpeg({.components = 4, .ycck = true})},
        {"300 x 150 dots per inch", tsim::EncodeJpeg({.densityUnit = 1, .xDensity = 300, .yDensity = 150})},
        {"118 dots per centimetre", tsim::EncodeJpeg({.densityUnit = 2, .xDensity = 118, .yDensity = 118})},
        {"sides that are no multiple of a block", tsim::EncodeJpeg({.width = 37, .height = 21})},
        {"as the site simulator writes it", tsim::MakeCardJpeg(7, 223, 310)},
        {"480 x 680 noise",
         tsim::EncodeJpeg({.width = 480, .height = 680, .pixels = tsim::JpegPixels::Noise})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const CBitmap before = FreeImageLoad(c.bytes);
        const CBitmap now = Decode(c.bytes).dib;
        ASSERT_TRUE(before && now);
        EXPECT_EQ(Difference(before.get(), now.get()), "");
        EXPECT_TRUE(SavedFull(before.get()) == SavedFull(now.get())) << "the saved Fulls differ";
    }
}

TEST(JpegDecode, NoSegmentOfThePictureReachesItsRenditions)
{
    const std::string bytes = tsim::EncodeJpeg({.comment = "scanned by hand"});
    const CBitmap now = Decode(bytes).dib;
    ASSERT_TRUE(now);
    EXPECT_EQ(Difference(FreeImageLoad(bytes).get(), now.get()), "");
    const std::string full = SavedFull(now.get());
    EXPECT_EQ(full.find("scanned by hand"), std::string::npos);
    EXPECT_EQ(tsim::JpegMarkers(full), tsim::JpegMarkers(SavedFull(Decode(tsim::EncodeJpeg({})).dib.get())));
}

// Scans the decoder read: any number above 0. The quick pass refuses with none read.
constexpr int kSomeScans = -1;
constexpr int kQuickPass = 0;

// What DecodeJpeg takes and what it refuses, and which of its two readers refuses: the quick pass over the
// markers (no scan read) or the decoder. Scans are counted as the decoder reads them.
TEST(JpegDecode, WhatIsRefusedAndWhatIsNot)
{
    const std::string card = tsim::EncodeJpeg({});
    const std::string progressive = tsim::EncodeJpeg({.progressive = true});
    const std::string atLimit = tsim::EncodeJpeg({.scans = IMAGE_MAX_SCANS});
    const std::string arithmetic = tsim::EncodeJpeg({.arithmetic = true});
    const std::string arithmeticProgressive = tsim::EncodeJpeg({.progressive = true, .arithmetic = true});
    const std::string arithmeticHidden = tsim::WithFrameHidden(arithmeticProgressive, 0xF0);
    auto afterStart = [](const std::string& jpeg, const std::string& segment)
    { return jpeg.substr(0, 2) + segment + jpeg.substr(2); };
    auto beforeEnd = [](const std::string& jpeg, const std::string& bytes)
    { return jpeg.substr(0, jpeg.size() - 2) + bytes + jpeg.substr(jpeg.size() - 2); };
    // A lossless frame (SOF3) in place of the baseline one.
    std::string lossless = card;
    const size_t frame = lossless.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    lossless[frame + 1] = char(0xC3);
    // FF DA inside a comment segment and after the end marker starts no scan.
    std::string scanMarkers;
    for (int i = 0; i < IMAGE_MAX_SCANS; ++i)
        scanMarkers += "\xFF\xDA";
    const std::string comment = std::string("\xFF\xFE", 2) + char((scanMarkers.size() + 2) >> 8) +
                                char((scanMarkers.size() + 2) & 0xFF) + scanMarkers;
    const struct
    {
        const char* what;
        std::string bytes;
        bool decodes;
        int scans; // as the decoder counted them; kQuickPass when the quick pass refuses
    } cases[] = {
        {"160,000 empty comments before the picture", tsim::WithEmptySegments(card, 0xFE, 160000), true, 1},
        {"160,000 empty APP1 segments before the picture", tsim::WithEmptySegments(card, 0xE1, 160000), true,
         1},
        {"a million empty comments and no picture", tsim::EmptySegmentsOnly(0xFE, 1000000), false,
         kQuickPass},
        {"arithmetic coding", arithmetic, false, kQuickPass},
        {"arithmetic coding, progressive", arithmeticProgressive, false, kQuickPass},
        {"arithmetic progressive, cut in half with an end marker",
         tsim::CutInHalfWithEnd(arithmeticProgressive), false, kQuickPass},
        {"an arithmetic frame and its DAC inside segments of no known kind", arithmeticHidden, false,
         kQuickPass},
        {"the same, cut in half with an end marker", tsim::CutInHalfWithEnd(arithmeticHidden), false,
         kQuickPass},
        {"the same inside FF 02 segments", tsim::WithFrameHidden(arithmeticProgressive, 0x02), false,
         kQuickPass},
        {"a Huffman picture with arithmetic conditioning",
         afterStart(card, std::string("\xFF\xCC\x00\x04\x00\x10", 6)), false, kQuickPass},
        {"a lossless frame", lossless, false, kQuickPass},
        {"a lossless frame inside segments of no known kind", tsim::WithFrameHidden(lossless, 0xF0), false,
         kQuickPass},
        {"a marker of no known kind", afterStart(card, std::string("\xFF\xF0\x00\x02", 4)), true, 1},
        {"a second frame after as many scans as allowed", tsim::WithSecondFrame(atLimit), false, kQuickPass},
        {"a second start marker after as many scans as allowed", beforeEnd(atLimit, "\xFF\xD8"), false,
         kQuickPass},
        {"progressive, cut in half with an end marker", tsim::CutInHalfWithEnd(progressive), false,
         kSomeScans},
        {"progressive, the last byte missing", progressive.substr(0, progressive.size() - 1), false,
         kQuickPass},
        {"as many scans as allowed", atLimit, true, IMAGE_MAX_SCANS},
        {"one scan more", tsim::EncodeJpeg({.scans = IMAGE_MAX_SCANS + 1}), false, kQuickPass},
        {"ten thousand scans", tsim::EncodeJpeg({.scans = 10000}), false, kQuickPass},
        {"as many scans as allowed, the added ones inside segments of no known kind",
         tsim::WithScans(progressive, IMAGE_MAX_SCANS, 0xF0), true, IMAGE_MAX_SCANS},
        {"one scan more, the added ones inside segments of no known kind",
         tsim::WithScans(progressive, IMAGE_MAX_SCANS + 1, 0xF0), false, kQuickPass},
        {"the same inside FF FD segments", tsim::WithScans(progressive, IMAGE_MAX_SCANS + 1, 0xFD), false,
         kQuickPass},
        {"scan markers in a comment", afterStart(atLimit, comment), true, IMAGE_MAX_SCANS},
        {"scan markers after the end", atLimit + scanMarkers, true, IMAGE_MAX_SCANS},
        {"a side of one pixel more than allowed", tsim::EncodeJpeg({.width = 4097}), false, kSomeScans},
        {"nothing but the start marker", card.substr(0, 2), false, kQuickPass},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 1u);
        const JpegDecoded decoded = Decode(c.bytes);
        ASSERT_EQ(decoded.dib != nullptr, c.decodes);
        EXPECT_EQ(decoded.outcome, c.decodes ? JpegOutcome::Decoded : JpegOutcome::Refused);
        if (c.scans == kSomeScans)
        {
            EXPECT_GT(decoded.scans, 0);
        }
        else
        {
            EXPECT_EQ(decoded.scans, c.scans);
        }
        if (decoded.dib)
        {
            EXPECT_EQ(FreeImage_GetWidth(decoded.dib.get()), 223u);
        }
    }
}

// The decoder's own state judges without the quick pass: past the limit and arithmetic coding are refused
// however the markers looked, the scans counted as the decoder read them, and a body that runs out is
// refused where it ends (the source makes up no bytes past it).
TEST(JpegDecode, TheDecoderJudgesWithoutTheQuickPass)
{
    const std::string card = tsim::EncodeJpeg({});
    const struct
    {
        const char* what;
        std::string bytes;
        JpegOutcome outcome;
        int scans;
    } cases[] = {
        {"as many scans as allowed", tsim::EncodeJpeg({.scans = IMAGE_MAX_SCANS}), JpegOutcome::Decoded,
         IMAGE_MAX_SCANS},
        {"one scan more", tsim::EncodeJpeg({.scans = IMAGE_MAX_SCANS + 1}), JpegOutcome::Refused,
         IMAGE_MAX_SCANS + 1},
        {"one scan more, all but the first inside FF F0 segments",
         tsim::WithScans(tsim::EncodeJpeg({.scans = 1}), IMAGE_MAX_SCANS + 1, 0xF0), JpegOutcome::Refused,
         IMAGE_MAX_SCANS + 1},
        {"ten thousand scans", tsim::EncodeJpeg({.scans = 10000}), JpegOutcome::Refused, IMAGE_MAX_SCANS + 1},
        {"arithmetic coding", tsim::EncodeJpeg({.arithmetic = true}), JpegOutcome::Refused, 1},
        {"the first half, no end marker", card.substr(0, card.size() / 2), JpegOutcome::Refused, 1},
        {"arithmetic coding, progressive", tsim::EncodeJpeg({.progressive = true, .arithmetic = true}),
         JpegOutcome::Refused, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const JpegDecoded decoded = DecodeWithLibjpeg(c.bytes.data(), c.bytes.size(), nullptr);
        EXPECT_EQ(decoded.outcome, c.outcome);
        EXPECT_EQ(decoded.dib != nullptr, c.outcome == JpegOutcome::Decoded);
        EXPECT_EQ(decoded.scans, c.scans);
    }
}

// Every picture the simulator serves on request (--picture-shape) is what its README says the program
// makes of it: each is refused but the comments, which decode, and the huge one, which decodes slowly.
TEST(JpegDecode, TheSimulatorsServedShapes)
{
    using tsim::PictureShape;
    const struct
    {
        PictureShape shape;
        const char* name;
        JpegOutcome outcome;
    } cases[] = {
        {PictureShape::Comments, "comments", JpegOutcome::Decoded},
        {PictureShape::Arithmetic, "arithmetic", JpegOutcome::Refused},
        {PictureShape::ManyScans, "many-scans", JpegOutcome::Refused},
        {PictureShape::HiddenScans, "hidden-scans", JpegOutcome::Refused},
        {PictureShape::HiddenArithmetic, "hidden-arithmetic", JpegOutcome::Refused},
        {PictureShape::CutShort, "cut-short", JpegOutcome::Refused},
        {PictureShape::Huge, "huge", JpegOutcome::Decoded},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string& bytes = tsim::Server::PictureShapeJpeg(c.shape);
        EXPECT_EQ(Decode(bytes).outcome, c.outcome);
    }
}

TEST(JpegDecode, ACancelStopsTheDecode)
{
    CCancelFlag& cancel = GetHttpClient()->m_bCancel;
    const std::string& huge = HugePicture();
    ASSERT_GT(huge.size(), 16u << 20);
    QTemporaryDir dir;
    const QString path = dir.path() + "/huge.jpg";
    ASSERT_TRUE(WriteAll(path, QByteArray::fromStdString(huge)));

    // Set before the decode, and set while it runs (it takes seconds): both stop it.
    for (const bool whileRunning : {false, true})
        for (const bool fromFile : {false, true})
        {
            SCOPED_TRACE(std::string(whileRunning ? "set while decoding" : "set before") +
                         (fromFile ? ", a file" : ", bytes in memory"));
            cancel.store(!whileRunning);
            std::thread setter;
            if (whileRunning)
                setter = std::thread(
                    [&cancel]
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        cancel.store(true);
                    });
            const JpegDecoded decoded = fromFile ? LoadJpegFile(path, int64_t(huge.size()), &cancel)
                                                 : DecodeJpeg(huge.data(), huge.size(), &cancel);
            if (setter.joinable())
                setter.join();
            EXPECT_FALSE(decoded.dib);
            EXPECT_EQ(decoded.outcome, JpegOutcome::Canceled);
        }
    // A cancel wins over whatever else would have ended the decode: bytes that are no picture, a missing
    // file, a file over the limit.
    EXPECT_EQ(DecodeJpeg("not a picture", 13, &cancel).outcome, JpegOutcome::Canceled);
    // The quick pass reads the flag itself, before the decoder would.
    EXPECT_EQ(CheckJpegMarkers(reinterpret_cast<const unsigned char*>(huge.data()), huge.size(), &cancel),
              JpegOutcome::Canceled);
    EXPECT_EQ(LoadJpegFile(dir.path() + "/missing.jpg", int64_t(huge.size()), &cancel).outcome,
              JpegOutcome::Canceled);
    EXPECT_EQ(LoadJpegFile(path, int64_t(huge.size()) - 1, &cancel).outcome, JpegOutcome::Canceled);
    cancel.store(false);

    // Without a cancel the same picture decodes.
    const JpegDecoded decoded = DecodeJpeg(huge.data(), huge.size(), &cancel);
    EXPECT_TRUE(decoded.dib);
    EXPECT_EQ(decoded.outcome, JpegOutcome::Decoded);
}

// Each decode reads its own flag: one cancelled on one thread leaves another, running at once, alone.
TEST(JpegDecode, TwoDecodesAtOnceEachWithItsOwnFlag)
{
    const std::string& huge = HugePicture();
    CCancelFlag kept, cancelled;
    JpegDecoded left, right;
    std::thread other([&] { right = DecodeJpeg(huge.data(), huge.size(), &cancelled); });
    std::thread setter(
        [&cancelled]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancelled.store(true);
        });
    left = DecodeJpeg(huge.data(), huge.size(), &kept);
    setter.join();
    other.join();
    EXPECT_EQ(left.outcome, JpegOutcome::Decoded);
    EXPECT_TRUE(left.dib);
    EXPECT_EQ(right.outcome, JpegOutcome::Canceled);
    EXPECT_FALSE(right.dib);
}

// A file is read once, whole, and only when it is no larger than a download may be.
TEST(JpegDecode, AFileIsJudgedAsADownload)
{
    QTemporaryDir dir;
    const std::string card = tsim::EncodeJpeg({});
    const QString path = dir.path() + "/card.jpg";
    ASSERT_TRUE(WriteAll(path, QByteArray::fromStdString(card)));
    const int64_t size = int64_t(card.size());
    EXPECT_EQ(LoadJpegFile(path, size).outcome, JpegOutcome::Decoded);
    EXPECT_EQ(LoadJpegFile(path, size - 1).outcome, JpegOutcome::Refused);
    EXPECT_EQ(LoadJpegFile(dir.path() + "/missing.jpg", size).outcome, JpegOutcome::Refused);
    EXPECT_EQ(LoadJpegFile(dir.path(), size).outcome, JpegOutcome::Refused);

    // 3 GB with no end marker (sparse: no disk is taken): refused by its size, none of it read.
    const QString huge = dir.path() + "/huge.jpg";
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(card.substr(0, card.size() / 2)));
    ASSERT_TRUE(file.resize(qint64(3) << 30));
    file.close();
    EXPECT_EQ(LoadJpegFile(huge, CHttpClient::kDefaultBodyLimit).outcome, JpegOutcome::Refused);
}

// The decoder out of memory is told apart from a broken picture, and a card that meets it says so as a
// task that runs out of memory does. Run in children whose memory is short (a picture of 4096 a side needs
// 48 MB).
TEST(JpegDecode, NoMemoryIsNotABrokenPicture)
{
#ifdef KESTRELON_SHADOW_MEMORY
    GTEST_SKIP() << "the address space cannot be capped under the sanitizers";
#else
    // Progressive, libjpeg's coefficients are the first large block taken; baseline, the bitmap is.
    const std::string progressive = tsim::EncodeJpeg({.width = 4096,
                                                      .height = 4096,
                                                      .components = 1,
                                                      .progressive = true,
                                                      .pixels = tsim::JpegPixels::Flat});
    const std::string baseline =
        tsim::EncodeJpeg({.width = 4096, .height = 4096, .components = 1, .pixels = tsim::JpegPixels::Flat});
    for (const std::string* picture : {&progressive, &baseline})
    {
        SCOPED_TRACE(picture == &baseline ? "baseline" : "progressive");
        const std::string& bytes = *picture;
        ASSERT_EQ(DecodeJpeg(bytes.data(), bytes.size()).outcome, JpegOutcome::Decoded);
        auto decode = [&bytes]
        {
            const CShortOfMemory shortOfMemory;
            if (!shortOfMemory)
                std::_Exit(9);
            std::_Exit(int(DecodeJpeg(bytes.data(), bytes.size()).outcome));
        };
        EXPECT_EXIT(decode(), ::testing::ExitedWithCode(int(JpegOutcome::OutOfMemory)), "");
    }

    // A file within the limit that there is no memory to read whole (sparse: no disk is taken).
    QTemporaryDir dir;
    const QString path = dir.path() + "/large.jpg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(64) << 20));
    file.close();
    auto load = [&path]
    {
        const CShortOfMemory shortOfMemory;
        if (!shortOfMemory)
            std::_Exit(9);
        std::_Exit(int(LoadJpegFile(path, CHttpClient::kDefaultBodyLimit).outcome));
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(int(JpegOutcome::OutOfMemory)), "");

    const std::string& bytes = progressive;
    auto card = [&bytes]
    {
        MessageBoxScript boxes;
        CardImagePlan plan;
        plan.download = true;
        auto download = std::make_unique<QByteArray>(QByteArray::fromStdString(bytes));
        const CShortOfMemory shortOfMemory;
        if (!shortOfMemory)
            std::_Exit(9);
        CBitmap crop;
        const int result = MakeCardRenditions(plan, QStringLiteral("Card"), std::move(download), crop);
        const auto shown = boxes.Boxes();
        const bool said = shown.size() == 1 && shown[0].text == "Out of memory." &&
                          shown[0].flags == (MB_OK | MB_ICONERROR);
        std::_Exit(result == CARDIMAGE_FAILED && said ? 0 : 1);
    };
    EXPECT_EXIT(card(), ::testing::ExitedWithCode(0), "");
#endif
}
