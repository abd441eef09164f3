// Memory per card: 30,000 realistic cards (or the count given) read from a CSV file into the card list.
// The file is written first, from cards built by the benchmarks' card maker; then everything the setup
// made is released and the heap trimmed, the resident set measured, the file read through the program's
// own reader, the reader's garbage trimmed the same way, and the resident set measured again.
// Counted: the process's resident set (Rss of /proc/self/smaps_rollup: heap, stacks, mapped files) and,
// beside it, its anonymous part; the raw text is the UTF-8 length of the cards' 21 fields.
// Last line: cards_ratio=<resident MB added / raw text MB>.
#include "BenchCards.h"
#include "cards/CardListCtrl.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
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
} // namespace

int main(int argc, char** argv)
{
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
