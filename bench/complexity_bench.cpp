// Growth on hostile input: each shape is timed at one size and at four times that size (1 MB and 4 MB of
// text, or 8,000 and 32,000 cards), best of 16 runs at each, the two sizes in turns, and its growth printed
// as time at 4x / time at 1x. Linear work grows about 4 times, quadratic work 16 times. Plain pages and files
// are the controls. Every size runs in warm memory (as in the XML benchmark). Last line:
// worst_growth=<the largest growth>.
#include "BenchGrid.h"
#include "app/MainDlg.h"
#include "download/CardText.h"
#include "download/CompactSpoiler.h"
#include "download/TextSpoiler.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kBlocks = 8;
constexpr int kRunsPerBlock = 2;
constexpr size_t kMegabyte = size_t(1) << 20;

// A shape: prepare builds the input for a scale (1 or 4) outside the timing; run does the timed work.
struct Shape
{
    const char* name;
    std::function<void(int scale)> prepare;
    std::function<void()> run;
    std::function<void()> release; // drops what the run made, outside the timing
};

// The best run at each scale. The two scales take turns in blocks of kRunsPerBlock runs each, so that a
// busy spell on the machine falls on both alike, and both get the same number of runs (the best of more
// runs would favour one scale).
std::pair<double, double> BestMs(const Shape& shape)
{
    double best[2] = {1e300, 1e300};
    for (int block = 0; block < kBlocks; ++block)
        for (int s = 0; s < 2; ++s)
        {
            shape.prepare(s == 0 ? 1 : 4);
            for (int i = 0; i < kRunsPerBlock; ++i)
            {
                const auto start = Clock::now();
                shape.run();
                const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
                best[s] = std::min(best[s], elapsed.count());
                if (shape.release)
                    shape.release();
            }
        }
    return {best[0], best[1]};
}

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A page shaped like the text spoiler: label/value rows per card.
std::string PlainPage(size_t bytes)
{
    std::string page = std::string(kDeclaration) + "<html><body><div class=\"textspoiler\"><table>\n";
    for (int id = 100000; page.size() < bytes; ++id)
    {
        const std::string ids = std::to_string(id);
        page +=
            "<tr><td>Name:</td><td><a class=\"nameLink\" href=\"../Card/Details.aspx?multiverseid=" + ids +
            "\">Card " + ids +
            "</a></td></tr>\n<tr><td>Cost:</td><td>2{W}{U}</td></tr>\n"
            "<tr><td>Type:</td><td>Creature  &#8212; Angel</td></tr>\n"
            "<tr><td>Rules Text:</td><td>Flying &amp; vigilance.<br />When it enters, draw a card.</td>"
            "</tr>\n<tr><td>Set/Rarity:</td><td>Alpha Rare, Beta Common</td></tr>\n";
    }
    return page + "</table></div></body></html>\n";
}

// One element whose attributes all have different names.
std::string AttributeNamesPage(size_t bytes)
{
    std::string page = std::string(kDeclaration) + "<r";
    for (int i = 0; page.size() < bytes; ++i)
        page += " a" + std::to_string(i) + "=\"\"";
    return page + "/>";
}

// Sibling elements that all have different names.
std::string SiblingNamesPage(size_t bytes)
{
    std::string page = std::string(kDeclaration) + "<r>";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<e" + std::to_string(i) + "/>";
    return page + "</r>";
}

// Attribute values whose quote never closes.
std::string OpenQuotesPage(size_t bytes)
{
    std::string page = std::string(kDeclaration) + "<r>";
    while (page.size() < bytes)
        page += "<b a=\"x/>";
    return page + "</r>";
}

// A text spoiler whose rows are all one card: its first run named first, every later run named other
// with the same id (a split card's halves, a flip card's faces), each merged into that one card.
std::string OneCardPage(size_t bytes, const std::string& first, const std::string& other)
{
    std::string page = std::string(kDeclaration) + "<html><body><div class=\"textspoiler\"><table>\n";
    for (int run = 0; page.size() < bytes; ++run)
        page += "<tr><td>Name:</td><td><a href=\"../Card/Details.aspx?multiverseid=100000\">" +
                (run == 0 ? first : other) +
                "</a></td></tr>\n<tr><td>Cost:</td><td>{1}{R}</td></tr>\n"
                "<tr><td>Type:</td><td>Instant</td></tr>\n<tr><td>Pow/Tgh:</td><td>(2/2)</td></tr>\n"
                "<tr><td>Rules Text:</td><td>Deal 2 damage.</td></tr>\n"
                "<tr><td>Set/Rarity:</td><td>Alpha Rare</td></tr>\n";
    return page + "</table></div></body></html>\n";
}

