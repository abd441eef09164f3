// Reading card databases back: round trips, appending, the delimited parser's edge cases and chunk
// borders, and the XML reader's checks.
#include "FilesTestUtil.h"
#include "common/MessageBoxScript.h"
#include "files/FileIo.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <gtest/gtest.h>

using namespace filestest;

namespace
{
std::vector<CCardInfo> SampleCards()
{
    std::vector<CCardInfo> cards = {MakeNastyCard(10), MakeCard(11), MakeNastyCard(12)};
    cards[2].m_fields[FIELD_RULES] = QStringLiteral("\"starts with a quote\" and ends, with one\"");
    cards[2].m_fields[FIELD_RULINGS] = QStringLiteral("\"");
    return cards;
}

std::string Join(const std::vector<std::string>& fields, char separator)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? std::string(1, separator) : std::string()) + fields[i];
    return out;
}

// A row of n fields "f0".."f(n-1)" with the first one replaced by id.
std::string Row(const std::string& id, int n = CARD_FIELD_COUNT, char separator = ',')
{
    std::vector<std::string> fields{id};
    for (int i = 1; i < n; ++i)
    {
        // Appended, not "f" + std::to_string(i): GCC 12 at -O3 reports a false -Wrestrict for the latter.
        std::string field = "f";
        field += std::to_string(i);
        fields.push_back(field);
    }
    return Join(fields, separator);
}

const std::string kTitles = Row("ID");

std::string Utf16LE(const QString& text)
{
    std::string out = "\xFF\xFE";
    for (QChar c : text)
    {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

struct ReadOutcome
{
    bool result;
    QStringList messages;
    std::vector<std::vector<QString>> cards;
};

ReadOutcome ReadBytes(const std::string& bytes, int type, const char* name = "cards.csv")
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    WriteFileBytes(path, bytes);
    CCardList list;
    MessageBoxScript boxes;
    ReadOutcome outcome;
    outcome.result = OpenCardDatabase(path, type, list);
    outcome.messages = boxes.Texts();
    outcome.cards = Fields(list);
    return outcome;
}

// The save types that are read back, each with the type that reads it.
struct ReadBackType
{
    int saveType;
    int openType;
    const char* name;
};
constexpr ReadBackType kReadBackTypes[] = {{SAVE_XML, OPEN_XML, "db.xml"},
                                           {SAVE_CSV_UTF8, OPEN_CSV, "db.csv"},
                                           {SAVE_CSV_UTF16, OPEN_TSV, "db.tsv"}};
} // namespace

TEST(CardDatabaseFiles, RoundTripsAndAppendingToItself)
{
    QTemporaryDir dir;
    const std::vector<CCardInfo> cards = SampleCards();
    CCardList source;
    Fill(source, cards);
    for (const ReadBackType& c : kReadBackTypes)
    {
        MessageBoxScript boxes;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(SaveCardDatabase(path, c.saveType, source)) << c.name;
        CCardList target;
        ASSERT_TRUE(OpenCardDatabase(path, c.openType, target)) << c.name;
        EXPECT_EQ(Fields(target), Fields(source)) << c.name;
        // Display copies are rebuilt for what was read.
        EXPECT_EQ(target.GetCard(0)->m_shortRules, source.GetCard(0)->m_shortRules) << c.name;
        ASSERT_TRUE(OpenCardDatabase(path, c.openType, target)) << c.name;
        EXPECT_EQ(Fields(target), Fields(source)) << c.name;
        // Saved again after reading, the file is the same: nothing is escaped or unescaped twice.
        const std::string first = ReadFileBytes(path);
        ASSERT_TRUE(SaveCardDatabase(path, c.saveType, target)) << c.name;
        EXPECT_EQ(ReadFileBytes(path), first) << c.name;
        EXPECT_EQ(boxes.Count(), 0u) << c.name;
    }
}

