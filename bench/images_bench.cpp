// Card pictures from bytes already in memory, in three parts.
// Decode: DecodeJpeg against FreeImage's accurate load of the same bytes, over the renditions' pictures and
// a few progressive, grey and 4:4:4 ones, alternately; decode_ratio=<FreeImage time / our time>.
// Hostile shapes: DecodeJpeg alone (FreeImage takes minutes on them) on runs of empty segments, arithmetic
// coding, cut-short bodies, too many scans (also hidden in segments of an unknown marker, where a reader
// that skips segments by their length sees none), a frame hidden the same way, a second frame after the
// most scans allowed, and the largest bodies a side of IMAGE_MAX_SIDE allows; then how soon a decode of the
// largest stops once its cancel flag is set.
// Renditions: 300 pictures of 223x310 (Original, Full, Crop) and 50 of 480x680 from the alternate server
// (Full as served, Crop), through DownloadCardImage's own steps; a bare FreeImage loop making the same files
// with the same calls; and ImageMagick's mogrify when it is installed. Runs them alternately, prints min and
// median of each and, last, images_ratio=<bare time / our time>. Before it, one line per speed target
// says whether the run met it.
// KESTRELON_BENCH_QUICK=1 makes the hostile shapes small, for trial runs.
#include "BenchTimes.h"
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "cards/CardInfo.h"
#include "download/DownloadJob.h"
#include "images/CardImage.h"
#include "images/ImageFile.h"
#include "images/JpegDecode.h"
#include "util/CancelFlag.h"

#include <FreeImage.h>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kSmall = 300;
constexpr int kLarge = 50;
constexpr int kRounds = 11;

// The speed targets.
constexpr double kDecodeRatioAtLeast = 0.95;
constexpr double kImagesRatioAtLeast = 0.9;
constexpr double kWorstDecodeUnderS = 2;
constexpr double kCancelUnderMs = 100;
constexpr size_t kAcceptedTargetBytes = size_t(16) << 20; // accepted bodies up to this size...
constexpr double kAcceptedUnderS = 2;                     // ...decode within this
constexpr double kRefusedUnderS = 0.010;                  // a hostile shape's refusal, unless its row says

struct Input
{
    std::string bytes;
    bool large;
};

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void PrintTimes(const char* name, const Times& times)
{
    std::printf("%-16s min %8.1f ms   median %8.1f ms\n", name, times.Min(), times.Median());
}

// Each target's verdict, kept until the end so that they read as one block.
class CTargets
{
public:
    void Check(const std::string& target, bool met, const std::string& figure)
    {
        m_lines.push_back({target, figure, met});
    }
    void Print() const
    {
        std::printf("targets:\n");
        for (const Line& line : m_lines)
            std::printf("  %-7s %-52s %s\n", line.met ? "met" : "MISSED", line.target.c_str(),
                        line.figure.c_str());
    }

private:
    struct Line
    {
        std::string target, figure;
        bool met;
    };
    std::vector<Line> m_lines;
};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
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
    return Ms(t0);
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
    return Ms(t0);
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
    return Ms(t0);
}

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
        refused += DecodeJpeg(bytes.data(), bytes.size()).outcome != JpegOutcome::Decoded;
    return Ms(t0);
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
    return Ms(t0);
}

struct Picture
{
    const char* what;
    tsim::JpegOptions options = {};
};

