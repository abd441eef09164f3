// The exports read back by the programs they are written for: g++, javac and java, php, Python's json
// module and the sqlite3 shell.
#include "FilesTestUtil.h"
#include "common/MessageBoxScript.h"
#include "files/FileIo.h"
#include "files/SaveCardDatabase.h"
#include "files/SqliteExport.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace filestest;

namespace
{
// GTEST_SKIP returns from the function it expands in, so the macro is written straight into TEST
// bodies; inside a helper it would leave only the helper.
#define REQUIRE_TOOL(name)                                                                                   \
    if (!HaveTool(name))                                                                                     \
    GTEST_SKIP() << name << " is not installed (scripts/setup installs it)"

std::vector<CCardInfo> ConsumerCards()
{
    // The ids 7, 20 and 300 are distinct, since the PHP and JSON readers key the cards by id.
    CCardInfo injected = MakeNastyCard(20);
    // The name closes a single-quoted SQL literal and appends a statement, and the type mixes
    // semicolons with both quote kinds. The SQLite test still finds the table and every row
    // afterwards.
    injected.m_fields[FIELD_NAME] = QStringLiteral("x'); DROP TABLE RUVCardInfo; --");
    injected.m_fields[FIELD_TYPE] = QStringLiteral("a;b\";'c'");
    return {MakeNastyCard(7), injected, MakeCard(300)};
}

std::string Keys(const char* separator, const char* prefix = "")
{
    std::string out;
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        out += (f ? separator : "") + std::string(prefix) + WStr(g_CardFieldKeys[f]).toStdString();
    return out;
}

// One line per field: its code points in hex, separated by blanks.
std::string CodePointLines(const std::vector<CCardInfo>& cards)
{
    std::string out;
    for (const CCardInfo& card : cards)
        for (const QString& field : card.m_fields)
        {
            // toUcs4 joins a surrogate pair into one code point, so the character above U+FFFF
            // gives one value, as Java's codePoints and Python's ord do.
            const QList<uint> points = field.toUcs4();
            for (qsizetype i = 0; i < points.size(); ++i)
            {
                // Two appends, not (i ? " " : "") + text: GCC 12 at -O3 reports a false -Wrestrict for
                // a literal joined in front of a temporary string.
                if (i)
                    out += ' ';
                // This is lowercase hex without leading zeros, the same as printf %x,
                // Integer.toHexString and Python's %x; an empty field still ends its line.
                out += QString::number(points[i], 16).toStdString();
            }
            out += "\n";
        }
    return out;
}

std::string Utf8Hex(const QString& text, bool upper)
{
    const QByteArray hex = QByteArray::fromStdString(StringToUtf8Whole(text)).toHex();
    // PHP's bin2hex prints lowercase and SQLite's hex() prints uppercase, so "é" gives "c3a9" or
    // "C3A9".
    return (upper ? hex.toUpper() : hex).toStdString();
}

QString Save(const QTemporaryDir& dir, const char* name, int type, const std::vector<CCardInfo>& cards)
{
    CCardList list;
    Fill(list, cards);
    MessageBoxScript boxes;
    const QString path = dir.filePath(QString::fromLatin1(name));
    // This is EXPECT rather than ASSERT, so the path is returned even after a failed save, and the
    // caller's next step then fails on the file.
    EXPECT_TRUE(SaveCardDatabase(path, type, list));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    return path;
}

std::string Quoted(const QString& path)
{
    // Single quotes keep the shell from expanding anything in the path, and encodeName gives the
    // bytes the file system uses.
    return "'" + QFile::encodeName(path).toStdString() + "'";
}
} // namespace