// U+0000 has no place in a card field: every reader drops it and keeps the rest of the field, so what was
// read saves and reads back the same in every type that is read back.
TEST(CardDatabaseFiles, NulIsDroppedOnReadAndTheRestKept)
{
    const QChar nul(0);
    QStringList fields = QString::fromStdString(Row("7")).split(QLatin1Char(','));
    fields[FIELD_NAME] = QStringLiteral("Card") + nul + QStringLiteral("Name");
    fields[FIELD_SET] = QStringLiteral("x") + nul + QStringLiteral("/../../../escape_u");
    fields[FIELD_RULES] =
        QStringLiteral("\"") + nul + QStringLiteral("quoted") + nul + QStringLiteral("\"") + nul;
    fields[FIELD_RULINGS] = QString(nul);
    const auto file = [&](QChar separator)
    {
        const QString titles = QString::fromStdString(kTitles).replace(QLatin1Char(','), separator);
        return titles + QStringLiteral("\r\n") + fields.join(separator) + QStringLiteral("\r\n");
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        int type;
    } cases[] = {
        {"UTF-16, commas", Utf16LE(file(QLatin1Char(','))), OPEN_CSV},
        {"UTF-16, tabs", Utf16LE(file(QLatin1Char('\t'))), OPEN_TSV},
        {"UTF-8, commas", "\xEF\xBB\xBF" + StringToUtf8Whole(file(QLatin1Char(','))), OPEN_CSV},
    };
    std::vector<QString> expected(fields.begin(), fields.end());
    expected[FIELD_NAME] = QStringLiteral("CardName");
    expected[FIELD_SET] = QStringLiteral("x/../../../escape_u");
    expected[FIELD_RULES] = QStringLiteral("quoted");
    expected[FIELD_RULINGS] = QString();
    for (const Case& c : cases)
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.csv"));
        WriteFileBytes(input, c.bytes);
        MessageBoxScript boxes;
        CCardList list;
        ASSERT_TRUE(OpenCardDatabase(input, c.type, list)) << c.what;
        ASSERT_EQ(Fields(list), std::vector<std::vector<QString>>{expected}) << c.what;
        for (const ReadBackType& t : kReadBackTypes)
        {
            const QString path = dir.filePath(QString::fromLatin1(t.name));
            ASSERT_TRUE(SaveCardDatabase(path, t.saveType, list)) << c.what << " " << t.name;
            CCardList again;
            ASSERT_TRUE(OpenCardDatabase(path, t.openType, again)) << c.what << " " << t.name;
            EXPECT_EQ(Fields(again), Fields(list)) << c.what << " " << t.name;
        }
        EXPECT_EQ(boxes.Count(), 0u) << c.what;
    }
}

// A field that holds U+0000 (in the middle, at both ends, or nothing else) saves in every type that is read
// back, and reads back without it, the rest kept; the XML writer writes it as nothing (XML cannot carry it).
TEST(CardDatabaseFiles, NulInAFieldSavesAndReadsBackWithoutIt)
{
    const QChar nul(0);
    CCardInfo card = MakeNastyCard(7);
    card.m_fields[FIELD_NAME] = QStringLiteral("Card") + nul + QStringLiteral("Name");
    card.m_fields[FIELD_RULES] =
        QString(nul) + QStringLiteral("a <b> & ") + nul + nul + QStringLiteral("c") + nul;
    card.m_fields[FIELD_FLAVOR] = QString(nul) + QString::fromUtf8("\xC3\xA9") + nul;
    card.m_fields[FIELD_RULINGS] = QString(3, nul);
    CCardList source;
    Fill(source, {card, MakeCard(8)});
    std::vector<std::vector<QString>> expected = Fields(source);
    for (QString& field : expected[0])
        field.remove(nul);
    ASSERT_EQ(expected[0][FIELD_RULES], QStringLiteral("a <b> & c"));
    QTemporaryDir dir;
    for (const ReadBackType& t : kReadBackTypes)
    {
        MessageBoxScript boxes;
        const QString path = dir.filePath(QString::fromLatin1(t.name));
        ASSERT_TRUE(SaveCardDatabase(path, t.saveType, source)) << t.name;
        if (t.saveType == SAVE_XML)
        {
            EXPECT_EQ(ReadFileBytes(path).find('\0'), std::string::npos);
        }
        CCardList again;
        ASSERT_TRUE(OpenCardDatabase(path, t.openType, again)) << t.name;
        EXPECT_EQ(Fields(again), expected) << t.name;
        EXPECT_EQ(boxes.Count(), 0u) << t.name;
    }
}

