// Saving and reading a 30,000-card database: XML, CSV, Excel CSV and SQLite saves, XML, CSV and Excel CSV
// reads. Prints "<operation> <milliseconds> <file>" per operation (best of several runs); the script
// scripts/bench.d/files.sh puts the figures beside cp and the sqlite3 shell.
#include "cards/CardListCtrl.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>

namespace
{
const char* const kWords[] = {"storm", "ancient", "guardian", "of",     "the",   "crimson",
                              "vale",  "whisper", "iron",     "drake",  "sun",   "shadow",
                              "bloom", "ward",    "ember",    "tide",   "Élan",  "Ætherborn",
                              "forge", "spirit",  "wild",     "keeper", "night", "lantern"};

QString Words(std::mt19937& rng, int minLength, int maxLength)
{
    const int length = std::uniform_int_distribution<int>(minLength, maxLength)(rng);
    QString text;
    while (text.size() < length)
    {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromUtf8(kWords[rng() % (sizeof kWords / sizeof *kWords)]);
    }
    return text;
}

// Card texts of realistic lengths; some rules, flavor texts and rulings run over several lines.
QString Paragraphs(std::mt19937& rng, int maxLines, int minLength, int maxLength)
{
    const int lines = std::uniform_int_distribution<int>(1, maxLines)(rng);
    QStringList parts;
    for (int i = 0; i < lines; ++i)
        parts << Words(rng, minLength, maxLength) + QStringLiteral(", \"quoted\" {2}{U}.");
    return parts.join(QLatin1Char('\n'));
}

CCardInfo MakeCard(std::mt19937& rng, int index)
{
    CCardInfo card;
    QString* f = card.m_fields;
    f[FIELD_ID] = QString::number(100000 + index);
    f[FIELD_LANG] = QStringLiteral("English");
    f[FIELD_NAME] = Words(rng, 8, 24);
    f[FIELD_ALTART] = index % 17 == 0 ? QStringLiteral("2") : QString();
    f[FIELD_COST] = QStringLiteral("{%1}{U}{B}").arg(index % 7);
    f[FIELD_COLOR] = QStringLiteral("Blue/Black");
    f[FIELD_TYPE] = QStringLiteral("Creature — ") + Words(rng, 6, 18);
    f[FIELD_SET] = QStringLiteral("Set %1").arg(index % 108);
    f[FIELD_RARITY] = QStringLiteral("Rare");
    f[FIELD_POWER] = QString::number(index % 6);
    f[FIELD_TOUGHNESS] = QString::number(index % 5 + 1);
    f[FIELD_RULES] = Paragraphs(rng, 3, 40, 140);
    if (index % 2 == 0)
    {
        f[FIELD_PRINTEDNAME] = f[FIELD_NAME];
        f[FIELD_PRINTEDTYPE] = f[FIELD_TYPE];
        f[FIELD_PRINTEDRULES] = f[FIELD_RULES];
        f[FIELD_FLAVOR] = Paragraphs(rng, 2, 20, 90);
        f[FIELD_CARDNUM] = QString::number(index % 300 + 1);
        f[FIELD_ARTIST] = Words(rng, 8, 20);
        f[FIELD_RULINGS] = Paragraphs(rng, 4, 60, 200);
    }
    f[FIELD_WATERMARK] = index % 9 == 0 ? QStringLiteral("Guild") : QString();
    f[FIELD_SETS] = QStringLiteral("Set A, Set B, Set %1").arg(index % 108);
    return card;
}

using Clock = std::chrono::steady_clock;

// Runs run several times and returns the best time from the moment it returns to its end.
double BestMs(int runs, const std::function<Clock::time_point()>& run)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = run();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int count = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int runs = 5;
    platform::SetMessageBoxHook(
        [](const QString& text, unsigned)
        {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return IDOK;
        });

    CCardListCtrl list;
    std::mt19937 rng(20240601);
    for (int i = 0; i < count; ++i)
        list.AddCard(MakeCard(rng, i));

    struct Format
    {
        const char* name;
        int saveType;
        int openType; // -1: not read back
        const char* file;
    } formats[] = {{"xml", SAVE_XML, OPEN_XML, "cards.xml"},
                   {"csv", SAVE_CSV_UTF8, OPEN_CSV, "cards.csv"},
                   {"excel", SAVE_CSV_UTF16, OPEN_TSV, "cards.tsv"},
                   {"sqlite", SAVE_SQLITE, -1, "cards.db"}};
    bool ok = true;
    for (const Format& format : formats)
    {
        const QString path = dir + QLatin1Char('/') + QLatin1String(format.file);
        const double save = BestMs(runs,
                                   [&]
                                   {
                                       const auto start = Clock::now();
                                       ok = SaveCardDatabase(path, format.saveType, list) && ok;
                                       return start;
                                   });
        std::printf("save_%s %.2f %s\n", format.name, save, qPrintable(path));
        if (format.openType < 0)
            continue;
        std::optional<CCardListCtrl> target;
        const double read = BestMs(runs,
                                   [&]
                                   {
                                       target.reset(); // the previous run's list is not part of the read
                                       const auto start = Clock::now();
                                       target.emplace();
                                       ok = OpenCardDatabase(path, format.openType, *target) &&
                                            target->GetItemCount() == count && ok;
                                       return start;
                                   });
        std::printf("read_%s %.2f %s\n", format.name, read, qPrintable(path));
    }

    // Shares of the XML read that are not the reader's own: the document reader, and the list itself.
    QFile xml(dir + QStringLiteral("/cards.xml"));
    xml.open(QIODevice::ReadOnly);
    const QByteArray text = xml.readAll();
    std::optional<CXmlDocument> document;
    const double parse = BestMs(runs,
                                [&]
                                {
                                    document.reset();
                                    const auto start = Clock::now();
                                    document.emplace();
                                    ok = document->Parse(text.constData()) == 0 && ok;
                                    return start;
                                });
    std::printf("info_xml_document_parse %.2f\n", parse);
    std::vector<CCardInfo> cards;
    for (int r = 0; r < count; ++r)
        cards.push_back(*list.GetCard(r));
    std::optional<CCardListCtrl> filled;
    const double fill = BestMs(runs,
                               [&]
                               {
                                   filled.reset();
                                   const auto start = Clock::now();
                                   filled.emplace();
                                   for (CCardInfo card : cards)
                                   {
                                       card.BuildDisplay();
                                       filled->AddCard(card);
                                   }
                                   return start;
                               });
    std::printf("info_list_fill %.2f\n", fill);
    return ok ? 0 : 1;
}