TEST(ExportConsumers, CppArrayCompilesAndReadsBack)
{
    REQUIRE_TOOL("g++");
    QTemporaryDir dir;
    const std::vector<CCardInfo> cards = ConsumerCards();
    Save(dir, "cards.cpp", SAVE_CPP, cards);
    // main.cpp includes cards.h, so saving cards.cpp has to leave that header beside it. The
    // program prints each field's wchar_t units in the CodePointLines format.
    WriteFileBytes(dir.filePath(QStringLiteral("main.cpp")),
                   "#include \"cards.h\"\n#include <cstdio>\nint main()\n{\n"
                   "    for (int i = 0; i < " +
                       std::to_string(cards.size()) +
                       "; ++i)\n    {\n"
                       "        const RUVCardInfo_s& c = g_RUVCardInfo[i];\n"
                       "        const wchar_t* fields[] = {" +
                       Keys(", ", "c.") +
                       "};\n"
                       "        for (const wchar_t* f : fields)\n        {\n"
                       "            for (const wchar_t* p = f; *p; ++p)\n"
                       "                std::printf(p == f ? \"%x\" : \" %x\", unsigned(*p));\n"
                       "            std::printf(\"\\n\");\n        }\n    }\n}\n");
    std::string output;
    const std::string d = Quoted(dir.path());
    // With -Wall -Werror, any warning in the generated source fails the test.
    ASSERT_EQ(RunCommand("cd " + d + " && g++ -std=c++17 -Wall -Werror -o prog cards.cpp main.cpp", &output),
              0)
        << output;
    ASSERT_EQ(RunCommand(d + "/prog", &output), 0);
    // The lines match only where wchar_t is 32 bits wide; with 16-bit units, a surrogate pair
    // would print two values.
    EXPECT_EQ(output, CodePointLines(cards));
}

namespace
{
// Compiles RUVCardInfo.java with a small program that prints every field, runs it and checks the output.
void CheckJava(const std::vector<CCardInfo>& cards)
{
    QTemporaryDir dir;
    Save(dir, "RUVCardInfo.java", SAVE_JAVA, cards);
    WriteFileBytes(dir.filePath(QStringLiteral("Main.java")),
                   "package ruvcardinfo;\npublic class Main {\n\tpublic static void main(String[] args) {\n"
                   "\t\tStringBuilder out = new StringBuilder();\n"
                   "\t\tfor (RUVCardInfo.card c : RUVCardInfo.cards) {\n"
                   "\t\t\tString[] fields = {" +
                       Keys(", ", "c.") +
                       "};\n"
                       "\t\t\tfor (String f : fields) {\n"
                       "\t\t\t\tint[] points = f.codePoints().toArray();\n"
                       "\t\t\t\tfor (int i = 0; i < points.length; ++i)\n"
                       "\t\t\t\t\tout.append(i > 0 ? \" \" : \"\").append(Integer.toHexString(points[i]));\n"
                       "\t\t\t\tout.append('\\n');\n\t\t\t}\n\t\t}\n"
                       "\t\tSystem.out.print(out);\n\t}\n}\n");
    std::string output;
    const std::string d = Quoted(dir.path());
    // -J-Xmx1g gives javac's JVM a 1 GB heap. -encoding US-ASCII reads the source as ASCII, so any
    // other character must be written as an escape.
    ASSERT_EQ(
        RunCommand("cd " + d + " && javac -J-Xmx1g -encoding US-ASCII -d out RUVCardInfo.java Main.java",
                   &output),
        0)
        << output.substr(0, 2000);
    ASSERT_EQ(RunCommand("java -cp " + d + "/out ruvcardinfo.Main", &output), 0) << output.substr(0, 2000);
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both outputs whole, which
    // for thirty thousand cards run to hundreds of thousands of lines; only the first 2000
    // characters are shown.
    EXPECT_TRUE(output == CodePointLines(cards)) << output.substr(0, 2000);
}
} // namespace

TEST(ExportConsumers, JavaClassCompilesAndReadsBack)
{
    REQUIRE_TOOL("javac");
    REQUIRE_TOOL("java");
    CheckJava(ConsumerCards());
}

// A real database is far beyond what one static initializer or one class's constants can hold.
TEST(ExportConsumers, JavaClassOfThirtyThousandCards)
{
    REQUIRE_TOOL("javac");
    REQUIRE_TOOL("java");
    std::vector<CCardInfo> cards;
    for (int i = 1; i <= 30000; ++i)
        cards.push_back(MakeCard(i));
    CheckJava(cards);
}

