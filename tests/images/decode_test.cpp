// The picture decode: the same bitmaps FreeImage's accurate load made of every kind of picture, the
// pictures it refuses, and a cancel that stops it.
#include "ImagesFixture.h"
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "images/ImageFile.h"
#include "util/HttpClient.h"

#include <chrono>
#include <thread>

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

CBitmap Decode(const std::string& bytes)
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

tsim::JpegOptions Options(void (*change)(tsim::JpegOptions&))
{
    tsim::JpegOptions options;
    change(options);
    return options;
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
        {"baseline, 4:4:4", tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.full444 = true; }))},
        {"progressive", tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.progressive = true; }))},
        {"progressive, 4:4:4, quality 100", tsim::EncodeJpeg(Options(
                                                [](tsim::JpegOptions& s)
                                                {
                                                    s.progressive = s.full444 = true;
                                                    s.quality = 100;
                                                }))},
        {"grey", tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.components = 1; }))},
        {"grey, progressive", tsim::EncodeJpeg(Options(
                                  [](tsim::JpegOptions& s)
                                  {
                                      s.components = 1;
                                      s.progressive = true;
                                  }))},
        {"restart markers", tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.restartRows = 2; }))},
        {"CMYK", tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.components = 4; }))},
        {"YCCK", tsim::EncodeJpeg(Options(
                     [](tsim::JpegOptions& s)
                     {
                         s.components = 4;
                         s.ycck = true;
                     }))},
        {"300 x 150 dots per inch", tsim::EncodeJpeg(Options(
                                        [](tsim::JpegOptions& s)
                                        {
                                            s.densityUnit = 1;
                                            s.xDensity = 300;
                                            s.yDensity = 150;
                                        }))},
        {"118 dots per centimetre", tsim::EncodeJpeg(Options(
                                        [](tsim::JpegOptions& s)
                                        {
                                            s.densityUnit = 2;
                                            s.xDensity = s.yDensity = 118;
                                        }))},
        {"sides that are no multiple of a block", tsim::EncodeJpeg(Options(
                                                      [](tsim::JpegOptions& s)
                                                      {
                                                          s.width = 37;
                                                          s.height = 21;
                                                      }))},
        {"as the site simulator writes it", tsim::MakeCardJpeg(7, 223, 310)},
        {"480 x 680 noise", tsim::EncodeJpeg(Options(
                                [](tsim::JpegOptions& s)
                                {
                                    s.width = 480;
                                    s.height = 680;
                                    s.pixels = tsim::JpegPixels::Noise;
                                }))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const CBitmap before = FreeImageLoad(c.bytes);
        const CBitmap now = Decode(c.bytes);
        ASSERT_TRUE(before && now);
        EXPECT_EQ(Difference(before.get(), now.get()), "");
        EXPECT_TRUE(SavedFull(before.get()) == SavedFull(now.get())) << "the saved Fulls differ";
    }
}

TEST(JpegDecode, NoSegmentOfThePictureReachesItsRenditions)
{
    const std::string bytes =
        tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.comment = "scanned by hand"; }));
    const CBitmap now = Decode(bytes);
    ASSERT_TRUE(now);
    EXPECT_EQ(Difference(FreeImageLoad(bytes).get(), now.get()), "");
    const std::string full = SavedFull(now.get());
    EXPECT_EQ(full.find("scanned by hand"), std::string::npos);
    EXPECT_EQ(tsim::JpegMarkers(full), tsim::JpegMarkers(SavedFull(Decode(tsim::EncodeJpeg({})).get())));
}

TEST(JpegDecode, WhatIsRefusedAndWhatIsNot)
{
    const std::string card = tsim::EncodeJpeg({});
    const std::string progressive =
        tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.progressive = true; }));
    const std::string arithmetic =
        tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.arithmetic = true; }));
    const std::string arithmeticProgressive = tsim::EncodeJpeg(Options(
        [](tsim::JpegOptions& s)
        {
            s.arithmetic = true;
            s.progressive = true;
        }));
    auto afterStart = [&card](const std::string& segment)
    { return card.substr(0, 2) + segment + card.substr(2); };
    const struct
    {
        const char* what;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"160,000 empty comments before the picture", tsim::WithEmptySegments(card, 0xFE, 160000), true},
        {"160,000 empty APP1 segments before the picture", tsim::WithEmptySegments(card, 0xE1, 160000), true},
        {"a million empty comments and no picture", tsim::EmptySegmentsOnly(0xFE, 1000000), false},
        {"arithmetic coding", arithmetic, false},
        {"arithmetic coding, progressive", arithmeticProgressive, false},
        {"arithmetic progressive, cut in half with an end marker",
         tsim::CutInHalfWithEnd(arithmeticProgressive), false},
        {"a Huffman picture with arithmetic conditioning",
         afterStart(std::string("\xFF\xCC\x00\x04\x00\x10", 6)), false},
        {"a marker of no known kind", afterStart(std::string("\xFF\xF0\x00\x02", 4)), true},
        {"progressive, cut in half with an end marker", tsim::CutInHalfWithEnd(progressive), false},
        {"progressive, the last byte missing", progressive.substr(0, progressive.size() - 1), false},
        {"as many scans as allowed",
         tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.scans = IMAGE_MAX_SCANS; })), true},
        {"one scan more",
         tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.scans = IMAGE_MAX_SCANS + 1; })), false},
        {"a side of one pixel more than allowed",
         tsim::EncodeJpeg(Options([](tsim::JpegOptions& s) { s.width = 4097; })), false},
        {"nothing but the start marker", card.substr(0, 2), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 1u);
        const CBitmap dib = Decode(c.bytes);
        ASSERT_EQ(dib != nullptr, c.decodes);
        if (dib)
        {
            EXPECT_EQ(FreeImage_GetWidth(dib.get()), 223u);
        }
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
            bool canceled = false;
            const CBitmap dib = fromFile ? LoadJpegFile(path, &cancel, &canceled)
                                         : DecodeJpeg(huge.data(), huge.size(), &cancel, &canceled);
            if (setter.joinable())
                setter.join();
            EXPECT_FALSE(dib);
            EXPECT_TRUE(canceled);
        }
    cancel.store(false);

    // Without a cancel the same picture decodes.
    bool canceled = true;
    EXPECT_TRUE(DecodeJpeg(huge.data(), huge.size(), &cancel, &canceled));
    EXPECT_FALSE(canceled);
}
