// Memory per card: 30,000 realistic cards (or the count given) read from a CSV file into the card list.
// The file is written first, from cards built by the benchmarks' card maker; then everything the setup
// made is released and the heap trimmed, the resident set measured, the file read through the program's
// own reader, the reader's garbage trimmed the same way, and the resident set measured again.
// Counted: the process's resident set (Rss of /proc/self/smaps_rollup: heap, stacks, mapped files) and,
// beside it, its anonymous part; the raw text is the UTF-8 length of the cards' 21 fields.
// Last line: cards_ratio=<resident MB added / raw text MB>.
// With --nul-run MB PLACE DIR instead: the peak resident set (getrusage's ru_maxrss) of reading a CSV of the
// title row and one card with a run of MB megabytes of NUL bytes at the end of its last field, unquoted
// (PLACE "end"), or in the middle of its quoted rules (PLACE "middle"); the card must read back without them.
// With --endless-body instead: the peak resident set (ru_maxrss, minus nothing) of downloading a card
// picture whose body never ends, as the images task does (CHttpClient::GetBytes with the default body
// limit), and whether it stayed within the limit plus 32 MB. The simulator serves it from a child process
// and this process makes nothing else, so the whole peak is the download's and the libraries' few MB; no
// resident size is subtracted, which could hide a peak reached before it was taken.
#include "BenchCards.h"
#include "KestrelonConfig.h"
#include "TessarilSim.h"
#include "cards/CardListCtrl.h"
#include "download/PageDownload.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"
#include "util/HttpClient.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Resident
{
    long long rssKb = 0;
    long long anonKb = 0;
};

// Resident memory now, after giving the heap's free pages back.
Resident Measure()
{
    malloc_trim(0);
    Resident r;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, f))
        {
            long long kb = 0;
            if (std::sscanf(line, "Rss: %lld kB", &kb) == 1)
                r.rssKb = kb;
            else if (std::sscanf(line, "Anonymous: %lld kB", &kb) == 1)
                r.anonKb = kb;
        }
        std::fclose(f);
    }
    if (r.rssKb == 0) // no smaps_rollup: statm's resident pages
        if (FILE* f = std::fopen("/proc/self/statm", "r"))
        {
            long long size = 0, resident = 0;
            if (std::fscanf(f, "%lld %lld", &size, &resident) == 2)
                r.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
            std::fclose(f);
        }
    return r;
}

double Mb(long long kb)
{
    return double(kb) / 1024.0;
}

long long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

// The --nul-run measurement; its own process, as the peak only ever rises.
int NulRun(int megabytes, bool middle, const QString& dir)
{
    const QString path = dir + QStringLiteral("/memory_nul_run.csv");
    const QString marker = QStringLiteral("NUL-RUN-GOES-HERE");
    CCardList source;
    {
        std::mt19937 rng(20240601);
        // Card 1 has no rulings, so the end run is unquoted; its rules are quoted (they hold quotes).
        CCardInfo card = bench::MakeCard(rng, 1);
        const int f = middle ? FIELD_RULES : CARD_FIELD_COUNT - 1;
        QString text = card.m_fields[f];
        card.m_fields[f] = middle ? text.insert(text.size() / 2, marker) : text + marker;
        source.AddCard(card);
    }
    if (!SaveCardDatabase(path, SAVE_CSV_UTF8, source))
        return 1;
    // The file again with the NUL bytes in place of the marker.
    QByteArray bytes;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        bytes = in.readAll();
    }
    const qsizetype at = bytes.indexOf(marker.toUtf8());
    if (at < 0)
        return 1;
    if (FILE* out = std::fopen(qPrintable(path), "wb"))
    {
        static const char zeros[65536] = {};
        std::fwrite(bytes.constData(), 1, size_t(at), out);
        for (long long left = (long long)megabytes << 20; left > 0; left -= (long long)sizeof zeros)
            std::fwrite(zeros, 1, size_t(std::min<long long>(left, sizeof zeros)), out);
        std::fwrite(bytes.constData() + at + marker.size(), 1, size_t(bytes.size() - at - marker.size()),
                    out);
        if (std::fclose(out) != 0)
            return 1;
    }
    else
        return 1;
    bytes.clear();
    bytes.squeeze();
    // What should come back: the card as it was, without the marker.
    std::vector<QString> expected;
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        expected.push_back(QString(source.GetCard(0)->m_fields[f]).remove(marker));
    source.ClearCards();

    const Resident before = Measure();
    const long long peakBefore = PeakKb();
    CCardList list;
    const bool ok = OpenCardDatabase(path, OPEN_CSV, list);
    const long long peak = PeakKb();
    QFile::remove(path);
    bool same = ok && list.GetItemCount() == 1;
    for (int f = 0; same && f < CARD_FIELD_COUNT; ++f)
        same = QString(list.GetCard(0)->m_fields[f]) == expected[f];
    if (!same)
    {
        std::fprintf(stderr, "the card did not read back without its NUL bytes\n");
        return 1;
    }
    std::printf("nul_run_mb=%d (%s)\n", megabytes,
                middle ? "in the middle of the rules" : "at the end of the last field");
    std::printf("resident_before_read_mb=%.2f (peak so far %.2f MB)\n", Mb(before.rssKb), Mb(peakBefore));
    std::printf("peak_resident_mb=%.2f\n", Mb(peak));
    return 0;
}