TEST(ExportConsumers, PhpIncludeParsesAndReadsBack)
{
    REQUIRE_TOOL("php");
    QTemporaryDir dir;
    const std::vector<CCardInfo> cards = ConsumerCards();
    const QString path = Save(dir, "cards.php", SAVE_PHP, cards);
    std::string output;
    // php -l checks only the syntax; the include below checks the values.
    ASSERT_EQ(RunCommand("php -l " + Quoted(path), &output), 0) << output;
    WriteFileBytes(dir.filePath(QStringLiteral("print.php")),
                   "<?php\ninclude $argv[1];\nforeach ($RUVCardInfo as $id => $card) {\n"
                   "\techo $id, \"\\n\";\n\tforeach ($card as $key => $value) echo $key, '=', "
                   "bin2hex($value), \"\\n\";\n}\n");
    ASSERT_EQ(
        RunCommand("php " + Quoted(dir.filePath(QStringLiteral("print.php"))) + " " + Quoted(path), &output),
        0);
    // PHP arrays keep insertion order, so the expected text follows the card order and the
    // g_CardFieldKeys order: the id line, then key=hex for each field.
    std::string expected;
    for (const CCardInfo& card : cards)
    {
        expected += card.m_fields[FIELD_ID].toStdString() + "\n";
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            expected +=
                WStr(g_CardFieldKeys[f]).toStdString() + "=" + Utf8Hex(card.m_fields[f], false) + "\n";
    }
    EXPECT_EQ(output, expected);
}

TEST(ExportConsumers, JsonParsesToTheSameValues)
{
    REQUIRE_TOOL("python3");
    QTemporaryDir dir;
    const std::vector<CCardInfo> cards = ConsumerCards();
    const QString path = Save(dir, "cards.json", SAVE_JSON, cards);
    // With encoding='ascii', json.load fails on any non-ASCII byte in the file. The asserts
    // require a single top-level key, fields in key order, and an id held as the same string as
    // the card's key.
    WriteFileBytes(dir.filePath(QStringLiteral("print.py")),
                   "import json, sys\n"
                   "keys = '" +
                       Keys(" ") +
                       "'.split()\n"
                       "data = json.load(open(sys.argv[1], encoding='ascii'))\n"
                       "assert list(data) == ['RUVCardInfo']\n"
                       "for cid, card in data['RUVCardInfo'].items():\n"
                       "    assert list(card) == keys and card['id'] == cid\n"
                       "    for k in keys:\n"
                       "        print(' '.join('%x' % ord(ch) for ch in card[k]))\n");
    std::string output;
    ASSERT_EQ(RunCommand("python3 " + Quoted(dir.filePath(QStringLiteral("print.py"))) + " " + Quoted(path),
                         &output),
              0)
        << output;
    EXPECT_EQ(output, CodePointLines(cards));
}

TEST(ExportConsumers, SqliteShellReadsTheRows)
{
    REQUIRE_TOOL("sqlite3");
    QTemporaryDir dir;
    std::vector<CCardInfo> cards = ConsumerCards();
    // Card 300's artist gets an embedded NUL, which the hex query below shows as 00 if it is
    // stored.
    cards[2].m_fields[FIELD_ARTIST] = QStringLiteral("Card") + QChar(0) + QStringLiteral("Name");
    // An older database with other tables in the same file is replaced as a whole.
    const QString path = dir.filePath(QStringLiteral("cards.db"));
    // The file is created with an unrelated table first, and the sqlite_master query at the end
    // must list only the export's table and index.
    ASSERT_EQ(
        RunCommand("sqlite3 " + Quoted(path) + " 'CREATE TABLE other(x); INSERT INTO other VALUES(1);'"), 0);
    Save(dir, "cards.db", SAVE_SQLITE, cards);

    // typeof(id) checks that the id is stored as an integer. hex() shows the stored UTF-8 bytes of
    // every other field, so NULs and non-ASCII text compare exactly.
    std::string select = "SELECT typeof(id), id";
    for (int f = 1; f < CARD_FIELD_COUNT; ++f)
        select += ", hex(`" + WStr(g_CardFieldKeys[f]).toStdString() + "`)";
    select += " FROM RUVCardInfo ORDER BY rowid;";
    const QString script = dir.filePath(QStringLiteral("select.sql"));
    // The query goes through a script file because its backticks would be command substitutions on
    // a shell command line.
    WriteFileBytes(script, select);
    std::string output;
    ASSERT_EQ(RunCommand("sqlite3 -batch " + Quoted(path) + " < " + Quoted(script), &output), 0) << output;
    std::string expected;
    for (const CCardInfo& card : cards)
    {
        // sqlite3 prints in list mode, with columns joined by '|' and one line per row in rowid
        // order, which is the list order.
        expected += "integer|" + card.m_fields[FIELD_ID].toStdString();
        for (int f = 1; f < CARD_FIELD_COUNT; ++f)
        {
            expected += '|'; // not "|" + Utf8Hex(...), for which GCC 12 reports a false -Wrestrict
            expected += Utf8Hex(card.m_fields[f], true);
        }
        expected += "\n";
    }
    EXPECT_EQ(output, expected);
    ASSERT_EQ(RunCommand("sqlite3 -batch " + Quoted(path) +
                             " \"SELECT type, name, tbl_name FROM sqlite_master ORDER BY name;\"",
                         &output),
              0);
    EXPECT_EQ(output, "table|RUVCardInfo|RUVCardInfo\nindex|name_index|RUVCardInfo\n");
}