std::string SplitHalvesPage(size_t bytes)
{
    return OneCardPage(bytes, "Ardent // Brisk (Ardent)", "Ardent // Brisk (Brisk)");
}

std::string FlipFacesPage(size_t bytes)
{
    return OneCardPage(bytes, "Ardent", "Ardent (Corvus)");
}

// A compact spoiler table: row by row a card's link and the links of its printings in the set.
std::string CompactPage(const std::vector<std::vector<int>>& rows)
{
    std::string page =
        std::string(kDeclaration) +
        "<html><body><table class=\"compact\"><tr><th>Card</th><th/><th/><th/><th/><th/></tr>\n";
    for (const std::vector<int>& row : rows)
    {
        page += "<tr><td><a href=\"../Card/Details.aspx?multiverseid=" + std::to_string(row[0]) +
                "\">Card</a></td><td/><td/><td/><td/><td><div>";
        for (size_t k = 1; k < row.size(); ++k)
            page += "<a href=\"../Card/Details.aspx?multiverseid=" + std::to_string(row[k]) +
                    "\"><img src=\"../Handlers/Image.ashx?type=symbol&amp;set=SET&amp;size=small\"/></a>";
        page += "</div></td></tr>\n";
    }
    return page + "</table></body></html>\n";
}

CCardInfo Card(int id)
{
    const QString ids = QString::number(id);
    return CCardInfo(ids, QStringLiteral("Card ") + ids, QStringLiteral("{2}{G}"), QStringLiteral("Green"),
                     QStringLiteral("Creature - Beast"), QStringLiteral("Set"), QStringLiteral("Common"),
                     QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("Trample."),
                     QStringLiteral("Alpha Common, Beta Common"));
}

void FillList(bench::GridList& list, const std::vector<int>& ids)
{
    for (int id : ids)
        list.AddCard(Card(id));
    list.FlushPendingRows();
}

QString g_dir;

