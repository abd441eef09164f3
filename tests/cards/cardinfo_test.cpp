#include "cards/CardInfo.h"

#include <gtest/gtest.h>

namespace
{
const QChar kEllipsis(0x2026);

QString Repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// Every one of the 27 strings, display copies included.
std::vector<QString> AllStrings(const CCardInfo& c)
{
    std::vector<QString> all(std::begin(c.m_fields), std::end(c.m_fields));
    for (const QString& s : {QString(c.m_shortRules), QString(c.m_shortPrintedRules), QString(c.m_shortFlavor),
                             QString(c.m_shortSets), QString(c.m_tipSets), QString(c.m_shortRulings)})
        all.push_back(s);
    return all;
}
} // namespace

TEST(CardInfo, Tables)
{
    const char* keys[] = {"id",          "lang",        "name",         "altart", "cost",      "color",
                          "type",        "set",         "rarity",       "power",  "toughness", "rules",
                          "printedname", "printedtype", "printedrules", "flavor", "watermark", "cardnum",
                          "artist",      "sets",        "rulings"};
    const char* titles[] = {"ID",          "Language",     "Name",         "Alt",          "Cost",
                            "Color",       "Type",         "Set",          "Rarity",       "P",
                            "T",           "Oracle Rules", "Printed Name", "Printed Type", "Printed Rules",
                            "Flavor Text", "Watermark",    "Card #",       "Artist",       "Printings",
                            "Rulings"};
    for (int i = 0; i < CARD_FIELD_COUNT; ++i)
    {
        EXPECT_EQ(WStr(g_CardFieldKeys[i]), keys[i]) << i;
        EXPECT_EQ(WStr(g_CardFieldTitles[i]), titles[i]) << i;
    }
    EXPECT_EQ(g_CardFieldTitles[CARD_FIELD_COUNT], nullptr);
    EXPECT_EQ(FIELD_RULES, 11);
    EXPECT_EQ(FIELD_SETS, 19);
    EXPECT_EQ(FIELD_RULINGS, 20);

    const char* names[] = {"English",
                           "Chinese Simplified",
                           "Chinese Traditional",
                           "French",
                           "German",
                           "Italian",
                           "Japanese",
                           "Korean",
                           "Portuguese",
                           "Russian",
                           "Spanish"};
    const char* codes3[] = {"ENG", "ZHO", "ZHT", "FRA", "DEU", "ITA", "JPN", "KOR", "POR", "RUS", "SPA"};
    const char* codes2[] = {"en", "zh-cn", "zh-tw", "fr", "de", "it", "ja", "ko", "pt", "ru", "es"};
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
    {
        EXPECT_EQ(WStr(g_LanguageNames[i]), names[i]);
        EXPECT_EQ(WStr(g_LanguageCodes3[i]), codes3[i]);
        EXPECT_EQ(WStr(g_LanguageCodes2[i]), codes2[i]);
    }
}

TEST(CardInfo, ShortText)
{
    const QString words40 = "aaaa bbbb cccc dddd eeee ffff gggg hhhhh"; // 40 units, last space at 34
    ASSERT_EQ(words40.size(), 40);
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {words40, words40},
        {words40 + "i", "aaaa bbbb cccc dddd eeee ffff gggg" + QString(kEllipsis)},
        {" " + Repeat('x', 45), QString(kEllipsis)},
        {Repeat('x', 50), Repeat('x', 40)},
        {"ab\ncd\nef", "ab" + QString(kEllipsis)},
        {"\nrest", QString(kEllipsis)},
        {words40 + "\nmore", "aaaa bbbb cccc dddd eeee ffff gggg" + QString(kEllipsis)},
        {Repeat('y', 40) + "\nmore", Repeat('y', 40)}, // 41 after the first step, no space to cut at
        {Repeat('y', 39) + " z", Repeat('y', 39) + QString(kEllipsis)}, // the space is the 40th unit
    };
    for (const auto& [text, shortForm] : cases)
        EXPECT_EQ(CCardInfo::ShortText(text), shortForm) << text.toStdString();
}

TEST(CardInfo, SpoilerConstructorAndDisplayCopies)
{
    CCardInfo c("123", "Name", "{2}{W}", "White", "Creature", "Set A", "Rare", "2", "3", "Line one\nLine two",
                "Set A, Set B,Set C");
    EXPECT_EQ(c.m_fields[FIELD_ID], "123");
    EXPECT_EQ(c.m_fields[FIELD_LANG], "English");
    EXPECT_EQ(c.m_fields[FIELD_COST], "{2}{W}");
    EXPECT_EQ(c.m_fields[FIELD_TOUGHNESS], "3");
    EXPECT_EQ(c.m_fields[FIELD_SETS], "Set A, Set B,Set C");
    for (int f : {int(FIELD_ALTART), 12, 13, 14, 15, 16, 17, 18, int(FIELD_RULINGS)})
        EXPECT_TRUE(c.m_fields[f].isEmpty()) << f;
    EXPECT_EQ(c.m_shortRules, "Line one" + QString(kEllipsis));
    EXPECT_EQ(c.m_shortSets, "Set A," + QString(kEllipsis));
    EXPECT_EQ(c.m_tipSets, "Set A,\n Set B,\nSet C");
    EXPECT_TRUE(c.m_shortPrintedRules.isEmpty());
    EXPECT_TRUE(c.m_shortFlavor.isEmpty());
    EXPECT_TRUE(c.m_shortRulings.isEmpty());

    // Direct changes leave the copies until a display operation runs.
    c.m_fields[FIELD_SETS] = "Only";
    EXPECT_EQ(c.m_shortSets, "Set A," + QString(kEllipsis));
    c.BuildSpoilerDisplay();
    EXPECT_EQ(c.m_shortSets, "Only");
    EXPECT_EQ(c.m_tipSets, "Only");

    c.SetDetails("PN", "PT", "Printed\nrules", "Flavor", "WM", "17", "Artist", "Ruling one\nRuling two");
    EXPECT_EQ(c.m_fields[12], "PN");
    EXPECT_EQ(c.m_fields[16], "WM");
    EXPECT_EQ(c.m_fields[17], "17");
    EXPECT_EQ(c.m_fields[18], "Artist");
    EXPECT_EQ(c.m_fields[FIELD_SETS], "Only"); // field 19 is not a details field
    EXPECT_EQ(c.m_shortPrintedRules, "Printed" + QString(kEllipsis));
    EXPECT_EQ(c.m_shortFlavor, "Flavor");
    EXPECT_EQ(c.m_shortRulings, "Ruling one" + QString(kEllipsis));

    CCardInfo copy = c;
    EXPECT_EQ(AllStrings(copy), AllStrings(c));

    c.Clear();
    for (const QString& s : AllStrings(c))
        EXPECT_TRUE(s.isEmpty());
    for (const QString& s : AllStrings(CCardInfo()))
        EXPECT_TRUE(s.isEmpty());
}

TEST(CardInfo, BuildDisplayAfterDirectFill)
{
    CCardInfo c;
    c.m_fields[FIELD_RULES] = "r";
    c.m_fields[FIELD_FLAVOR] = Repeat('f', 41);
    c.m_fields[FIELD_SETS] = "A,B";
    c.BuildDisplay();
    EXPECT_EQ(c.m_shortRules, "r");
    EXPECT_EQ(c.m_shortFlavor, Repeat('f', 40));
    EXPECT_EQ(c.m_shortSets, "A," + QString(kEllipsis));
    EXPECT_EQ(c.m_tipSets, "A,\nB");
}
