// The literal encoders and the fixed texts of the C++, Java, PHP and JSON exports.
#include "FilesTestUtil.h"
#include "common/MessageBoxScript.h"
#include "files/SaveCardDatabase.h"
#include "files/SourceExports.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace filestest;

namespace
{
// Decodes the bytes as UTF-8, so "caf\xC3\xA9" becomes four characters ending in é rather than
// five Latin-1 ones.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(LiteralEncoders, Table)
{
    // One code point above U+FFFF, which takes two UTF-16 units in a QString.
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);
    struct Case
    {
        QString text;
        const char* cpp;
        const char* java;
        const char* php;
    } cases[] = {
        {U(""), "_T(\"\")", "\"\"", "''"},
        {U("plain $ text"), "_T(\"plain $ text\")", "\"plain $ text\"", "'plain $ text'"},
        {U("it's a \\ \"q\""), "_T(\"it's a \\\\ \\\"q\\\"\")", "\"it's a \\\\ \\\"q\\\"\"",
         "'it\\'s a \\\\ \"q\"'"},
        {U("a\tb\nc\rd"), "_T(\"a\\tb\\nc\\rd\")", "\"a\\tb\\nc\\rd\"", "\"a\\tb\\nc\\rd\""},
        {U("$1 'x'\n"), "_T(\"$1 'x'\\n\")", "\"$1 'x'\\n\"", "\"\\$1 'x'\\n\""},
        {U("caf\xC3\xA9"), "_T(\"caf\\u00e9\")", "\"caf\\u00e9\"", "\"caf\\xc3\\xa9\""},
        {U("\x7f"), "_T(\"\\u007f\")", "\"\\u007f\"", "\"\\x7f\""},
        // A hex escape followed by a hex digit would swallow it; the literal is split there instead.
        {U("\x01"
           "a\x1f"
           "9\x02"
           "g"),
         "_T(\"\\x01\")_T(\"a\\x1f\")_T(\"9\\x02g\")", "\"\\u0001a\\u001f9\\u0002g\"",
         "\"\\x01a\\x1f9\\x02g\""},
        // One escape for a character above U+FFFF in C++; Java and JSON keep the surrogate pair.
        {smile + U("x"), "_T(\"\\U0001f600x\")", "\"\\ud83d\\ude00x\"", "\"\\xf0\\x9f\\x98\\x80x\""},
        {QString(QChar(0xD800)) + U("b"), "_T(\"\\xd800\")_T(\"b\")", "\"\\ud800b\"", "\"\\xef\\xbf\\xbdb\""},
    };
    // Every row checks all three encoders, and each failure prints its expected text so the
    // failing row can be found.
    for (const Case& c : cases)
    {
        EXPECT_EQ(CppStringLiteral(c.text), c.cpp) << c.cpp;
        EXPECT_EQ(JavaStringLiteral(c.text), c.java) << c.java;
        EXPECT_EQ(PhpStringLiteral(c.text), c.php) << c.php;
    }
}

// Each _T piece holds at most 1000 units: 1001 'a' give pieces of 1000 and 1, and 2500 give 1000,
// 1000 and 500.
TEST(LiteralEncoders, CppBreaksEveryThousandUnitsKeepingPairsWhole)
{
    // The text that closes one piece and opens the next.
    const std::string joint = "\")_T(\"";
    EXPECT_EQ(CppStringLiteral(QString(1000, QLatin1Char('a'))), "_T(\"" + std::string(1000, 'a') + "\")");
    EXPECT_EQ(CppStringLiteral(QString(1001, QLatin1Char('a'))),
              "_T(\"" + std::string(1000, 'a') + joint + "a\")");
    EXPECT_EQ(CppStringLiteral(QString(2500, QLatin1Char('a'))), "_T(\"" + std::string(1000, 'a') + joint +
                                                                     std::string(1000, 'a') + joint +
                                                                     std::string(500, 'a') + "\")");
    // A pair at units 999 and 1000 stays in the first piece.
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);
    // The pair sits at units 999 and 1000, across the 1000-unit limit, so the first piece takes
    // 1001 units and only "bc" goes to the second.
    EXPECT_EQ(CppStringLiteral(QString(999, QLatin1Char('a')) + smile + QStringLiteral("bc")),
              "_T(\"" + std::string(999, 'a') + "\\U0001f600" + joint + "bc\")");
    // A break right after a hex escape needs no second split.
    EXPECT_EQ(CppStringLiteral(QString(999, QLatin1Char('a')) + QChar(1) + QStringLiteral("f")),
              "_T(\"" + std::string(999, 'a') + "\\x01" + joint + "f\")");
}

