// Byte-exact output of the XML and CSV writers, the save dispatcher's messages and write failures.
#include "FilesTestUtil.h"
#include "common/MessageBoxScript.h"
#include "files/CsvWriter.h"
#include "files/FileIo.h"
#include "files/SaveCardDatabase.h"
#include "files/SourceExports.h"
#include "files/XmlDatabaseWriter.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace filestest;

namespace
{
// The 21 field lines of MakeCard(id) in the XML writer's form, with some values replaced.
std::string XmlFieldLines(const CCardInfo& card, const std::map<int, std::string>& raw)
{
    std::string out;
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        const std::string key = WStr(g_CardFieldKeys[f]).toStdString();
        const std::string value = raw.count(f) ? raw.at(f) : card.m_fields[f].toStdString();
        out += "\t\t\t<" + key + ">" + value + "</" + key + ">\n";
    }
    return out;
}

const std::string kXmlHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<ruv_card_information xmlns:ruv_card_information=\"" +
                             std::string(g_CardDatabaseNamespace) + "\">\n\t<cards>\n";
const std::string kXmlTail = "\t</cards>\n</ruv_card_information>\n";
} // namespace

TEST(XmlWriter, EmptyListAndEscapedValues)
{
    CCardList list;
    bool ok = false;
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteXmlDatabase(f, list); }, &ok), kXmlHead + kXmlTail);
    EXPECT_TRUE(ok);

    CCardInfo card = MakeCard(5);
    card.m_fields[FIELD_NAME] = QStringLiteral("a&lt;b & <c> 'd' \"e\"");
    card.m_fields[FIELD_RULES] = QStringLiteral("one\ntwo");
    card.m_fields[FIELD_WATERMARK].clear();
    card.m_fields[FIELD_PRINTEDNAME] = QString::fromUtf8("日本");
    Fill(list, {card, MakeCard(6)});
    const std::string expected =
        kXmlHead + "\t\t<card>\n" +
        XmlFieldLines(card, {{FIELD_NAME, "a&amp;lt;b &amp; &lt;c&gt; &apos;d&apos; &quot;e&quot;"},
                             {FIELD_RULES, "one\ntwo"},
                             {FIELD_WATERMARK, ""},
                             {FIELD_PRINTEDNAME, "\xE6\x97\xA5\xE6\x9C\xAC"}}) +
        "\t\t</card>\n\t\t<card>\n" + XmlFieldLines(MakeCard(6), {}) + "\t\t</card>\n" + kXmlTail;
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteXmlDatabase(f, list); }, &ok), expected);
    EXPECT_TRUE(ok);
}

// Every value is written as the UTF-8 of XmlEscape(value): unpaired surrogates as U+FFFD, characters above
// U+FFFF as their four bytes, and a NUL, which XML cannot carry, as nothing, the rest of the value kept (the
// halves of a pair parted by a NUL stay unpaired).
TEST(XmlWriter, ValuesAsEscapedUtf8)
{
    const QString texts[] = {
        QString(QChar(0xDC00)) + QStringLiteral("x") + QChar(0xD800),
        QStringLiteral("a") + QChar(0) + QStringLiteral("<b>"),
        QString(QChar(0)) + QChar(0) + QStringLiteral("&") + QChar(0xD800) + QChar(0) + QChar(0xDC00) +
            QChar(0),
        QString::fromUcs4(U"\U0001F600\u00E9\u65E5&", 4),
        MakeNastyCard(1).m_fields[FIELD_RULES],
    };
    for (const QString& text : texts)
    {
        CCardList list;
        CCardInfo card = MakeCard(1);
        card.m_fields[FIELD_RULES] = text;
        Fill(list, {card});
        const std::string xml = WriteToMemory([&](FILE* f) { return WriteXmlDatabase(f, list); });
        std::string written = StringToUtf8Whole(XmlEscape(text));
        written.erase(std::remove(written.begin(), written.end(), '\0'), written.end());
        EXPECT_NE(xml.find("<rules>" + written + "</rules>\n"), std::string::npos) << text.toStdString();
        EXPECT_EQ(xml.find('\0'), std::string::npos) << text.toStdString();
    }
}