TEST(CardDatabaseFiles, AppendReplacesListedCardsInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.csv"));
    CCardList other;
    CCardInfo changed = MakeCard(2);
    changed.m_fields[FIELD_NAME] = QStringLiteral("changed");
    Fill(other, {changed, MakeCard(4)});
    ASSERT_TRUE(SaveCardDatabase(path, SAVE_CSV_UTF8, other));

    CCardList list;
    Fill(list, {MakeCard(1), MakeCard(2), MakeCard(3)});
    ASSERT_TRUE(OpenCardDatabase(path, OPEN_CSV, list));
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_NAME], QStringLiteral("changed"));
    EXPECT_EQ(list.GetCard(2)->m_fields[FIELD_ID], QStringLiteral("3"));
    EXPECT_EQ(list.GetCard(3)->m_fields[FIELD_ID], QStringLiteral("4"));

    // A file without cards appended to a list that has some is no failure.
    WriteFileBytes(path, kTitles + "\r\n");
    MessageBoxScript boxes;
    EXPECT_TRUE(OpenCardDatabase(path, OPEN_CSV, list));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(DelimitedReader, EdgeCases)
{
    const std::string bom = "\xEF\xBB\xBF";
    const QString rowText = QString::fromStdString(Row("5"));
    QString commaUtf16 =
        QString::fromStdString(kTitles) + QStringLiteral("\r\n") + rowText + QStringLiteral("\r\n");
    // The units as they are (QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a byte-order mark).
    const auto units = [](const char16_t* text)
    {
        return QString(reinterpret_cast<const QChar*>(text),
                       qsizetype(std::char_traits<char16_t>::length(text)));
    };
    // A file of one card whose last field is last.
    const auto fieldFrom = [&](const char16_t* last)
    {
        return QString::fromStdString(kTitles + "\r\n" + Row("3", 20) + ",") + units(last) +
               QStringLiteral("\r\n");
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        int type;
        bool result;
        const char* message; // nullptr: none
        size_t cards;
        int field; // checked on the last card when cards > 0
        QString value;
    } cases[] = {
        {"two bytes", "ab", OPEN_CSV, false, "Error reading file.", 0, 0, {}},
        {"titles only", bom + kTitles + "\r\n", OPEN_CSV, false, "No cards found in file.", 0, 0, {}},
        {"first row is always titles", Row("1") + "\r\n" + Row("2") + "\r\n", OPEN_CSV, true, nullptr, 1, 0,
         "2"},
        {"20 fields",
         kTitles + "\r\n" + Row("3", 20) + "\r\n",
         OPEN_CSV,
         false,
         "No cards found in file.",
         0,
         0,
         {}},
        {"22 fields", kTitles + "\r\n" + Row("3", 22) + "\r\n", OPEN_CSV, true, nullptr, 1, 20, "f20"},
        {"LF line ends", kTitles + "\n" + Row("3") + "\n" + Row("4") + "\n", OPEN_CSV, true, nullptr, 2, 20,
         "f20"},
        {"CR line ends",
         kTitles + "\r" + Row("3") + "\r" + Row("4") + "\r",
         OPEN_CSV,
         false,
         "No cards found in file.",
         0,
         0,
         {}},
        {"quoted lines, commas, doubled quote",
         kTitles + "\r\n" + Row("3", 11) + ",\"a,b\r\nsays \"\"hi\"\",\"," + Row("x", 10).substr(2) + "\r\n",
         OPEN_CSV, true, nullptr, 1, 11, "a,b\r\nsays \"hi\","},
        {"text after the closing quote",
         kTitles + "\r\n" + Row("3", 11) + ",\"abc\"def," + Row("x", 10).substr(2) + "\r\n", OPEN_CSV, true,
         nullptr, 1, 11, "abcdef"},
        {"unquoted quotes stay",
         kTitles + "\r\n" + Row("3", 11) + ",ab\"c\"," + Row("x", 10).substr(2) + "\r\n", OPEN_CSV, true,
         nullptr, 1, 11, "ab\"c\""},
        {"no line end at the end", kTitles + "\r\n" + Row("3") + ",last", OPEN_CSV, true, nullptr, 1, 20,
         "f20"},
        {"quote at the very end", kTitles + "\r\n" + Row("3", 20) + ",\"q\"\"\"", OPEN_CSV, true, nullptr, 1,
         20, "q\""},
        {"unclosed quote keeps 20 fields", kTitles + "\r\n" + Row("3", 20) + ",\"open", OPEN_CSV, true,
         nullptr, 1, 20, ""},
        {"tabs", bom + Row("ID", 21, '\t') + "\r\n" + Row("7", 21, '\t') + "\r\n", OPEN_TSV, true, nullptr, 1,
         0, "7"},
        {"UTF-16 with commas as CSV", Utf16LE(commaUtf16), OPEN_CSV, true, nullptr, 1, 20, "f20"},
        {"UTF-16 with commas as TSV",
         Utf16LE(commaUtf16),
         OPEN_TSV,
         false,
         "No cards found in file.",
         0,
         0,
         {}},
        {"UTF-16 title row, odd byte", Utf16LE(commaUtf16) + "x", OPEN_CSV, true, nullptr, 1, 0, "5"},
        // A unit that looks like a byte-order mark is a character like any other inside the file.
        {"UTF-16 field that starts with U+FFFE", Utf16LE(fieldFrom(u"\uFFFEab")), OPEN_CSV, true, nullptr, 1,
         20, units(u"\uFFFEab")},
        {"UTF-16 field that starts with U+FEFF", Utf16LE(fieldFrom(u"\uFEFFab")), OPEN_CSV, true, nullptr, 1,
         20, units(u"\uFEFFab")},
        // A NUL byte is a character of its own: the bytes around it do not join into one.
        {"NUL inside a UTF-8 sequence",
         kTitles + "\r\n" + Row("3", 20) + ",\xC3" + std::string(1, '\0') + "\xA9", OPEN_CSV, true, nullptr,
         1, 20, QString::fromUtf16(u"\uFFFD\uFFFD")},
    };
    for (const Case& c : cases)
    {
        const ReadOutcome outcome = ReadBytes(c.bytes, c.type);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList())
            << c.what;
        ASSERT_EQ(outcome.cards.size(), c.cards) << c.what;
        if (c.cards)
        {
            EXPECT_EQ(outcome.cards.back()[c.field], c.value) << c.what;
        }
    }
}