// Only the last extension of the file name is replaced, or ".h" is added when there is none; dots
// in folder names are left alone, and backslash separators count as well.
TEST(CppExport, HeaderPathAndIncludeLine)
{
    struct Case
    {
        const char* cpp;
        const char* header;
    } cases[] = {
        {"/tmp/out/cards.cpp", "/tmp/out/cards.h"},
        {"/tmp/my.folder/cards", "/tmp/my.folder/cards.h"},
        {"C:\\x.y\\cards.tar.cpp", "C:\\x.y\\cards.tar.h"},
        {"cards", "cards.h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CppHeaderPath(U(c.cpp)), U(c.header));

    // An empty list still writes both files.
    QTemporaryDir dir;
    CCardList list;
    MessageBoxScript boxes;
    const QString cpp = dir.filePath(QStringLiteral("cards.v2.cpp"));
    ASSERT_TRUE(SaveCardDatabase(cpp, SAVE_CPP, list));
    // The include names the header by file name only, without its folder.
    EXPECT_EQ(ReadFileBytes(cpp), "#include \"cards.v2.h\"\n\nRUVCardInfo_s g_RUVCardInfo[] = {\n};\n");
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("cards.v2.h"))),
              "#ifndef _RUV_CARD_INFORMATION_H_\n#define _RUV_CARD_INFORMATION_H_\n\n#ifdef _MSC_VER\n"
              "#include <windows.h>\n#include <tchar.h>\n#else\n#include <wchar.h>\n"
              "typedef const wchar_t * LPCTSTR;\n#define _T(x) L ## x\n#endif\n\nstruct RUVCardInfo_s\n{\n"
              "\tLPCTSTR id, lang, name, altart, cost, color, type, set, rarity, power, toughness, rules, "
              "printedname, printedtype, printedrules, flavor, watermark, cardnum, artist, sets, rulings;\n"
              "};\n\nextern RUVCardInfo_s g_RUVCardInfo[];\n\n#endif\n");
    // A successful save shows no message box.
    EXPECT_EQ(boxes.Count(), 0u);
}

// Saved under a ".h" name, the header would overwrite the array just written.
TEST(CppExport, HeaderNameOfTheFileItselfFails)
{
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeCard(1)});
    MessageBoxScript boxes;
    const QString path = dir.filePath(QStringLiteral("cards.h"));
    // Here CppHeaderPath gives back the path itself, so the save is refused.
    EXPECT_FALSE(SaveCardDatabase(path, SAVE_CPP, list));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Unable to save file: ") + path);
    EXPECT_FALSE(QFileInfo::exists(path)); // a failed save puts nothing in place

    // A header that cannot be created fails the save too, with its own path.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A folder that takes the header's name keeps the header file from being created.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.h")));
    EXPECT_FALSE(SaveCardDatabase(blocked + QStringLiteral(".cpp"), SAVE_CPP, list));
    // last() because the box from the first failed save is still counted; the text names the .h
    // path, not the .cpp.
    EXPECT_EQ(boxes.Texts().last(), QStringLiteral("Unable to save file: ") + blocked + QStringLiteral(".h"));
}

// An empty list writes only the wrappers; for Java only the empty array line is checked.
TEST(SourceExports, EmptyAndOneCardLists)
{
    CCardList list;
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WritePhpInclude(f, list); }),
              "<?php\n$RUVCardInfo = array(\n);\n?>\n");
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteJsonObject(f, list); }),
              "{\n\t\"RUVCardInfo\":\n\t{\n\t}\n}\n");
    EXPECT_NE(WriteToMemory([&](FILE* f) { return WriteJavaClass(f, list); })
                  .find("public static final card cards[] = fill(new card[0]);"),
              std::string::npos);

    CCardInfo card;
    card.m_fields[FIELD_ID] = QStringLiteral("12");
    card.m_fields[FIELD_NAME] = QStringLiteral("Bo's");
    Fill(list, {card});
    // The card's ID is its key: single-quoted in PHP, double-quoted in JSON.
    std::string php = "<?php\n$RUVCardInfo = array(\n\t'12' => array(\n";
    std::string json = "{\n\t\"RUVCardInfo\":\n\t{\n\t\t\"12\":\n\t\t{\n";
    // All CARD_FIELD_COUNT fields are written in the order of g_CardFieldKeys, empty ones too,
    // with a comma after each field except the last.
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        const std::string key = WStr(g_CardFieldKeys[f]).toStdString();
        const std::string value = f == FIELD_ID ? "12" : f == FIELD_NAME ? "Bo's" : "";
        const char* comma = f + 1 < CARD_FIELD_COUNT ? "," : "";
        // The apostrophe in "Bo's" is escaped only in PHP, where values are single-quoted; JSON
        // keeps it as it is.
        php += "\t\t'" + key + "' => '" + (f == FIELD_NAME ? "Bo\\'s" : value) + "'" + comma + "\n";
        json += "\t\t\t\"" + key + "\": \"" + value + "\"" + comma + "\n";
    }
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WritePhpInclude(f, list); }), php + "\t)\n);\n?>\n");
    EXPECT_EQ(WriteToMemory([&](FILE* f) { return WriteJsonObject(f, list); }), json + "\t\t}\n\t}\n}\n");
}
