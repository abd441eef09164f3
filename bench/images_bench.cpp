// Card pictures from bytes already in memory, in three parts.
// Decode: DecodeJpeg against FreeImage's accurate load of the same bytes, over the renditions' pictures and
// a few progressive, grey and 4:4:4 ones, alternately; decode_ratio=<FreeImage time / our time>.
// Hostile shapes: DecodeJpeg alone (FreeImage takes minutes on them) on runs of empty segments, arithmetic
// coding, cut-short bodies, too many scans and the largest bodies a side of IMAGE_MAX_SIDE allows; then how
// soon a decode of the largest stops once its cancel flag is set.
// Renditions: 300 pictures of 223x310 (Original, Full, Crop) and 50 of 480x680 from the alternate server
// (Full as served, Crop), through DownloadCardImage's own steps; a bare FreeImage loop making the same files
// with the same calls; and ImageMagick's mogrify when it is installed. Runs them alternately, prints min and
// median of each and, last, images_ratio=<bare time / our time>.
// KESTRELON_BENCH_QUICK=1 makes the hostile shapes small, for trial runs.
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "cards/CardInfo.h"
#include "download/DownloadJob.h"
#include "images/CardImage.h"
#include "images/ImageFile.h"
#include "util/HttpClient.h"

#include <FreeImage.h>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kSmall = 300;
constexpr int kLarge = 50;
constexpr int kRounds = 11;

struct Input
{
    std::string bytes;
    bool large;
};

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Fresh(const fs::path& dir)
{
    fs::remove_all(dir);
    for (const char* sub : {"o", "f", "c"})
        fs::create_directories(dir / sub);
}

double RunOurs(const std::vector<Input>& inputs, const fs::path& dir)
{
    Fresh(dir);
    CDownloadJob tessaril, server;
    tessaril.m_nImageSource = 1;
    tessaril.m_nImageFormat = 7;
    server.m_nImageSource = 2;
    server.m_nImageFormat = 6;
    tessaril.m_nFilename = server.m_nFilename = 0x10;
    const QString root = QString::fromStdString(dir.string());
    const QString o = root + "/o/", f = root + "/f/", c = root + "/c/";
    CCardInfo card;
    card.m_fields[FIELD_TYPE] = QStringLiteral("Creature");
    // The downloads' buffers, as DownloadBytes hands them over.
    std::vector<std::unique_ptr<QByteArray>> downloads;
    for (const Input& input : inputs)
        downloads.push_back(std::make_unique<QByteArray>(input.bytes.data(), qsizetype(input.bytes.size())));
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const CardImagePlan plan =
            PlanCardImage(inputs[i].large ? &server : &tessaril, card, o, f, c, QString::number(i));
        CBitmap crop;
        if (MakeCardRenditions(plan, QStringLiteral("bench"), std::move(downloads[i]), crop) !=
            CARDIMAGE_DONE)
            std::fprintf(stderr, "card %zu failed\n", i);
    }
    return Seconds(t0);
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

double RunBare(const std::vector<Input>& inputs, const fs::path& dir)
{
    Fresh(dir);
    const std::string root = dir.string();
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const std::string& bytes = inputs[i].bytes;
        const std::string name = std::to_string(i);
        FIMEMORY* mem = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                             DWORD(bytes.size()));
        FIBITMAP* picture = FreeImage_LoadFromMemory(FIF_JPEG, mem, JPEG_ACCURATE);
        FreeImage_CloseMemory(mem);
        FIBITMAP* full = picture;
        if (inputs[i].large)
            WriteBytes(root + "/f/" + name + ".full.jpg", bytes);
        else
        {
            WriteBytes(root + "/o/" + name + ".jpg", bytes);
            full = FreeImage_Copy(picture, 6, 6, int(FreeImage_GetWidth(picture)) - 6,
                                  int(FreeImage_GetHeight(picture)) - 6);
            FreeImage_Unload(picture);
            FreeImage_Save(FIF_JPEG, full, (root + "/f/" + name + ".full.jpg").c_str(), 75);
        }
        const CropRect r = GetCropRect(FreeImage_GetWidth(full), FreeImage_GetHeight(full));
        FIBITMAP* crop = FreeImage_Copy(full, r.left, r.top, r.right, r.bottom);
        FreeImage_Unload(full);
        FreeImage_Save(FIF_JPEG, crop, (root + "/c/" + name + ".jpg").c_str(), 75);
        FreeImage_Unload(crop);
    }
    return Seconds(t0);
}