// Every chunk border position around 4,096 units: inside a UTF-8 sequence, between CR and LF, between
// the two quotes of a doubled quote, right after the last unit of a file without a line end.
TEST(DelimitedReader, ChunkBorders)
{
    const QString special = QString::fromUtf8("\xC3\xA9\xE6\x97\xA5") + QString::fromUcs4(U"\U0001F600", 1);
    QStringList fields;
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        fields << QStringLiteral("v%1").arg(f);
    fields[0] = QStringLiteral("8");
    fields[20] = QStringLiteral("\"say \"\"x\"\"\r\n") + special + QStringLiteral("\"");
    const QString row = fields.join(QLatin1Char(','));
    for (bool utf16 : {false, true})
        for (bool lineEnd : {false, true})
            for (int pad = -24; pad <= 4; ++pad)
            {
                // Pad the title row so that the data ends pad units after the first chunk's end.
                const QString text = row + (lineEnd ? QStringLiteral("\r\n") : QString());
                const int textUnits = utf16 ? int(text.size()) : int(StringToUtf8(text).size());
                QString head = QString::fromStdString(kTitles) + QStringLiteral("\r\n");
                head.insert(2, QString(4096 + pad - textUnits - int(head.size()), QLatin1Char('p')));
                const std::string bytes =
                    utf16 ? Utf16LE(head + text) : "\xEF\xBB\xBF" + StringToUtf8(head + text);
                const ReadOutcome outcome = ReadBytes(bytes, OPEN_CSV);
                const std::string where = "utf16=" + std::to_string(utf16) +
                                          " lineEnd=" + std::to_string(lineEnd) +
                                          " pad=" + std::to_string(pad);
                ASSERT_TRUE(outcome.result) << where;
                ASSERT_EQ(outcome.cards.size(), 1u) << where;
                EXPECT_EQ(outcome.cards[0][19], QStringLiteral("v19")) << where;
                EXPECT_EQ(outcome.cards[0][20], QStringLiteral("say \"x\"\r\n") + special) << where;
            }
}