void BenchDecode(const std::vector<Input>& cards, CTargets& targets)
{
    // Besides the cards, kEach pictures of each kind, the seed going on from 2000.
    constexpr int kEach = 10;
    const Picture kinds[] = {
        {.what = "progressive", .options = {.progressive = true}},
        {.what = "grey", .options = {.components = 1}},
        {.what = "4:4:4 480x680", .options = {.width = 480, .height = 680, .full444 = true}},
    };
    std::vector<std::string> pictures;
    for (const Input& input : cards)
        pictures.push_back(input.bytes);
    for (int k = 0; k < kEach; ++k)
        for (const Picture& kind : kinds)
        {
            tsim::JpegOptions options = kind.options;
            options.seed = uint32_t(2000 + k);
            pictures.push_back(tsim::EncodeJpeg(options));
        }
    size_t bytes = 0;
    for (const std::string& p : pictures)
        bytes += p.size();
    Times ours, freeImage;
    int oursRefused = 0, freeImageRefused = 0;
    DecodeOurs(pictures, oursRefused); // warm
    oursRefused = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        if (round % 2 == 0)
        {
            ours.ms.push_back(DecodeOurs(pictures, oursRefused));
            freeImage.ms.push_back(DecodeFreeImage(pictures, freeImageRefused));
        }
        else
        {
            freeImage.ms.push_back(DecodeFreeImage(pictures, freeImageRefused));
            ours.ms.push_back(DecodeOurs(pictures, oursRefused));
        }
    }
    std::string made;
    for (const Picture& kind : kinds)
        made += ", " + std::to_string(kEach) + " " + kind.what;
    std::printf("decode: %zu pictures (%zu KB): the cards below%s; %d rounds\n", pictures.size(),
                bytes / 1024, made.c_str(), kRounds);
    PrintTimes("ours", ours);
    PrintTimes("FreeImage", freeImage);
    if (oursRefused || freeImageRefused)
        std::printf("refused: ours %d, FreeImage %d (over all rounds)\n", oursRefused, freeImageRefused);
    const double ratio = freeImage.Min() / ours.Min();
    std::printf("decode_ratio=%.2f\n", ratio);
    targets.Check(Format("decode_ratio >= %.2f", kDecodeRatioAtLeast), ratio >= kDecodeRatioAtLeast,
                  Format("%.2f", ratio));
}

enum class Expect
{
    Accept,
    Refuse,
    Either
};

// What is done to the encoded picture.
enum class Form
{
    AsEncoded,
    EmptySegmentsFirst, // count empty segments of marker right after the start marker
    EmptySegmentsOnly,  // a start marker and count empty segments of marker: no picture
    CutInHalf,          // the first half, then an end marker
    Scans,              // count scans in all, the added ones inside segments of marker when it is set
    FrameHidden,        // the frame inside a segment of marker
    SecondFrame,        // count scans in all, then the frame a second time before the end marker
};

struct HostileShape
{
    std::string what;
    Expect expect;
    tsim::JpegOptions options = {};
    Form form = Form::AsEncoded;
    size_t count = 0;
    unsigned char marker = 0;
    double refuseUnderS = kRefusedUnderS;
};

std::string Make(const HostileShape& shape)
{
    switch (shape.form)
    {
    case Form::EmptySegmentsOnly:
        return tsim::EmptySegmentsOnly(shape.marker, shape.count);
    case Form::EmptySegmentsFirst:
        return tsim::WithEmptySegments(tsim::EncodeJpeg(shape.options), shape.marker, shape.count);
    case Form::CutInHalf:
        return tsim::CutInHalfWithEnd(tsim::EncodeJpeg(shape.options));
    case Form::Scans:
        return tsim::WithScans(tsim::EncodeJpeg(shape.options), int(shape.count), shape.marker);
    case Form::FrameHidden:
        return tsim::WithFrameHidden(tsim::EncodeJpeg(shape.options), shape.marker);
    case Form::SecondFrame:
        return tsim::WithSecondFrame(tsim::WithScans(tsim::EncodeJpeg(shape.options), int(shape.count)));
    case Form::AsEncoded:
        break;
    }
    return tsim::EncodeJpeg(shape.options);
}

// ": a; b; c", or nothing for no names.
std::string Listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
    {
        out += out.empty() ? ": " : "; ";
        out += name;
    }
    return out;
}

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