// The literal is the value's UTF-8 with apostrophes doubled, and each NUL joined in as x'00', whichever
// way the text mixes plain ASCII runs (taken eight units at a time) with apostrophes, NULs, surrogates and
// longer sequences.
TEST(SqliteExport, QuoteMatchesTheUtf8OfTheText)
{
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    // The cases put apostrophes at the end of an eight-unit run and right after one, and a NUL
    // after two full runs. They also cover paired and lone surrogates, and code points around the
    // limits of one-, two- and three-byte UTF-8.
    const QString cases[] = {
        QString(),
        QStringLiteral("'"),
        QStringLiteral("abcdefg'"),
        QStringLiteral("abcdefgh'ijklmnop''qrstuvwx"),
        QStringLiteral("0123456789abcdef") + QChar(0) + QStringLiteral("after the NUL"),
        QStringLiteral("Ætherborn — Élan, 日本語の名前 and more plain text"),
        QStringLiteral("pair ") + high + low + QStringLiteral(" lone high ") + high +
            QStringLiteral("x lone low ") + low,
        QStringLiteral("ends on a lone high surrogate") + high,
        QStringLiteral("abcdefgh") + QChar(char16_t(0x7F)) + QChar(char16_t(0x80)) + QChar(char16_t(0x7FF)) +
            QChar(char16_t(0x800)) + QChar(char16_t(0xFFFF)),
    };
    for (const QString& text : cases)
    {
        // Each UTF-8 byte maps on its own: an apostrophe becomes two, and a NUL closes the
        // literal, concatenates x'00' and reopens it. For example, "a", NUL, "b" gives 'a' ||
        // x'00' || 'b'.
        std::string expected = "'";
        for (char c : StringToUtf8Whole(text))
            expected += c == '\''   ? std::string("''")
                        : c == '\0' ? std::string("' || x'00' || '")
                                    : std::string(1, c);
        expected += "'";
        // Lone surrogates are encoded however StringToUtf8Whole does it; SqlQuote only has to
        // agree with it.
        EXPECT_EQ(SqlQuote(text), expected) << text.toStdString();
    }
}

TEST(SqliteExport, EmptyListAndIdThatIsNoInteger)
{
    REQUIRE_TOOL("sqlite3");
    QTemporaryDir dir;
    // An empty list still gives a file with the table, zero rows and the index.
    const QString path = Save(dir, "empty.db", SAVE_SQLITE, {});
    std::string output;
    ASSERT_EQ(
        RunCommand(
            "sqlite3 -batch " + Quoted(path) +
                " \"SELECT count(*) FROM RUVCardInfo; SELECT name FROM sqlite_master WHERE type='index';\"",
            &output),
        0);
    EXPECT_EQ(output, "0\nname_index\n");

    CCardList list;
    CCardInfo bad = MakeCard(1);
    bad.m_fields[FIELD_ID] = QStringLiteral("1a");
    // The id "1a" is on the second card, after a good row. The save returns false with one error
    // box carrying SQLite's own message, which names a mismatch.
    Fill(list, {MakeCard(2), bad});
    MessageBoxScript boxes;
    EXPECT_FALSE(SaveCardDatabase(dir.filePath(QStringLiteral("bad.db")), SAVE_SQLITE, list));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("SQLite Error: ")))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("mismatch"))) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONERROR);
}