// A file whose data fills its last chunk exactly and has no final line end keeps its last field.
TEST(DelimitedReader, DataOfExactChunkSizes)
{
    for (int units : {4096, 8192})
        for (bool utf16 : {false, true})
        {
            const std::string head = kTitles + "\r\n" + Row("9", 20) + ",";
            const QString last = QString(units - int(head.size()), QLatin1Char('z'));
            const std::string bytes =
                utf16 ? Utf16LE(QString::fromStdString(head) + last) : head + StringToUtf8(last);
            ASSERT_EQ(bytes.size(), utf16 ? size_t(units) * 2 + 2 : size_t(units));
            const ReadOutcome outcome = ReadBytes(bytes, OPEN_CSV);
            ASSERT_TRUE(outcome.result);
            ASSERT_EQ(outcome.cards.size(), 1u) << units << utf16;
            EXPECT_EQ(outcome.cards[0][20], last) << units << utf16;
        }
}

// A run of NUL units reads as one NUL did, whatever its length and wherever the chunk borders fall in it:
// dropped, the units on either side not joined (in UTF-8 the bytes of a character parted by it stay
// U+FFFD each; a UTF-16 field drops NUL units, so the halves of a pair parted by it do pair), a doubled
// quote or a CR LF parted by it no longer one.
TEST(DelimitedReader, NulRunsReadAsOneNul)
{
    for (bool utf16 : {false, true})
        for (int run :
             {1, 2, DELIMITED_CHUNK_UNITS - 1, DELIMITED_CHUNK_UNITS + 1, 2 * DELIMITED_CHUNK_UNITS + 3})
            for (int pad = 0; pad < 4; ++pad)
            {
                const QString nuls(run, QChar(0));
                const QString parted = utf16 ? QString(QChar(0xD83D)) + nuls + QChar(0xDE00) : QString();
                QString text = QString::fromStdString(kTitles) + QString(pad, QLatin1Char('p')) +
                               QStringLiteral("\r\n") + QString::fromStdString(Row("3", 17)) +
                               QStringLiteral(",") + nuls + QStringLiteral("a") + nuls + QStringLiteral(",") +
                               parted + QStringLiteral(",\"q\"") + nuls + QStringLiteral("\"r\",z\r") + nuls +
                               QStringLiteral("\n") + nuls;
                std::string bytes;
                if (utf16)
                    bytes = Utf16LE(text);
                else
                {
                    bytes = StringToUtf8Whole(text);
                    // Field 18: the two bytes of "é" parted by the run.
                    const size_t at = bytes.find(",,") + 1;
                    // Built by appends: GCC 12 warns (-Wrestrict) about "lit" + temporary here at -O3.
                    std::string cut(1, '\xC3');
                    cut.append(size_t(run), '\0');
                    cut += '\xA9';
                    bytes.insert(at, cut);
                }
                const ReadOutcome outcome = ReadBytes(bytes, OPEN_CSV);
                const std::string where = "utf16=" + std::to_string(utf16) + " run=" + std::to_string(run) +
                                          " pad=" + std::to_string(pad);
                ASSERT_TRUE(outcome.result) << where;
                ASSERT_EQ(outcome.cards.size(), 1u) << where;
                const std::vector<QString>& card = outcome.cards[0];
                EXPECT_EQ(card[16], QStringLiteral("f16")) << where;
                EXPECT_EQ(card[17], QStringLiteral("a")) << where;
                EXPECT_EQ(card[18],
                          utf16 ? QString::fromUcs4(U"\U0001F600", 1) : QString::fromUtf16(u"\uFFFD\uFFFD"))
                    << where;
                EXPECT_EQ(card[19], QStringLiteral("q\"r\"")) << where;
                EXPECT_EQ(card[20], QStringLiteral("z\r")) << where;
                EXPECT_TRUE(outcome.messages.isEmpty()) << where;
            }
}