QString SaveFile(const char* name, int type, const std::vector<CCardInfo>& cards)
{
    CCardList list;
    for (const CCardInfo& card : cards)
        list.AddCard(card);
    const QString path = g_dir + QLatin1Char('/') + QLatin1String(name);
    SaveCardDatabase(path, type, list);
    return path;
}
} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the heap, for both sizes alike. Left to its own thresholds, the heap reuses
    // what the 1x runs free but hands the 4x runs fresh pages each time, and the growth then shows the cost
    // of first touching a page (tens of microseconds on a virtual machine) rather than the work done.
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 1 << 30))
        std::printf("warning: the heap may give memory back between runs\n");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    g_dir = temp.path();
    platform::SetMessageBoxHook(
        [](const QString& text, unsigned)
        {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return IDOK;
        });

    std::string text;                      // the page or text of the current shape
    std::unique_ptr<CXmlDocument> doc;     // what a parse made
    std::unique_ptr<bench::GridList> list; // the list a shape works on
    std::vector<int> ids;
    QString path;
    int openType = OPEN_CSV;
    bool ok = true;

    auto parse = [&]
    {
        doc = std::make_unique<CXmlDocument>();
        ok = doc->Parse(text.c_str()) == XML_PARSE_OK && ok;
    };
    auto dropDoc = [&] { doc.reset(); };
    auto pageShape = [&](const char* name, std::string (*make)(size_t)) {
        return Shape{name, [&text, make](int scale) { text = make(kMegabyte * size_t(scale)); }, parse,
                     dropDoc};
    };
    auto readFile = [&]
    {
        list = std::make_unique<bench::GridList>();
        ok = OpenCardDatabase(path, openType, *list) && ok;
    };
    auto dropList = [&] { list.reset(); };

    std::vector<Shape> shapes;
    shapes.push_back(pageShape("page_plain", PlainPage));
    shapes.push_back(pageShape("page_attribute_names", AttributeNamesPage));
    shapes.push_back(pageShape("page_sibling_names", SiblingNamesPage));
    shapes.push_back(pageShape("page_open_quotes", OpenQuotesPage));

    // The text spoiler of one card with thousands of split halves or flip faces: read, then merged.
    auto mergeShape = [&](const char* name, std::string (*make)(size_t))
    {
        return Shape{name, [&text, make](int scale) { text = make(kMegabyte * size_t(scale)); },
                     [&]
                     {
                         parse();
                         const CXmlNode* div = FindXmlElement(doc.get(), "div", "class", "textspoiler");
                         list = std::make_unique<bench::GridList>();
                         QStringList setIds;
                         AddSpoilerCards(*list,
                                         ReadSpoilerTable(div->GetChild("table"), QStringLiteral("Alpha")),
                                         setIds);
                         ok = list->GetItemCount() == 1 && ok;
                     },
                     [&]
                     {
                         doc.reset();
                         list.reset();
                     }};
    };
    shapes.push_back(mergeShape("merge_split_halves", SplitHalvesPage));
    shapes.push_back(mergeShape("merge_flip_faces", FlipFacesPage));

    // A set whose compact rows give every card one more printing: each goes in right below its card.
    std::vector<CompactRow> compactRows;
    shapes.push_back(Shape{"compact_variants",
                           [&](int scale)
                           {
                               const int cards = 8000 * scale;
                               ids.clear();
                               std::vector<std::vector<int>> rows;
                               for (int i = 0; i < cards; ++i)
                               {
                                   ids.push_back(100000 + i);
                                   rows.push_back({100000 + i, 100000 + i, 900000 + i});
                               }
                               text = CompactPage(rows);
                           },
                           [&]
                           {
                               list = std::make_unique<bench::GridList>();
                               FillList(*list, ids);
                               parse();
                               const CXmlNode* table = FindXmlElement(doc.get(), "table", "class", "compact");
                               const std::vector<CompactRow> rows =
                                   ReadCompactTable(table, QStringLiteral("SET"));
                               {
                                   bench::GridBatch batch(*list); // as the compact spoiler does
                                   for (const CompactRow& row : rows)
                                       ApplyCompactRow(*list, row);
                               }
                               QCoreApplication::processEvents();
                               ok = list->GetItemCount() == 2 * int(ids.size()) && ok;
                           },
                           [&]
                           {
                               doc.reset();
                               list.reset();
                           }});

    // One card whose printings cell links 10,000 (40,000) printings, each twice.
    shapes.push_back(Shape{"compact_many_links",
                           [&](int scale)
                           {
                               const int links = 10000 * scale;
                               std::vector<int> row{100000};
                               for (int i = 0; i < links; ++i)
                                   row.push_back(200000 + i % (links / 2));
                               text = CompactPage({row});
                           },
                           [&]
                           {
                               list = std::make_unique<bench::GridList>();
                               FillList(*list, {100000});
                               parse();
                               const CXmlNode* table = FindXmlElement(doc.get(), "table", "class", "compact");
                               const std::vector<CompactRow> rows =
                                   ReadCompactTable(table, QStringLiteral("SET"));
                               {
                                   bench::GridBatch batch(*list);
                                   for (const CompactRow& row : rows)
                                       ApplyCompactRow(*list, row);
                               }
                               QCoreApplication::processEvents();
                           },
                           [&]
                           {
                               doc.reset();
                               list.reset();
                           }});

    // A quarter of the cards deleted from the front. The list's own cost is timed in one batch; each delete
    // in a batch of its own (as the language pages go card by card, each card's translations put in and
    // its English row taken out) adds the view's cost: a translation that replaces one row leaves the
    // count unchanged, and a batch that shrinks the list costs the view (Qt's header) a walk over all rows.
    // mode 0: one batch; 1: card by card, each card translated; 2: card by card, every other card only
    // deleted (a batch that shrinks the list).
    auto deleteFront = [&](int mode)
    {
        list = std::make_unique<bench::GridList>();
        FillList(*list, ids);
        std::unique_ptr<bench::GridBatch> lock;
        if (mode == 0)
            lock = std::make_unique<bench::GridBatch>(*list);
        for (size_t i = 0; i < ids.size() / 4; ++i)
        {
            if (mode == 0)
            {
                list->DeleteCard(QString::number(ids[i]));
                continue;
            }
            {
                bench::GridBatch each(*list);
                if (mode == 1 || i % 2 == 0) // a translation in place of the English row
                    list->InsertTranslation(QString::number(ids[i]), QString::number(ids[i] + 5000000),
                                            QString(), QStringLiteral("French"), 1);
                list->DeleteCard(QString::number(ids[i]));
            }
            QCoreApplication::processEvents();
        }
        lock.reset();
        QCoreApplication::processEvents();
    };
    auto frontIds = [&](int scale)
    {
        ids.clear();
        for (int i = 0; i < 8000 * scale; ++i)
            ids.push_back(100000 + i);
    };
    shapes.push_back(Shape{"list_delete_front", frontIds, [&] { deleteFront(0); }, dropList});
    shapes.push_back(Shape{"list_translations_card_by_card", frontIds, [&] { deleteFront(1); }, dropList});
    // Not counted in worst_growth: the view's part, which the list cannot change.
    shapes.push_back(Shape{"info_view_shrinking_batches", frontIds, [&] { deleteFront(2); }, dropList});

    // Ids that are all multiples of a large power of two, added and then each found.
    shapes.push_back(Shape{"list_colliding_ids",
                           [&](int scale)
                           {
                               ids.clear();
                               for (int i = 1; i <= 8000 * scale; ++i)
                                   ids.push_back(i * 65536);
                           },
                           [&]
                           {
                               list = std::make_unique<bench::GridList>();
                               FillList(*list, ids);
                               for (int id : ids)
                                   ok = list->FindCardRow(QString::number(id)) >= 0 && ok;
                           },
                           dropList});

    // Files: a plain CSV and XML card file as controls, a CSV file whose one card has 1 MB (4 MB) of
    // commas in its printings.
    auto fileShape = [&](const char* name, int saveType, int readType, bool commas)
    {
        return Shape{name,
                     [&, name, saveType, readType, commas](int scale)
                     {
                         std::vector<CCardInfo> cards;
                         if (commas)
                         {
                             CCardInfo card = Card(100000);
                             card.m_fields[FIELD_SETS] =
                                 QString(qsizetype(kMegabyte) * scale, QLatin1Char(','));
                             cards.push_back(card);
                         }
                         else
                             for (int i = 0; i < 8000 * scale; ++i)
                                 cards.push_back(Card(100000 + i));
                         path = SaveFile(name, saveType, cards);
                         openType = readType;
                     },
                     readFile, dropList};
    };
    shapes.push_back(fileShape("csv_plain", SAVE_CSV_UTF8, OPEN_CSV, false));
    shapes.push_back(fileShape("xml_file_plain", SAVE_XML, OPEN_XML, false));
    shapes.push_back(fileShape("csv_commas_in_printings", SAVE_CSV_UTF8, OPEN_CSV, true));

    // The normaliser on a text of entities.
    shapes.push_back(Shape{"normalize_entities",
                           [&](int scale)
                           {
                               text.clear();
                               while (text.size() < kMegabyte * size_t(scale))
                                   text += "a &amp;lt; ";
                           },
                           [&] { ok = !NormalizeCardText(text).isEmpty() && ok; }, nullptr});

    // A set list whose one quoted field is all "" pairs (a set list comes from the settings or the edit box).
    QString setList;
    std::vector<QStringList> setRows;
    shapes.push_back(Shape{"setlist_quote_pairs",
                           [&](int scale)
                           {
                               setList = QLatin1Char('"') +
                                         QString(qsizetype(kMegabyte) * scale, QLatin1Char('"')) +
                                         QStringLiteral("\",x\r\n");
                           },
                           [&]
                           {
                               CMainDlg::SplitCsv(setList, setRows, u',');
                               ok = setRows.size() == 1 && setRows[0].size() == 2 &&
                                    setRows[0][0].size() == setList.size() / 2 - 3 && ok;
                           },
                           [&] { setRows.clear(); }});

    // An argument runs only the shapes whose names contain it.
    const std::string only = argc > 1 ? argv[1] : "";
    double worst = 0;
    for (const Shape& shape : shapes)
    {
        if (std::string(shape.name).find(only) == std::string::npos)
            continue;
        const auto [one, four] = BestMs(shape);
        const double growth = four / std::max(one, 1e-3);
        const bool counted = std::string(shape.name).rfind("info_", 0) != 0;
        if (counted)
            worst = std::max(worst, growth);
        std::printf("%s 1x=%.2fms 4x=%.2fms growth=%.2f%s\n", shape.name, one, four, growth,
                    counted ? "" : " (not counted)");
        std::fflush(stdout);
    }
    if (!ok)
        std::printf("error: a shape did not give the expected result\n");
    std::printf("worst_growth=%.2f\n", worst);
    return ok ? 0 : 1;
}
