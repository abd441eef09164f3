/*
 * Tests the card record: its field key, title and language tables, the 40-unit ShortText cut, and
 * the six display copies derived from rules, printed rules, flavor, sets and rulings. Copies are
 * rebuilt only by the display operations, SetDetails and the constructor, not by direct field
 * writes. Further tests check that texts, including invalid UTF-16, survive copies and moves, and
 * that SetUtf8 matches the UTF-8 converter. A seeded random run then compares all 27 strings, with
 * the six copies after the fields, against a plain QString array after each step.
 */
#include "cards/CardInfo.h"
#include "util/StringUtils.h"

#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace
{
// The character ShortText appends when it shortens a text.
const QChar kEllipsis(0x2026);

QString Repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// Every one of the 27 strings, display copies included.
std::vector<QString> AllStrings(const CCardInfo& c)
{
    // The fields come first, then the copies in the order the model array of
    // ChangesMatchSeparateStrings uses for its last six slots: short rules, short printed rules,
    // short flavor, short sets, sets tip, short rulings.
    std::vector<QString> all(std::begin(c.m_fields), std::end(c.m_fields));
    // Each member is wrapped in QString so the braced list has one element type whatever type the
    // members have.
    for (const QString& s :
         {QString(c.m_shortRules), QString(c.m_shortPrintedRules), QString(c.m_shortFlavor),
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
    // The title table holds a null entry after the last field.
    EXPECT_EQ(g_CardFieldTitles[CARD_FIELD_COUNT], nullptr);
    // These indices are fixed because other tests address fields 12 to 18 by number.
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
    // The cases trace the rule: up to 40 units stay whole; a newline cuts there with an ellipsis;
    // a longer line is cut at its last space before the limit with an ellipsis; with no such space
    // it is cut hard to 40 without one, so 40 y plus an ellipsis becomes 40 y.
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
    // The spoiler constructor takes eleven values and sets the language to English, leaving the
    // alternate art, fields 12 to 18 and rulings empty.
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
    // The sets copy is cut after the first comma even though the text is short, while the tip puts
    // a line break after each comma and keeps the space that followed it.
    EXPECT_EQ(c.m_shortSets, "Set A," + QString(kEllipsis));
    EXPECT_EQ(c.m_tipSets, "Set A,\n Set B,\nSet C");
    EXPECT_TRUE(c.m_shortPrintedRules.isEmpty());
    EXPECT_TRUE(c.m_shortFlavor.isEmpty());
    EXPECT_TRUE(c.m_shortRulings.isEmpty());

    // Direct changes leave the copies until a display operation runs.
    c.m_fields[FIELD_SETS] = "Only";
    EXPECT_EQ(c.m_shortSets, "Set A," + QString(kEllipsis));
    // Rebuilds the sets copies from the current field.
    c.BuildSpoilerDisplay();
    EXPECT_EQ(c.m_shortSets, "Only");
    EXPECT_EQ(c.m_tipSets, "Only");

    // The eight values go to fields 12 to 18 and 20, the mapping ChangesMatchSeparateStrings also
    // follows.
    c.SetDetails("PN", "PT", "Printed\nrules", "Flavor", "WM", "17", "Artist", "Ruling one\nRuling two");
    EXPECT_EQ(c.m_fields[12], "PN");
    EXPECT_EQ(c.m_fields[16], "WM");
    EXPECT_EQ(c.m_fields[17], "17");
    EXPECT_EQ(c.m_fields[18], "Artist");
    EXPECT_EQ(c.m_fields[FIELD_SETS], "Only"); // field 19 is not a details field
    EXPECT_EQ(c.m_shortPrintedRules, "Printed" + QString(kEllipsis));
    EXPECT_EQ(c.m_shortFlavor, "Flavor");
    EXPECT_EQ(c.m_shortRulings, "Ruling one" + QString(kEllipsis));

    // A copy carries the display copies as well as the fields.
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
    // BuildDisplay rebuilds all six copies: 41 f become 40 with no ellipsis, and "A,B" has no
    // space after the comma, so the tip has none either.
    c.BuildDisplay();
    EXPECT_EQ(c.m_shortRules, "r");
    EXPECT_EQ(c.m_shortFlavor, Repeat('f', 40));
    EXPECT_EQ(c.m_shortSets, "A," + QString(kEllipsis));
    EXPECT_EQ(c.m_tipSets, "A,\nB");
}

// Every text reads back exactly as it was set, through copies and moves: non-ASCII, pairs, unpaired
// surrogates, a leading byte-order mark, NULs.
TEST(CardInfo, TextsReadBackAsSet)
{
    // Holds a null string, a surrogate pair, lone surrogates, a leading byte-order mark and an
    // embedded NUL; the size check catches a text cut at the NUL.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("Élan — Ætherborn 火の鳥 한국어"),
        QString::fromUtf8("pair \xF0\x9F\x98\x80 end"),
        QString(QChar(0xD800)) + QStringLiteral("lone high"),
        QStringLiteral("lone low") + QChar(0xDC00),
        QString(QChar(0xFEFF)) + QStringLiteral("mark"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    };
    for (const QString& text : texts)
    {
        CCardInfo c;
        // The neighbouring fields show that one field's text never spills into the next.
        c.m_fields[FIELD_NAME] = "before";
        c.m_fields[FIELD_RULES] = text;
        c.m_fields[FIELD_RULINGS] = "after";
        const CCardInfo copy = c;
        CCardInfo moved = std::move(c);
        for (const CCardInfo* card : {&copy, static_cast<const CCardInfo*>(&moved)})
        {
            EXPECT_EQ(card->m_fields[FIELD_RULES], text) << text.toStdString();
            EXPECT_EQ(card->m_fields[FIELD_RULES].size(), text.size());
            EXPECT_EQ(card->m_fields[FIELD_NAME], "before");
            EXPECT_EQ(card->m_fields[FIELD_RULINGS], "after");
        }
    }
}

// Bytes given as UTF-8 read back as the UTF-8 converter makes them: invalid sequences as U+FFFD, a
// byte-order mark kept.
TEST(CardInfo, FieldsFromUtf8Bytes)
{
    const char* const inputs[] = {"ascii",
                                  "\xC3\xA9t\xC3\xA9",
                                  "\xEF\xBB\xBF\x62om",
                                  "\xC0\xAF overlong",
                                  "\xED\xA0\x80 surrogate",
                                  "cut \xE2\x82",
                                  "\xF4\x90\x80\x80 too high",
                                  "\x80 stray",
                                  "\xF0\x9F\x98\x80"};
    for (const char* input : inputs)
    {
        CCardInfo c;
        c.m_fields.SetUtf8(FIELD_TYPE, input);
        // The expected text comes from the same converter, so the check is that SetUtf8 agrees
        // with it rather than with fixed outputs.
        EXPECT_EQ(c.m_fields[FIELD_TYPE], Utf8ToString(input)) << input;
    }
}

// Any mix of field changes, display operations, copies and clears leaves every one of the 27 texts as a
// card of 27 separate strings would hold them.
TEST(CardInfo, ChangesMatchSeparateStrings)
{
    // A fixed seed makes the run repeatable, so a failing step number points to the same state
    // each time.
    std::mt19937 random(11);
    const QString pieces[] = {QString(),
                              QStringLiteral("a"),
                              QStringLiteral("Set A, Set B"),
                              QStringLiteral("First line\nsecond"),
                              Repeat('w', 300) + QStringLiteral(" x"),
                              QString::fromUtf8("Ünïcode, ✓"),
                              QString(QChar(0xDBFF)),
                              QString(QChar(0xDC01)) + QStringLiteral("low first"),
                              QString(QChar(0xFEFF)) + QStringLiteral("mark")};
    auto pick = [&] { return pieces[random() % std::size(pieces)]; };
    CCardInfo card;
    // Slots 0 to 20 mirror the fields; the last six mirror the display copies in the order
    // AllStrings returns them.
    QString model[CARD_FIELD_COUNT + 6];
    // Copies 3 and 4 both come from the sets field: the short form and the tip.
    const int displayField[6] = {FIELD_RULES, FIELD_PRINTEDRULES, FIELD_FLAVOR,
                                 FIELD_SETS,  FIELD_SETS,         FIELD_RULINGS};
    auto build = [&](std::initializer_list<int> copies)
    {
        for (int k : copies)
            model[CARD_FIELD_COUNT + k] = CCardInfo::MakeDisplayCopy(k, model[displayField[k]]);
    };
    for (int step = 0; step < 3000; ++step)
    {
        // Of the twenty values, 0 to 12 replace one field, 13 and 14 append, 15 to 18 run a
        // display operation, copy or SetDetails, and 19 clears one time in eight.
        const unsigned op = random() % 20;
        if (op < 13)
        {
            const int f = int(random() % CARD_FIELD_COUNT);
            model[f] = pick();
            card.m_fields[f] = model[f];
        }
        else if (op < 15)
        {
            // Runs of appends, as merges make them, to a few fields in turn.
            const int fields[3] = {int(random() % CARD_FIELD_COUNT), int(random() % CARD_FIELD_COUNT),
                                   int(random() % CARD_FIELD_COUNT)};
            // n starts between 0 and 11, so each run makes 1 to 12 appends, cycling over the three
            // fields.
            for (int n = int(random() % 12); n >= 0; --n)
            {
                const int f = fields[n % 3];
                const QString more = pick();
                model[f] += more;
                card.m_fields[f] += more;
            }
        }
        else if (op == 15)
        {
            card.BuildSpoilerDisplay();
            build({0, 3, 4});
        }
        else if (op == 16)
        {
            card.BuildDetailsDisplay();
            build({1, 2, 5});
        }
        else if (op == 17)
        {
            CCardInfo copy = card;
            // Fit on the copy must keep every text, so the model is left unchanged.
            copy.m_fields.Fit();
            card = std::move(copy);
        }
        else if (op == 18)
        {
            const QString v[8] = {pick(), pick(), pick(), pick(), pick(), pick(), pick(), pick()};
            card.SetDetails(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            const int fields[8] = {12, 13, 14, 15, 16, 17, 18, 20};
            for (int i = 0; i < 8; ++i)
                model[fields[i]] = v[i];
            build({1, 2, 5});
        }
        else if (random() % 8 == 0)
        {
            card.Clear();
            for (QString& s : model)
                s.clear();
        }
        std::vector<QString> expected(std::begin(model), std::end(model));
        // ASSERT stops at the first mismatch, and the message names the step and the operation.
        ASSERT_EQ(AllStrings(card), expected) << "step " << step << " op " << op;
    }
}