TEST(XmlReader, EdgeCases)
{
    const std::string decl = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const std::string root = "<ruv_card_information xmlns:ruv_card_information=\"urn:x\">";
    struct Case
    {
        const char* what;
        std::string bytes;
        bool result;
        const char* message;
        size_t cards;
        int field;
        QString value;
    } cases[] = {
        {"empty file", "", false, "Error reading file.", 0, 0, {}},
        {"no declaration",
         root + "<cards/></ruv_card_information>",
         false,
         "XML parse error reading file",
         0,
         0,
         {}},
        {"broken nesting",
         decl + root + "<cards></ruv_card_information>",
         false,
         "XML parse error reading file",
         0,
         0,
         {}},
        {"other root", decl + "<cards><cards/></cards>", false, "XML file is not a card database", 0, 0, {}},
        {"no cards element",
         decl + root + "<card/></ruv_card_information>",
         false,
         "XML file is not a card database",
         0,
         0,
         {}},
        {"empty cards", decl + root + "<cards>\n</cards></ruv_card_information>", true, nullptr, 0, 0, {}},
        {"missing and foreign elements",
         decl + root +
             "<cards><note/><card><id>4</id><Name>x</Name><extra>y</extra>"
             "<name a=\"1\">N<b>inner</b>!</name></card></cards></ruv_card_information>",
         true, nullptr, 1, FIELD_NAME, "N!"},
        {"later element wins",
         decl + root +
             "<cards><card><id>4</id><rules>a</rules><rules>b</rules></card></cards>"
             "</ruv_card_information>",
         true, nullptr, 1, FIELD_RULES, "b"},
        {"entities decoded once",
         decl + root +
             "<cards><card><id>4</id><rules>&amp;lt;&lt;&#233;&quot;</rules></card>"
             "</cards></ruv_card_information>",
         true, nullptr, 1, FIELD_RULES, "&lt;<&#233;\""},
    };
    for (const Case& c : cases)
    {
        const ReadOutcome outcome = ReadBytes(c.bytes, OPEN_XML, "db.xml");
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList())
            << c.what;
        ASSERT_EQ(outcome.cards.size(), c.cards) << c.what;
        if (c.cards)
        {
            EXPECT_EQ(outcome.cards.back()[c.field], c.value) << c.what;
            EXPECT_EQ(outcome.cards.back()[FIELD_LANG], QString()) << c.what;
        }
    }
}

TEST(XmlReader, LongNamesAndTexts)
{
    // A card name, an element name and an attribute name longer than the reader's first storage pieces.
    for (size_t size : {size_t(150000), size_t(65536 + 1), size_t(1 << 20) - 3, size_t(1 << 20) + 3})
    {
        const std::string a(size, 'a');
        const std::string bytes =
            "<?xml version=\"1.0\"?><ruv_card_information><cards><card><id>1</id><name>" + a + "</name><" +
            a + " " + a + "=\"\"/></card></cards></ruv_card_information>";
        const ReadOutcome outcome = ReadBytes(bytes, OPEN_XML, "db.xml");
        EXPECT_TRUE(outcome.result) << size;
        EXPECT_EQ(outcome.messages, QStringList()) << size;
        ASSERT_EQ(outcome.cards.size(), 1u) << size;
        EXPECT_EQ(outcome.cards[0][FIELD_NAME], QString::fromStdString(a)) << size;
    }
}

TEST(OpenCardDatabase, UnreadablePathAndUnknownType)
{
    MessageBoxScript boxes;
    CCardList list;
    const QString missing = QStringLiteral("/nonexistent/cards.csv");
    EXPECT_FALSE(OpenCardDatabase(missing, OPEN_CSV, list));
    QTemporaryDir dir;
    EXPECT_FALSE(OpenCardDatabase(dir.path(), OPEN_XML, list)); // a folder is no file
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    WriteFileBytes(path, kTitles + "\r\n" + Row("1") + "\r\n");
    EXPECT_FALSE(OpenCardDatabase(path, 3, list));
    EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Unable to open file: ") + missing,
                                          QStringLiteral("Unable to open file: ") + dir.path()}));
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK);
    EXPECT_EQ(list.GetItemCount(), 0);
}