// Times DecodeJpeg on each shape, built just before its runs, against its limit: an accepted body up to
// kAcceptedTargetBytes decodes under kAcceptedUnderS, a refusal comes within the row's refuseUnderS.
void BenchHostileShapes(const ShapeSizes& sizes, CTargets& targets)
{
    using enum Expect;
    using enum Form;
    using tsim::JpegPixels::Flat, tsim::JpegPixels::Noise;
    const int s = sizes.side;
    const std::string sq = std::to_string(s) + "x" + std::to_string(s);
    const std::string pad = Thousands(sizes.padSegments);
    // A shape a row, over the lines its picture's options take (clang-format would give each option a
    // line of its own).
    // clang-format off
    const std::vector<HostileShape> shapes = {
        {.what = pad + " empty comments, then a 223x310 card", .expect = Accept,
         .form = EmptySegmentsFirst, .count = sizes.padSegments, .marker = 0xFE},
        {.what = pad + " empty APP1, then a 223x310 card", .expect = Accept,
         .form = EmptySegmentsFirst, .count = sizes.padSegments, .marker = 0xE1},
        // The marker pass reads every one of them before it knows there is no picture.
        {.what = Thousands(sizes.manySegments) + " empty comments, no picture", .expect = Refuse,
         .form = EmptySegmentsOnly, .count = sizes.manySegments, .marker = 0xFE, .refuseUnderS = 1},
        {.what = "arithmetic 223x310 card", .expect = Refuse, .options = {.arithmetic = true}},
        {.what = "arithmetic progressive 223x310 card", .expect = Refuse,
         .options = {.progressive = true, .arithmetic = true}},
        {.what = "arithmetic " + sq + " noise q100 4:4:4", .expect = Refuse,
         .options = {.width = s, .height = s, .quality = 100, .arithmetic = true, .full444 = true,
                     .pixels = Noise}},
        {.what = "arithmetic progressive " + sq + " noise q100 4:4:4", .expect = Refuse,
         .options = {.width = s, .height = s, .quality = 100, .progressive = true, .arithmetic = true,
                     .full444 = true, .pixels = Noise}},
        {.what = "the same cut in half, then FF D9", .expect = Refuse,
         .options = {.width = s, .height = s, .quality = 100, .progressive = true, .arithmetic = true,
                     .full444 = true, .pixels = Noise},
         .form = CutInHalf, .refuseUnderS = kAcceptedUnderS},
        {.what = "progressive 223x310 card, 33 scans", .expect = Refuse,
         .options = {.progressive = true}, .form = Scans, .count = 33},
        {.what = "progressive " + sq + " card, 32 scans", .expect = Accept,
         .options = {.width = s, .height = s, .progressive = true}, .form = Scans, .count = 32},
        {.what = "progressive " + sq + " card, 33 scans", .expect = Refuse,
         .options = {.width = s, .height = s, .progressive = true}, .form = Scans, .count = 33},
        {.what = "progressive " + sq + " noise q75", .expect = Accept,
         .options = {.width = s, .height = s, .progressive = true, .pixels = Noise}},
        // A cut is found only when the decoder reaches it, within the time an accepted body may take.
        {.what = "progressive " + sq + " noise q75 cut in half, then FF D9", .expect = Refuse,
         .options = {.width = s, .height = s, .progressive = true, .pixels = Noise},
         .form = CutInHalf, .refuseUnderS = kAcceptedUnderS},
        {.what = "progressive " + sq + " noise q75, 32 scans", .expect = Accept,
         .options = {.width = s, .height = s, .progressive = true, .pixels = Noise},
         .form = Scans, .count = 32},
        {.what = "progressive " + sq + " noise q75, 33 scans", .expect = Refuse,
         .options = {.width = s, .height = s, .progressive = true, .pixels = Noise},
         .form = Scans, .count = 33},
        // libjpeg stops at a second frame only once it has read every scan before it; the pass sees it.
        {.what = "progressive " + sq + " noise q75, 32 scans, then a second frame", .expect = Refuse,
         .options = {.width = s, .height = s, .progressive = true, .pixels = Noise},
         .form = SecondFrame, .count = 32},
        {.what = "progressive " + sq + " noise q100 4:4:4", .expect = Either,
         .options = {.width = s, .height = s, .quality = 100, .progressive = true, .full444 = true,
                     .pixels = Noise}},
        // Inside segments of an unknown marker: passing over the marker, libjpeg reads into them, where a
        // length-skipping pass would step over.
        {.what = "4,000 scans in FF F0 segments, progressive " + sq + " flat grey", .expect = Refuse,
         .options = {.width = s, .height = s, .components = 1, .progressive = true, .pixels = Flat},
         .form = Scans, .count = 4000, .marker = 0xF0},
        {.what = "arithmetic 1024x1024 card, its frame in an FF F0 segment", .expect = Refuse,
         .options = {.width = 1024, .height = 1024, .arithmetic = true}, .form = FrameHidden, .marker = 0xF0},
    };
    // clang-format on
    std::printf("hostile shapes: DecodeJpeg alone, %d runs each (%d for bodies over 40 MB); scans: as the "
                "decoder counted them; limit: of the median\n",
                5, 3);
    double worst = 0, worstAccepted = -1, worstRefused = -1, worstAcceptedInTarget = 0;
    std::vector<std::string> slowAccepted, lateRefusals, surprises;
    for (const HostileShape& shape : shapes)
    {
        const std::string bytes = Make(shape);
        if (bytes.empty())
        {
            std::printf("  %-62s could not be built\n", shape.what.c_str());
            surprises.push_back(shape.what + " not built");
            continue;
        }
        const int runs = bytes.size() > (size_t(40) << 20) ? 3 : 5;
        Times times;
        JpegDecoded decoded;
        for (int run = 0; run < runs; ++run)
        {
            decoded = {}; // the last run's bitmap is freed outside the time
            const auto t0 = std::chrono::steady_clock::now();
            decoded = DecodeJpeg(bytes.data(), bytes.size());
            times.ms.push_back(Ms(t0));
        }
        const bool accepted = decoded.outcome == JpegOutcome::Decoded;
        const double median = times.Median() / 1e3;
        worst = std::max(worst, median);
        double& worstOfKind = accepted ? worstAccepted : worstRefused;
        worstOfKind = std::max(worstOfKind, median);
        // The limit this shape's verdict is held to; none for an accepted body over the target's size.
        double limit = accepted ? kAcceptedUnderS : shape.refuseUnderS;
        if (accepted && bytes.size() > kAcceptedTargetBytes)
            limit = -1;
        const bool late = limit >= 0 && median >= limit;
        if (accepted && limit >= 0 && median >= worstAcceptedInTarget)
            worstAcceptedInTarget = median;
        if (late)
            (accepted ? slowAccepted : lateRefusals).push_back(shape.what);
        const bool surprise = shape.expect != Either && accepted != (shape.expect == Accept);
        if (surprise)
            surprises.push_back(shape.what + (accepted ? " accepted" : " refused"));
        char limitText[32] = "no limit";
        if (limit >= 0)
            std::snprintf(limitText, sizeof limitText, "< %4.0f ms %s", limit * 1e3, late ? "MISSED" : "met");
        std::printf("  %-62s %-8s %8.2f MB %5d scans  min %10.3f ms  median %10.3f ms  %s%s\n",
                    shape.what.c_str(), accepted ? "accepted" : "refused", double(bytes.size()) / (1 << 20),
                    decoded.scans, times.Min(), median * 1e3, limitText,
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

    targets.Check(Format("decode_worst_s < %.0f", kWorstDecodeUnderS), worst < kWorstDecodeUnderS,
                  Format("%.3f s", worst));
    targets.Check(Format("accepted bodies up to 16 MB decode under %.0f s", kAcceptedUnderS),
                  slowAccepted.empty(),
                  Format("slowest %.3f s", worstAcceptedInTarget) + Listed(slowAccepted));
    targets.Check(Format("hostile refusals under %.0f ms (or their row's limit)", kRefusedUnderS * 1e3),
                  lateRefusals.empty(),
                  lateRefusals.empty() ? "each within its limit" : "late" + Listed(lateRefusals));
    targets.Check("hostile shapes accepted or refused as expected", surprises.empty(),
                  surprises.empty() ? "all" : "not" + Listed(surprises));
}

// The largest body a side allows: progressive q100 4:4:4 noise, which the cancel step decodes.
std::string LargestBody(int side)
{
    return tsim::EncodeJpeg({.width = side,
                             .height = side,
                             .quality = 100,
                             .progressive = true,
                             .full444 = true,
                             .pixels = tsim::JpegPixels::Noise});
}

// Decodes bytes on a thread, sets the flag after a while and times the return from that moment.
void BenchCancel(const std::string& bytes, int afterMs, CTargets& targets)
{
    CCancelFlag flag;
    constexpr int kRuns = 5;
    Times latency;
    int endedFirst = 0, notCanceled = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        flag = false;
        JpegOutcome outcome = JpegOutcome::Decoded;
        std::chrono::steady_clock::time_point returned;
        std::thread decoder(
            [&]
            {
                outcome = DecodeJpeg(bytes.data(), bytes.size(), &flag).outcome;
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
            notCanceled += outcome != JpegOutcome::Canceled;
            latency.ms.push_back(std::chrono::duration<double, std::milli>(returned - set).count());
        }
    }
    flag = false;
    std::printf("cancel: %.2f MB of progressive noise, flag set after %d ms, %d runs\n",
                double(bytes.size()) / (1 << 20), afterMs, kRuns);
    if (endedFirst)
        std::printf("cancel: %d runs ended before the flag was set\n", endedFirst);
    if (notCanceled)
        std::printf("cancel: %d runs did not report the cancel\n", notCanceled);
    const std::string target = Format("cancel_ms < %.0f", kCancelUnderMs);
    if (latency.ms.empty())
    {
        std::printf("cancel_ms=none\n");
        targets.Check(target, false, "none measured");
        return;
    }
    const double worst = *std::max_element(latency.ms.begin(), latency.ms.end());
    std::printf("cancel: min %.2f ms, median %.2f ms, max %.2f ms\n", latency.Min(), latency.Median(), worst);
    std::printf("cancel_ms=%.2f\n", latency.Median());
    targets.Check(target, latency.Median() < kCancelUnderMs && !notCanceled,
                  Format("%.2f ms", latency.Median()) + (notCanceled ? ", not all canceled" : ""));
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

    CTargets targets;
    BenchDecode(inputs, targets);
    const ShapeSizes sizes = GetShapeSizes();
    BenchHostileShapes(sizes, targets);
    BenchCancel(LargestBody(sizes.side), sizes.cancelAfterMs, targets);

    Times ours, bare, magick;
    RunOurs(inputs, work / "warm"); // the library's tables and the page cache
    for (int round = 0; round < kRounds; ++round)
    {
        // Which goes first alternates, so that neither always meets the other's pending disk work.
        if (round % 2 == 0)
        {
            ours.ms.push_back(RunOurs(inputs, work / "ours"));
            bare.ms.push_back(RunBare(inputs, work / "bare"));
        }
        else
        {
            bare.ms.push_back(RunBare(inputs, work / "bare"));
            ours.ms.push_back(RunOurs(inputs, work / "ours"));
        }
        if (mogrify)
        {
            const double t = RunMogrify(work / "in", work / "magick");
            if (t >= 0)
                magick.ms.push_back(t);
        }
    }
    size_t small = 0, large = 0;
    for (const Input& input : inputs)
        (input.large ? large : small) += input.bytes.size();
    std::printf("%d cards of 223x310 (Original, Full, Crop; %zu KB) and %d of 480x680 (Full, Crop; %zu KB), "
                "%d rounds\n",
                kSmall, small / 1024, kLarge, large / 1024, kRounds);
    PrintTimes("ours", ours);
    PrintTimes("bare FreeImage", bare);
    if (!magick.ms.empty())
        PrintTimes("mogrify", magick);
    else
        std::printf("mogrify          not installed: skipped\n");
    const double ratio = bare.Min() / ours.Min();
    targets.Check(Format("images_ratio >= %.1f", kImagesRatioAtLeast), ratio >= kImagesRatioAtLeast,
                  Format("%.2f", ratio));
    targets.Print();
    std::printf("images_ratio=%.2f\n", ratio);
    fs::remove_all(work);
    return 0;
}