// Serves an endless body for every card picture until the parent closes hDone; writes the proxy address
// to hAddress first. Runs in a child forked before the parent made any thread.
[[noreturn]] void ServeEndlessPictures(int argc, char** argv, int hAddress, int hDone)
{
    QCoreApplication app(argc, argv); // the image handler draws with Qt's JPEG writer
    tsim::Server server;
    if (!server.Start())
        std::_Exit(1);
    server.AddFault({"/Handlers/Image.ashx", tsim::Fault::EndlessBody});
    const std::string address = server.ProxyUrl() + "\n";
    if (write(hAddress, address.data(), address.size()) != ssize_t(address.size()))
        std::_Exit(1);
    close(hAddress);
    char c;
    while (read(hDone, &c, 1) > 0)
    {
    }
    server.Stop();
    std::_Exit(0);
}

// The --endless-body measurement. No application object and no simulator in this process: its peak is the
// download's, on top of the libraries' few megabytes.
int EndlessBody(int argc, char** argv)
{
    int address[2], done[2];
    if (pipe(address) != 0 || pipe(done) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0)
    {
        close(address[0]);
        close(done[1]);
        ServeEndlessPictures(argc, argv, address[1], done[0]);
    }
    close(address[1]);
    close(done[0]);
    std::string proxy;
    for (char c; read(address[0], &c, 1) == 1 && c != '\n';)
        proxy += c;
    close(address[0]);
    if (proxy.empty())
        return 1;
    setenv("http_proxy", proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    CHttpClient* client = GetHttpClient();
    const Resident before = Measure();
    int status = -1;
    size_t size = 0;
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    try
    {
        const std::unique_ptr<QByteArray> bytes = client->GetBytes(
            QStringLiteral("http://" KESTRELON_SITE_HOST "/Handlers/Image.ashx?multiverseid=1&type=card"),
            status, nullptr, DOWNLOAD_TIMEOUT);
        size = bytes ? size_t(bytes->size()) : 0;
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long peak = PeakKb();
    client->Close();
    close(done[1]);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);

    const double limitMb = double(client->m_nBodyLimit) / (1 << 20);
    const double targetMb = limitMb + 32;
    std::printf("endless_body: status %d, %.2f MB kept%s, %.2f s (limit %.0f MB)\n", status,
                double(size) / (1 << 20), failed ? ", out of memory" : "", seconds, limitMb);
    std::printf("resident_before_download_mb=%.2f\n", Mb(before.rssKb));
    std::printf("body_peak_mb=%.2f\n", Mb(peak));
    std::printf("targets:\n");
    std::printf("  %-7s %-52s %.2f MB\n", Mb(peak) <= targetMb ? "met" : "MISSED",
                ("body_peak_mb <= " + std::to_string(int(targetMb)) + " (body limit + 32)").c_str(),
                Mb(peak));
    return status == 0 && !failed && size > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--endless-body") == 0)
        return EndlessBody(argc, argv);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30000;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString path = dir + QStringLiteral("/memory_cards.csv");
    platform::SetMessageBoxHook(
        [](const QString& text, unsigned)
        {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return IDOK;
        });
    if (argc > 4 && std::strcmp(argv[1], "--nul-run") == 0)
        return NulRun(std::max(1, std::atoi(argv[2])), std::strcmp(argv[3], "middle") == 0,
                      QString::fromLocal8Bit(argv[4]));

    // The input, built and written before anything is measured.
    size_t rawBytes = 0;
    {
        CCardList source;
        std::mt19937 rng(20240601);
        for (int i = 0; i < count; ++i)
            source.AddCard(bench::MakeCard(rng, i));
        for (int row = 0; row < source.GetItemCount(); ++row)
            for (int f = 0; f < CARD_FIELD_COUNT; ++f)
                rawBytes += size_t(QString(source.GetCard(row)->m_fields[f]).toUtf8().size());
        if (!SaveCardDatabase(path, SAVE_CSV_UTF8, source))
        {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }

    // The list the cards go into exists before the first measure, as the main window's grid does.
    auto list = std::make_unique<CCardList>();
    auto grid = std::make_unique<CCardListCtrl>(*list);
    grid->CreateColumns();
    grid->FlushPendingRows();
    const Resident before = Measure();
    const bool ok = OpenCardDatabase(path, OPEN_CSV, *list);
    grid->FlushPendingRows();
    const Resident after = Measure();
    QFile::remove(path);
    if (!ok || list->GetItemCount() != count)
    {
        std::fprintf(stderr, "read %d cards of %d\n", list->GetItemCount(), count);
        return 1;
    }

    const long long addedKb = after.rssKb - before.rssKb;
    const double rawMb = double(rawBytes) / (1024.0 * 1024.0);
    std::printf("cards=%d\n", count);
    std::printf("raw_text_mb=%.2f (UTF-8 of the 21 fields; %.0f bytes a card)\n", rawMb,
                double(rawBytes) / count);
    std::printf("resident_added_mb=%.2f (Rss %.2f -> %.2f MB; %.0f bytes a card)\n", Mb(addedKb),
                Mb(before.rssKb), Mb(after.rssKb), double(addedKb) * 1024.0 / count);
    std::printf("anonymous_added_mb=%.2f\n", Mb(after.anonKb - before.anonKb));
    std::printf("cards_ratio=%.2f\n", Mb(addedKb) / rawMb);
    return 0;
}