// No writer takes a NUL for the end of a text: every character it is given is written, except that the XML
// writer writes U+0000 as nothing (XML cannot carry it) and goes on with the rest.
TEST(Writers, WriteTheTextAfterANul)
{
    CCardList list;
    CCardInfo card = MakeCard(1);
    card.m_fields[FIELD_NAME] = QStringLiteral("Card") + QChar(0) + QStringLiteral("Name");
    Fill(list, {card});
    const std::string nul(1, '\0');
    const struct
    {
        const char* what;
        std::function<bool(FILE*)> writer;
        std::string expected;
    } cases[] = {
        {"XML", [&](FILE* f) { return WriteXmlDatabase(f, list); }, "<name>CardName</name>"},
        {"CSV", [&](FILE* f) { return WriteCsvUtf8(f, list, ','); }, ",Card" + nul + "Name,"},
        {"UTF-16 CSV", [&](FILE* f) { return WriteCsvUtf16(f, list, u'\t'); },
         std::string("\t\0C\0a\0r\0d\0\0\0N\0a\0m\0e\0\t\0", 22)},
        {"C++", [&](FILE* f) { return WriteCppArray(f, list, QStringLiteral("/nonexistent/x.cpp")); },
         "_T(\"Card\\x00Name\")"},
        {"Java", [&](FILE* f) { return WriteJavaClass(f, list); }, "\"Card\\u0000Name\""},
        {"PHP", [&](FILE* f) { return WritePhpInclude(f, list); }, "\"Card\\x00Name\""},
        {"JSON", [&](FILE* f) { return WriteJsonObject(f, list); }, "\"Card\\u0000Name\""},
    };
    for (const auto& c : cases)
    {
        MessageBoxScript boxes; // the C++ header cannot be written beside the nonexistent path
        EXPECT_NE(WriteToMemory(c.writer).find(c.expected), std::string::npos) << c.what;
    }
}

TEST(CsvWriter, QuotingRule)
{
    struct Case
    {
        const char* text;
        char separator;
        const char* quoted;
    } cases[] = {
        {"", ',', ""},
        {"plain", ',', "plain"},
        {" blanks kept ", ',', " blanks kept "},
        {"a,b", ',', "\"a,b\""},
        {"a,b", '\t', "a,b"},
        {"a\tb", '\t', "\"a\tb\""},
        {"a\tb", ',', "a\tb"},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"\"", '\t', "\"\"\"\""},
        {"two\nlines", ',', "\"two\nlines\""},
        {"cr\ronly", ',', "\"cr\ronly\""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CsvQuoteA(c.text, c.separator), c.quoted) << c.text;
        EXPECT_EQ(CsvQuoteW(QString::fromUtf8(c.text), char16_t(c.separator)), QString::fromUtf8(c.quoted))
            << c.text;
    }
}

TEST(CsvWriter, Utf8AndUtf16Bytes)
{
    CCardList list;
    const std::string titles =
        "ID,Language,Name,Alt,Cost,Color,Type,Set,Rarity,P,T,Oracle Rules,Printed Name,"
        "Printed Type,Printed Rules,Flavor Text,Watermark,Card #,Artist,Printings,Rulings\r\n";
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteCsvUtf8(f, list, ','); }), "\xEF\xBB\xBF" + titles);

    // Empty fields (the rulings last of all) stay empty between their separators.
    CCardInfo card;
    card.m_fields[FIELD_ID] = QStringLiteral("9");
    card.m_fields[FIELD_NAME] = QStringLiteral("Fire, \"Ice\"");
    card.m_fields[FIELD_RULES] = QStringLiteral("a\tb\nc");
    card.m_fields[FIELD_PRINTEDNAME] = QString::fromUtf8("\xD0\x96");
    Fill(list, {card});
    auto row = [](const std::map<int, std::string>& values, char separator)
    {
        std::string out;
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            out += (f ? std::string(1, separator) : std::string()) + (values.count(f) ? values.at(f) : "");
        return out + "\r\n";
    };
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteCsvUtf8(f, list, ','); }),
              "\xEF\xBB\xBF" + titles +
                  row({{0, "9"}, {2, "\"Fire, \"\"Ice\"\"\""}, {11, "\"a\tb\nc\""}, {12, "\xD0\x96"}}, ','));

    // The Excel form: tabs, so the comma needs no quotes but the tab does; every unit low byte first.
    QString expected =
        QString::fromStdString(titles).replace(QLatin1Char(','), QLatin1Char('\t')) +
        QString::fromUtf8(
            row({{0, "9"}, {2, "\"Fire, \"\"Ice\"\"\""}, {11, "\"a\tb\nc\""}, {12, "\xD0\x96"}}, '\t'));
    std::string utf16 = "\xFF\xFE";
    for (QChar c : expected)
    {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteCsvUtf16(f, list, u'\t'); }), utf16);
}

