// Card renditions from bytes already in memory: 300 pictures of 223x310 (Original, Full, Crop) and 50 of
// 480x680 from the alternate server (Full as served, Crop), through DownloadCardImage's own steps; a bare
// FreeImage loop making the same files with the same calls; and ImageMagick's mogrify when it is installed.
// Runs them alternately, prints min and median of each and, last, images_ratio=<bare time / our time>.
#include "SimImages.h"
#include "cards/CardInfo.h"
#include "download/DownloadJob.h"
#include "images/CardImage.h"

#include <FreeImage.h>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
};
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