// ImageMagick: the Fulls and Crops of the same pictures from files on disk.
double RunMogrify(const fs::path& in, const fs::path& dir)
{
    Fresh(dir);
    const std::string i = in.string(), d = dir.string();
    const std::string cmd = "mogrify -path '" + d + "/f' -quality 75 -shave 6x6 '" + i + "'/s*.jpg && " +
                            "mogrify -path '" + d + "/c' -quality 75 -crop 183x133+20+38 +repage '" + i +
                            "'/s*.jpg && " + "mogrify -path '" + d +
                            "/c' -quality 75 -crop 418x305+32+72 +repage '" + i + "'/l*.jpg";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return Seconds(t0);
}

struct Figures
{
    std::vector<double> times;
    void Print(const char* name) const
    {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        std::printf("%-16s min %8.1f ms   median %8.1f ms\n", name, t.front() * 1e3, t[t.size() / 2] * 1e3);
    }
    double Min() const { return *std::min_element(times.begin(), times.end()); }
    double Median() const
    {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
};

// The hostile shapes' sizes: the full ones, or small ones for trial runs.
struct ShapeSizes
{
    size_t padSegments = 160000;
    size_t manySegments = 25000000;
    int side = int(IMAGE_MAX_SIDE);
    int cancelAfterMs = 300;
};

ShapeSizes GetShapeSizes()
{
    const char* quick = std::getenv("KESTRELON_BENCH_QUICK");
    if (quick && *quick && std::string(quick) != "0")
        return {1600, 20000, 1024, 20};
    return {};
}

double DecodeOurs(const std::vector<std::string>& pictures, int& refused)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& bytes : pictures)
        refused += DecodeJpeg(bytes.data(), bytes.size()) == nullptr;
    return Seconds(t0);
}

double DecodeFreeImage(const std::vector<std::string>& pictures, int& refused)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& bytes : pictures)
    {
        FIMEMORY* mem = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                             DWORD(bytes.size()));
        FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, mem, JPEG_ACCURATE);
        FreeImage_CloseMemory(mem);
        refused += dib == nullptr;
        FreeImage_Unload(dib);
    }
    return Seconds(t0);
}

void BenchDecode(const std::vector<Input>& cards)
{
    std::vector<std::string> pictures;
    for (const Input& input : cards)
        pictures.push_back(input.bytes);
    constexpr int kEach = 10;
    for (int k = 0; k < kEach; ++k)
    {
        tsim::JpegOptions options;
        options.seed = uint32_t(2000 + k);
        options.progressive = true;
        pictures.push_back(tsim::EncodeJpeg(options));
        options.progressive = false;
        options.components = 1;
        pictures.push_back(tsim::EncodeJpeg(options));
        options.components = 3;
        options.width = 480;
        options.height = 680;
        options.full444 = true;
        pictures.push_back(tsim::EncodeJpeg(options));
    }
    size_t bytes = 0;
    for (const std::string& p : pictures)
        bytes += p.size();
    Figures ours, freeImage;
    int oursRefused = 0, freeImageRefused = 0;
    DecodeOurs(pictures, oursRefused); // warm
    oursRefused = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        if (round % 2 == 0)
        {
            ours.times.push_back(DecodeOurs(pictures, oursRefused));
            freeImage.times.push_back(DecodeFreeImage(pictures, freeImageRefused));
        }
        else
        {
            freeImage.times.push_back(DecodeFreeImage(pictures, freeImageRefused));
            ours.times.push_back(DecodeOurs(pictures, oursRefused));
        }
    }
    std::printf("decode: %zu pictures (%zu KB): the cards below, %d progressive, %d grey, %d 4:4:4 480x680; "
                "%d rounds\n",
                pictures.size(), bytes / 1024, kEach, kEach, kEach, kRounds);
    ours.Print("ours");
    freeImage.Print("FreeImage");
    if (oursRefused || freeImageRefused)
        std::printf("refused: ours %d, FreeImage %d (over all rounds)\n", oursRefused, freeImageRefused);
    std::printf("decode_ratio=%.2f\n", freeImage.Min() / ours.Min());
}

enum class Expect
{
    Accept,
    Refuse,
    Either
};

struct Shape
{
    std::string name;
    Expect expect;
    std::function<std::string()> make;
};

