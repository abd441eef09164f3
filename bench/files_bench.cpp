// Saving and reading a card database (30,000 cards unless told otherwise), with the floors of the same
// work timed in the same run: the XML read against reading the file, a pugixml parse and the same records
// built; the SQLite export against a bare sqlite3_exec loop over the same statements. Ours and each floor
// alternate, round after round; every input is built before anything is timed.
// Prints "<operation> <min ms> <median ms> <CPU min ms> <CPU median ms> [<file>]" per operation and the
// two floor ratios;
// scripts/bench.d/files.sh adds cp of each written file and the sqlite3 shell.
// Arguments: folder, card count, rounds, and optionally prefixes of the operations to run alone, separated
// by commas (for a profiler, or for runs at other sizes).
#include "BenchCards.h"
#include "cards/CardList.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "files/SqliteExport.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace
{
using bench::MakeCard;

using Clock = std::chrono::steady_clock;

// Samples of every operation, printed in the order first timed.
struct Timings
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::vector<double>>
        cpuSamples; // this thread's CPU time: less noisy on a busy machine
    std::map<std::string, std::string> files;

    // Runs prepare (untimed), then run (timed).
    void Time(const std::string& name, const std::function<void()>& run,
              const std::function<void()>& prepare = {})
    {
        if (prepare)
            prepare();
        // What the last operation freed is merged now, not inside the next one's first larger allocation
        // (a request of this size merges the freed small blocks); the memory stays with the process, as
        // it does in the program.
        void* volatile merge = std::malloc(4096);
        std::free(merge);
        const double cpuStart = ThreadCpuMs();
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        const double cpu = ThreadCpuMs() - cpuStart;
        if (!samples.count(name))
            order.push_back(name);
        samples[name].push_back(elapsed.count());
        cpuSamples[name].push_back(cpu);
    }
    static double ThreadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double Min(const std::string& name, bool cpu = false) const
    {
        const auto& v = (cpu ? cpuSamples : samples).at(name);
        return *std::min_element(v.begin(), v.end());
    }
    double Median(const std::string& name, bool cpu = false) const
    {
        std::vector<double> v = (cpu ? cpuSamples : samples).at(name);
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

std::string FieldKey(int f)
{
    return StringToUtf8(QString::fromWCharArray(g_CardFieldKeys[f]));
}

// The floor of the XML read: the file read whole, a pugixml parse in place, and the same records built
// (fields from UTF-8, display copies) into a vector; the document goes at the end, as ours does.
size_t FloorReadXml(const QString& path, std::vector<CCardInfo>& cards)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::unique_ptr<char[]> buffer(new char[size_t(length) + 1]);
    const size_t got = std::fread(buffer.get(), 1, size_t(length), file);
    std::fclose(file);
    if (got != size_t(length))
        return 0;
    buffer[size_t(length)] = '\0';
    pugi::xml_document document;
    if (!document.load_buffer_inplace(buffer.get(), size_t(length)))
        return 0;
    static const std::string keys[CARD_FIELD_COUNT] = {
        FieldKey(0),  FieldKey(1),  FieldKey(2),  FieldKey(3),  FieldKey(4),  FieldKey(5),  FieldKey(6),
        FieldKey(7),  FieldKey(8),  FieldKey(9),  FieldKey(10), FieldKey(11), FieldKey(12), FieldKey(13),
        FieldKey(14), FieldKey(15), FieldKey(16), FieldKey(17), FieldKey(18), FieldKey(19), FieldKey(20)};
    for (pugi::xml_node card : document.child("ruv_card_information").child("cards").children("card"))
    {
        CCardInfo record;
        for (pugi::xml_node element : card.children())
        {
            const char* name = element.name();
            for (int f = 0; f < CARD_FIELD_COUNT; ++f)
                if (keys[f] == name)
                {
                    record.m_fields.SetUtf8(f, element.child_value());
                    break;
                }
        }
        record.BuildDisplay();
        cards.push_back(std::move(record));
    }
    return cards.size();
}

// The floor of the SQLite export: the same statements, built beforehand, each run by sqlite3_exec.
bool FloorSqlite(const QString& path, const std::vector<std::string>& statements)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (size_t i = 0; ok && i < statements.size(); ++i)
        ok = sqlite3_exec(db, statements[i].c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// The export's statements, as the export writes them.
std::vector<std::string> SqliteStatements(const CCardList& list)
{
    std::vector<std::string> statements;
    statements.push_back("PRAGMA page_size = 4096; PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF");
    std::string sql = "CREATE TABLE RUVCardInfo(";
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        sql += (f ? ", `" : "`") + FieldKey(f) + "`" +
               (f == FIELD_ID ? " INTEGER PRIMARY KEY" : " TEXT NOT NULL");
    statements.push_back(sql + ")");
    statements.push_back("CREATE INDEX `name_index` ON RUVCardInfo(`name`)");
    statements.push_back("BEGIN TRANSACTION");
    for (int row = 0; row < list.GetItemCount(); ++row)
    {
        sql = "INSERT INTO RUVCardInfo VALUES(";
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            sql += (f ? ", " : "") + SqlQuote(list.GetCard(row)->m_fields[f]);
        statements.push_back(sql + ")");
    }
    statements.push_back("END TRANSACTION");
    return statements;
}

// An empty file, as the save dispatcher leaves it for the export.
void EmptyFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int count = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string only = argc > 4 ? argv[4] : "";
    platform::SetMessageBoxHook(
        [](const QString& text, unsigned)
        {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return IDOK;
        });

    CCardList list;
    std::mt19937 rng(20240601);
    for (int i = 0; i < count; ++i)
        list.AddCard(MakeCard(rng, i));

    struct Format
    {
        const char* name;
        int saveType;
        int openType; // -1: not read back
        const char* file;
        QString path;
    } formats[] = {{"xml", SAVE_XML, OPEN_XML, "cards.xml", {}},
                   {"csv", SAVE_CSV_UTF8, OPEN_CSV, "cards.csv", {}},
                   {"excel", SAVE_CSV_UTF16, OPEN_TSV, "cards.tsv", {}},
                   {"sqlite", SAVE_SQLITE, -1, "cards.db", {}}};
    bool ok = true;
    for (Format& format : formats)
    {
        format.path = dir + QLatin1Char('/') + QLatin1String(format.file);
        // The reads' inputs exist before the first timed operation.
        if (format.openType >= 0)
            ok = SaveCardDatabase(format.path, format.saveType, list) && ok;
    }
    const QString& xmlPath = formats[0].path;
    const QString sqlitePath = dir + QStringLiteral("/export.db");
    const QString floorDbPath = dir + QStringLiteral("/floor.db");
    const std::vector<std::string> statements = SqliteStatements(list);
    QByteArray xmlText;
    {
        QFile xml(xmlPath);
        xml.open(QIODevice::ReadOnly);
        xmlText = xml.readAll();
    }
    std::vector<CCardInfo> cards;
    for (int r = 0; r < count; ++r)
        cards.push_back(*list.GetCard(r));

    Timings t;
    auto wanted = [&only](const char* name)
    {
        if (only.empty())
            return true;
        for (const QString& prefix : QString::fromStdString(only).split(QLatin1Char(',')))
            if (QString::fromLatin1(name).startsWith(prefix))
                return true;
        return false;
    };
    std::optional<CCardList> target;
    std::optional<CXmlDocument> document;
    std::vector<CCardInfo> floorCards;
    for (int round = 0; round < rounds; ++round)
    {
        // Ours first in even rounds, the floor first in odd ones. Ours comes first in round 0, so that the
        // export sets up the SQLite library before anything else uses it, as it does in the program.
        const bool oursFirst = round % 2 == 0;
        for (Format& format : formats)
        {
            const std::string name = format.name;
            if (wanted(("save_" + name).c_str()))
            {
                t.Time("save_" + name,
                       [&] { ok = SaveCardDatabase(format.path, format.saveType, list) && ok; });
                t.files["save_" + name] = format.path.toStdString();
            }
            // The XML read is timed below, beside its floor.
            if (format.openType < 0 || format.openType == OPEN_XML || !wanted(("read_" + name).c_str()))
                continue;
            t.Time(
                "read_" + name,
                [&] {
                    ok = OpenCardDatabase(format.path, format.openType, *target) &&
                         target->GetItemCount() == count && ok;
                },
                [&]
                {
                    target.reset(); // neither the previous list's end nor the new one's start is timed
                    target.emplace();
                });
            t.files["read_" + name] = format.path.toStdString();
        }

        auto oursRead = [&]
        {
            t.files["read_xml_ours"] = xmlPath.toStdString();
            if (wanted("read_xml_ours"))
                t.Time(
                    "read_xml_ours",
                    [&] {
                        ok = OpenCardDatabase(xmlPath, OPEN_XML, *target) &&
                             target->GetItemCount() == count && ok;
                    },
                    [&]
                    {
                        target.reset();
                        target.emplace();
                    });
        };
        auto floorRead = [&]
        {
            if (wanted("read_xml_floor"))
                t.Time(
                    "read_xml_floor", [&] { ok = FloorReadXml(xmlPath, floorCards) == size_t(count) && ok; },
                    [&]
                    {
                        floorCards.clear();
                        floorCards.shrink_to_fit();
                    });
        };
        auto oursSqlite = [&]
        {
            if (wanted("sqlite_ours"))
                t.Time(
                    "sqlite_ours", [&] { ok = WriteSqliteDatabase(sqlitePath, list) && ok; },
                    [&] { EmptyFile(sqlitePath); });
        };
        auto floorSqlite = [&]
        {
            if (wanted("sqlite_floor"))
                t.Time(
                    "sqlite_floor", [&] { ok = FloorSqlite(floorDbPath, statements) && ok; },
                    [&] { EmptyFile(floorDbPath); });
        };
        if (oursFirst)
        {
            oursSqlite();
            floorSqlite();
            oursRead();
            floorRead();
        }
        else
        {
            floorSqlite();
            oursSqlite();
            floorRead();
            oursRead();
        }

        // Shares of the XML read that are not the reader's own: the document reader, and the list itself.
        if (wanted("info_xml_document_parse"))
            t.Time(
                "info_xml_document_parse", [&] { ok = document->Parse(xmlText.constData()) == 0 && ok; },
                [&]
                {
                    document.reset();
                    document.emplace();
                });
        if (wanted("info_xml_document_free"))
        {
            document.reset();
            document.emplace();
            ok = document->Parse(xmlText.constData()) == 0 && ok;
            t.Time("info_xml_document_free", [&] { document.reset(); });
        }
        if (wanted("info_list_fill"))
            t.Time(
                "info_list_fill",
                [&]
                {
                    for (CCardInfo card : cards)
                    {
                        card.BuildDisplay();
                        target->AddCard(card);
                    }
                },
                [&]
                {
                    target.reset();
                    target.emplace();
                });
    }
    target.reset();
    document.reset();

    for (const std::string& name : t.order)
    {
        const auto file = t.files.find(name);
        std::printf("%s %.2f %.2f %.2f %.2f%s%s\n", name.c_str(), t.Min(name), t.Median(name),
                    t.Min(name, true), t.Median(name, true), file != t.files.end() ? " " : "",
                    file != t.files.end() ? file->second.c_str() : "");
    }
    auto ratio = [&t](const char* line, const std::string& ours, const std::string& floor)
    {
        if (!t.samples.count(ours) || !t.samples.count(floor))
            return;
        std::printf("%s=%.2f (median %.2f; CPU time min %.2f, median %.2f)\n", line,
                    t.Min(ours) / t.Min(floor), t.Median(ours) / t.Median(floor),
                    t.Min(ours, true) / t.Min(floor, true), t.Median(ours, true) / t.Median(floor, true));
    };
    // The high-water mark stays 0 when the library keeps no memory statistics.
    std::printf("info_sqlite_memory_statistics %s\n", sqlite3_memory_highwater(0) > 0 ? "on" : "off");
    ratio("sqlite_ratio", "sqlite_ours", "sqlite_floor");
    ratio("read_floor_ratio", "read_xml_ours", "read_xml_floor");
    return ok ? 0 : 1;
}