TEST(SaveCardDatabase, OpenFailuresAndUnknownType)
{
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeCard(1)});
    MessageBoxScript boxes;
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/cards.xml"));
    EXPECT_FALSE(SaveCardDatabase(missing, SAVE_XML, list));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(missing).path()));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Unable to save file: ") + missing);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK);

    // An unknown type writes nothing, replaces nothing and says nothing.
    const QString path = dir.filePath(QStringLiteral("odd.bin"));
    EXPECT_FALSE(SaveCardDatabase(path, 8, list));
    EXPECT_FALSE(QFileInfo::exists(path));
    WriteFileBytes(path, "old");
    EXPECT_FALSE(SaveCardDatabase(path, 8, list));
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("odd.bin")});
    EXPECT_EQ(boxes.Count(), 1u);
}

// A full disk must never be reported as a saved database, whether the failure shows at a tested write
// or only when the last buffer is flushed at the close.
TEST(SaveCardDatabase, FullDiskFailsEveryTextFormat)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "/dev/full is missing";
    CCardList small, large;
    Fill(small, {MakeCard(1)});
    for (int i = 1; i <= 300; ++i)
        large.AddCard(MakeNastyCard(i));
    for (CCardList* list : {&small, &large})
        for (int type = SAVE_XML; type <= SAVE_JSON; ++type)
        {
            MessageBoxScript boxes;
            EXPECT_FALSE(SaveCardDatabase(QStringLiteral("/dev/full"), type, *list)) << type;
            ASSERT_EQ(boxes.Count(), 1u) << type;
            EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Error writing to file.")) << type;
            EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONERROR) << type;
        }
}

TEST(SaveCardDatabase, WritesEachTextFormatToItsFile)
{
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeNastyCard(3), MakeCard(4)});
    struct Case
    {
        int type;
        const char* name;
        std::function<bool(FILE*)> writer;
    } cases[] = {
        {SAVE_XML, "a.xml", [&](FILE* f) { return WriteXmlDatabase(f, list); }},
        {SAVE_CSV_UTF8, "a.csv", [&](FILE* f) { return WriteCsvUtf8(f, list, ','); }},
        {SAVE_CSV_UTF16, "b.csv", [&](FILE* f) { return WriteCsvUtf16(f, list, u'\t'); }},
        {SAVE_JAVA, "RUVCardInfo.java", [&](FILE* f) { return WriteJavaClass(f, list); }},
        {SAVE_PHP, "a.php", [&](FILE* f) { return WritePhpInclude(f, list); }},
        {SAVE_JSON, "a.json", [&](FILE* f) { return WriteJsonObject(f, list); }},
    };
    MessageBoxScript boxes;
    for (const Case& c : cases)
    {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteFileBytes(path, std::string(100000, 'x')); // an existing file is replaced, not appended to
        EXPECT_TRUE(SaveCardDatabase(path, c.type, list)) << c.name;
        EXPECT_EQ(ReadFileBytes(path), WriteToMemory(c.writer)) << c.name;
    }
    EXPECT_EQ(boxes.Count(), 0u);
}