std::string Thousands(size_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Times DecodeJpeg on each shape, built just before its runs; returns the largest q100 noise picture, which
// the cancel step decodes.
std::string BenchHostileShapes(const ShapeSizes& sizes)
{
    tsim::JpegOptions card;
    const std::string card223 = tsim::EncodeJpeg(card);
    tsim::JpegOptions noise;
    noise.width = noise.height = sizes.side;
    noise.pixels = tsim::JpegPixels::Noise;
    noise.quality = 100;
    noise.full444 = true;
    noise.progressive = true;
    const std::string noise100 = tsim::EncodeJpeg(noise);
    noise.arithmetic = true;
    const std::string arithNoise = tsim::EncodeJpeg(noise);
    tsim::JpegOptions noiseQ75 = noise;
    noiseQ75.arithmetic = noiseQ75.full444 = false;
    noiseQ75.quality = 75;
    const std::string noise75 = tsim::EncodeJpeg(noiseQ75);
    tsim::JpegOptions cardSide = card;
    cardSide.width = cardSide.height = sizes.side;
    cardSide.progressive = true;
    const std::string progressiveSide = tsim::EncodeJpeg(cardSide);

    const std::string side = std::to_string(sizes.side) + "x" + std::to_string(sizes.side);
    const std::string pad = Thousands(sizes.padSegments);
    const std::vector<Shape> shapes = {
        {pad + " empty comments, then a 223x310 card", Expect::Accept,
         [&] { return tsim::WithEmptySegments(card223, 0xFE, sizes.padSegments); }},
        {pad + " empty APP1, then a 223x310 card", Expect::Accept,
         [&] { return tsim::WithEmptySegments(card223, 0xE1, sizes.padSegments); }},
        {Thousands(sizes.manySegments) + " empty comments, no picture", Expect::Refuse,
         [&] { return tsim::EmptySegmentsOnly(0xFE, sizes.manySegments); }},
        {"arithmetic 223x310 card", Expect::Refuse,
         [&]
         {
             tsim::JpegOptions options = card;
             options.arithmetic = true;
             return tsim::EncodeJpeg(options);
         }},
        {"arithmetic progressive 223x310 card", Expect::Refuse,
         [&]
         {
             tsim::JpegOptions options = card;
             options.arithmetic = options.progressive = true;
             return tsim::EncodeJpeg(options);
         }},
        {"arithmetic " + side + " noise q100 4:4:4", Expect::Refuse,
         [&]
         {
             tsim::JpegOptions options = noise;
             options.progressive = false;
             return tsim::EncodeJpeg(options);
         }},
        {"arithmetic progressive " + side + " noise q100 4:4:4", Expect::Refuse, [&] { return arithNoise; }},
        {"the same cut in half, then FF D9", Expect::Refuse,
         [&] { return tsim::CutInHalfWithEnd(arithNoise); }},
        {"progressive 223x310 card, 33 scans", Expect::Refuse,
         [&]
         {
             tsim::JpegOptions options = card;
             options.progressive = true;
             return tsim::WithScans(tsim::EncodeJpeg(options), 33);
         }},
        {"progressive " + side + " card, 32 scans", Expect::Accept,
         [&] { return tsim::WithScans(progressiveSide, 32); }},
        {"progressive " + side + " card, 33 scans", Expect::Refuse,
         [&] { return tsim::WithScans(progressiveSide, 33); }},
        {"progressive " + side + " noise q75", Expect::Accept, [&] { return noise75; }},
        {"progressive " + side + " noise q75, 32 scans", Expect::Accept,
         [&] { return tsim::WithScans(noise75, 32); }},
        {"progressive " + side + " noise q75, 33 scans", Expect::Refuse,
         [&] { return tsim::WithScans(noise75, 33); }},
        {"progressive " + side + " noise q100 4:4:4", Expect::Either, [&] { return noise100; }},
    };
    std::printf("hostile shapes: DecodeJpeg alone, %d runs each (%d for bodies over 40 MB)\n", 5, 3);
    double worst = 0, worstAccepted = -1, worstRefused = -1;
    for (const Shape& shape : shapes)
    {
        const std::string bytes = shape.make();
        const int runs = bytes.size() > (size_t(40) << 20) ? 3 : 5;
        Figures figures;
        bool accepted = false;
        for (int run = 0; run < runs; ++run)
        {
            const auto t0 = std::chrono::steady_clock::now();
            accepted = DecodeJpeg(bytes.data(), bytes.size()) != nullptr;
            figures.times.push_back(Seconds(t0));
        }
        const double median = figures.Median();
        worst = std::max(worst, median);
        double& worstOfKind = accepted ? worstAccepted : worstRefused;
        worstOfKind = std::max(worstOfKind, median);
        const bool surprise = shape.expect != Expect::Either && accepted != (shape.expect == Expect::Accept);
        std::printf("  %-50s %-8s %8.2f MB  min %10.3f ms  median %10.3f ms%s\n", shape.name.c_str(),
                    accepted ? "accepted" : "refused", double(bytes.size()) / (1 << 20), figures.Min() * 1e3,
                    median * 1e3,
                    surprise ? (accepted ? "  (expected refused)" : "  (expected accepted)") : "");
    }
    std::printf("decode_worst_s=%.6f\n", worst);
    auto print = [](const char* key, double seconds)
    {
        if (seconds < 0)
            std::printf("%s=none\n", key);
        else
            std::printf("%s=%.6f\n", key, seconds);
    };
    print("decode_worst_accepted_s", worstAccepted);
    print("decode_worst_refused_s", worstRefused);
    return noise100;
}

// Decodes bytes on a thread, sets the flag after a while and times the return from that moment.
void BenchCancel(const std::string& bytes, int afterMs)
{
    CHttpClient client;
    CCancelFlag& flag = client.m_bCancel;
    constexpr int kRuns = 5;
    Figures latency;
    int endedFirst = 0, notCanceled = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        flag = false;
        bool canceled = false;
        std::chrono::steady_clock::time_point returned;
        std::thread decoder(
            [&]
            {
                CBitmap dib = DecodeJpeg(bytes.data(), bytes.size(), &flag, &canceled);
                returned = std::chrono::steady_clock::now();
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        const auto set = std::chrono::steady_clock::now();
        flag = true;
        decoder.join();
        if (returned < set)
            ++endedFirst;
        else
        {
            notCanceled += !canceled;
            latency.times.push_back(std::chrono::duration<double>(returned - set).count());
        }
    }
    flag = false;
    std::printf("cancel: %.2f MB of progressive noise, flag set after %d ms, %d runs\n",
                double(bytes.size()) / (1 << 20), afterMs, kRuns);
    if (endedFirst)
        std::printf("cancel: %d runs ended before the flag was set\n", endedFirst);
    if (notCanceled)
        std::printf("cancel: %d runs did not report the cancel\n", notCanceled);
    if (latency.times.empty())
        std::printf("cancel_ms        none measured\n");
    else
        std::printf("cancel_ms        min %8.2f ms   median %8.2f ms\n", latency.Min() * 1e3,
                    latency.Median() * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kestrelon-images-bench";
    fs::create_directories(work / "in");
    std::vector<Input> inputs;
    for (int k = 0; k < kSmall + kLarge; ++k)
    {
        const bool large = k >= kSmall;
        Input input{tsim::MakeCardJpeg(1000 + k, large ? 480 : 223, large ? 680 : 310), large};
        // Built in steps: GCC 12 warns (-Wrestrict) about a literal + std::to_string(...) temporary here.
        std::string name = large ? "l" : "s";
        name += std::to_string(k);
        name += ".jpg";
        WriteBytes((work / "in" / name).string(), input.bytes);
        inputs.push_back(std::move(input));
    }
    const bool mogrify = std::system("command -v mogrify >/dev/null 2>&1") == 0;

    BenchDecode(inputs);
    const ShapeSizes sizes = GetShapeSizes();
    const std::string largest = BenchHostileShapes(sizes);
    BenchCancel(largest, sizes.cancelAfterMs);

    Figures ours, bare, magick;
    RunOurs(inputs, work / "warm"); // the library's tables and the page cache
    for (int round = 0; round < kRounds; ++round)
    {
        // Which goes first alternates, so that neither always meets the other's pending disk work.
        if (round % 2 == 0)
        {
            ours.times.push_back(RunOurs(inputs, work / "ours"));
            bare.times.push_back(RunBare(inputs, work / "bare"));
        }
        else
        {
            bare.times.push_back(RunBare(inputs, work / "bare"));
            ours.times.push_back(RunOurs(inputs, work / "ours"));
        }
        if (mogrify)
        {
            const double t = RunMogrify(work / "in", work / "magick");
            if (t >= 0)
                magick.times.push_back(t);
        }
    }
    size_t small = 0, large = 0;
    for (const Input& input : inputs)
        (input.large ? large : small) += input.bytes.size();
    std::printf("%d cards of 223x310 (Original, Full, Crop; %zu KB) and %d of 480x680 (Full, Crop; %zu KB), "
                "%d rounds\n",
                kSmall, small / 1024, kLarge, large / 1024, kRounds);
    ours.Print("ours");
    bare.Print("bare FreeImage");
    if (!magick.times.empty())
        magick.Print("mogrify");
    else
        std::printf("mogrify          not installed: skipped\n");
    std::printf("images_ratio=%.2f\n", bare.Min() / ours.Min());
    fs::remove_all(work);
    return 0;
}
