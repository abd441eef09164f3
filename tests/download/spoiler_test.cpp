// The text-spoiler table: rows into cards, names of split and flip cards, and how the cards enter the list.
#include "cards/CardList.h"
#include "download/TextSpoiler.h"
#include "util/XmlDocument.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Row = std::pair<std::string, std::string>; // label cell, value cell (inner XML)

// The card id is read from the multiverseid in the link. The RowsThatAreNotCardRows test shows a
// name link without it adds no card.
std::string NameCell(const std::string& id, const std::string& name)
{
    return "<a href=\"/Pages/Card/Details.aspx?multiverseid=" + id + "\">" + name + "</a>";
}

// One card's rows in the order the site writes them.
std::vector<Row> CardRows(const std::string& id, const std::string& name, const std::string& setRarity,
                          const std::string& rules = "Rules", const std::string& cost = "1W")
{
    // The six rows of one card, with Name first and Set/Rarity last.
    return {{"Name:", NameCell(id, name)}, {"Cost:", cost},        {"Type:", "Creature"},
            {"Pow/Tgh:", "(1/1)"},         {"Rules Text:", rules}, {"Set/Rarity:", setRarity}};
}

// Returned through unique_ptr so that table, which points into doc, stays valid when the page
// leaves ParseTable.
struct SpoilerPage
{
    CXmlDocument doc;
    const CXmlNode* table = nullptr;
};

std::unique_ptr<SpoilerPage> ParseTable(const std::vector<Row>& rows, const std::string& extra = "")
{
    // Each cell is inserted as raw inner XML, so every case must keep the document well-formed.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><html><body><div class=\"textspoiler\"><table>";
    // Extra markup goes at the top of the table, before every card row.
    xml += extra;
    for (const Row& r : rows)
        xml += "<tr><td>" + r.first + "</td><td>" + r.second + "</td></tr>";
    xml += "</table></div></body></html>";
    auto page = std::make_unique<SpoilerPage>();
    // A result of 0 counts as a good parse here; on failure, the message shows the whole XML.
    EXPECT_EQ(page->doc.Parse(xml.c_str()), 0) << xml;
    // The GetChild results are not checked, so the path must match the markup built above.
    page->table = page->doc.GetChild("body")->GetChild("div")->GetChild("table");
    return page;
}

// Joins the row groups in the order given.
std::vector<Row> Concat(std::initializer_list<std::vector<Row>> parts)
{
    std::vector<Row> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Passed as the set being read. The Set/Rarity cells are matched against it for the rarity.
const QString kSet = QStringLiteral("Hollow Isles");
} // namespace

TEST(SpoilerTable, NameRules)
{
    struct Case
    {
        const char* listed;
        const char* name;
        int kind;
    };
    // Each case gives the link text, the name the card should get, and its kind. For example,
    // "Ardent (Corvus)" becomes a face named Corvus, while "Ardent // Brisk (Brisk)" keeps the
    // full split name but is marked as a split half.
    const Case cases[] = {
        {"Ardent", "Ardent", SPOILER_ORDINARY},
        {"Ardent // Brisk (Ardent)", "Ardent // Brisk", SPOILER_ORDINARY},
        {"Ardent // Brisk (Brisk)", "Ardent // Brisk", SPOILER_SPLIT_HALF},
        {"Ardent (Corvus)", "Corvus", SPOILER_OTHER_FACE},
        {"Ardent (Big Grumpy Giant)", "Ardent (Big Grumpy Giant)", SPOILER_ORDINARY},
        {"Ardent (Not the Second Legacy One)", "Ardent (Not the Second Legacy One)", SPOILER_ORDINARY},
        {"XXArdent (Brisk)", "Ardent", SPOILER_ORDINARY},
        {"Ardent (no end", "Ardent (no end", SPOILER_ORDINARY},
        // The halves' separator after the parenthesis: a flip card.
        {"Ardent (Brisk) // Corvus", "Brisk", SPOILER_OTHER_FACE},
    };
    for (const Case& c : cases)
    {
        // Every case uses one card's rows with id 7, so exactly one card must come out.
        auto page = ParseTable(CardRows("7", c.listed, "Hollow Isles Common"));
        const auto cards = ReadSpoilerTable(page->table, kSet);
        ASSERT_EQ(cards.size(), 1u) << c.listed;
        EXPECT_EQ(cards[0].card.m_fields[FIELD_NAME], QString::fromUtf8(c.name)) << c.listed;
        EXPECT_EQ(cards[0].kind, c.kind) << c.listed;
        EXPECT_EQ(cards[0].card.m_fields[FIELD_ID], QStringLiteral("7"));
    }
}

TEST(SpoilerTable, FieldRules)
{
    struct Case
    {
        const char* label;
        const char* value;
        CardField field;
        const char* expected;
        CardField other;
        const char* otherExpected;
    };
    // Each case gives a row's label and value, the field it should fill, and a second field that
    // must stay as shown. For example, "(3)" under Pow/Tgh fills neither power nor toughness, but
    // under Loyalty it becomes toughness 3. Likewise, {500}{500} becomes {HalfW}{HalfW}.
    const Case cases[] = {
        {"Pow/Tgh:", "({1/2}/{1/2})", FIELD_POWER, "\xC2\xBD", FIELD_TOUGHNESS, "\xC2\xBD"},
        {"Pow/Tgh:", "(*/*)", FIELD_POWER, "*", FIELD_TOUGHNESS, "*"},
        {"Pow/Tgh:", "(3)", FIELD_POWER, "", FIELD_TOUGHNESS, ""},
        {"Loyalty:", "(3)", FIELD_TOUGHNESS, "3", FIELD_POWER, ""},
        {"Cost:", "{500}{500}", FIELD_COST, "{HalfW}{HalfW}", FIELD_TYPE, ""},
        {"Color:", " Green ", FIELD_COLOR, "Green", FIELD_COST, ""},
        {"Type:", "Creature \xE2\x80\x94 Elf", FIELD_TYPE, "Creature - Elf", FIELD_COLOR, ""},
        {"Rules Text:", "Draw.\r\nDraw.", FIELD_RULES, "Draw.\nDraw.", FIELD_POWER, ""},
        // Labels compare exactly, after the normaliser: the white space around one goes, and a label that
        // only the normaliser makes (its double space becomes one) counts.
        {"cost:", "1W", FIELD_COST, "", FIELD_POWER, ""},
        {"\r\n  Color:\r\n", "Green", FIELD_COLOR, "Green", FIELD_COST, ""},
        {"Rules  Text:", "Draw.", FIELD_RULES, "Draw.", FIELD_POWER, ""},
        {"Color: x", "Green", FIELD_COLOR, "", FIELD_COST, ""},
    };
    for (const Case& c : cases)
    {
        // Only the tested row sits between the name row and the Set/Rarity row.
        auto page = ParseTable(
            {{"Name:", NameCell("7", "Ardent")}, {c.label, c.value}, {"Set/Rarity:", "Hollow Isles Rare"}});
        const auto cards = ReadSpoilerTable(page->table, kSet);
        ASSERT_EQ(cards.size(), 1u);
        const CCardInfo& card = cards[0].card;
        EXPECT_EQ(card.m_fields[c.field], QString::fromUtf8(c.expected)) << c.label << c.value;
        EXPECT_EQ(card.m_fields[c.other], QString::fromUtf8(c.otherExpected)) << c.label << c.value;
        // Set and language come from the read itself, whatever row the case tested.
        EXPECT_EQ(card.m_fields[FIELD_SET], kSet);
        EXPECT_EQ(card.m_fields[FIELD_LANG], QStringLiteral("English"));
    }
}

TEST(SpoilerTable, SetAndRarity)
{
    struct Case
    {
        const char* set;
        const char* value;
        const char* sets;
        const char* rarity;
    };
    // The cell is split at commas. Pieces are trimmed and joined without spaces into FIELD_SETS,
    // and the rarity comes from a piece that names the read set whole. For example, reading
    // "Hollow Isles" from the first value gives "Mythic", while "Tin Moon" gives "Common".
    const Case cases[] = {
        {"Hollow Isles", "Hollow Isles Mythic Rare, Tin Moon Common", "Hollow Isles Mythic,Tin Moon Common",
         "Mythic"},
        {"Tin Moon", "Hollow Isles Mythic Rare, Tin Moon Common", "Hollow Isles Mythic,Tin Moon Common",
         "Common"},
        {"Dusk", "Hollow Isles Mythic Rare, Tin Moon Common", "Hollow Isles Mythic,Tin Moon Common", ""},
        // Contained, but no piece names the set whole.
        {"Moon", "Tin Moon Common", "Tin Moon Common", ""},
        {"Tin Moon", "Tin Moon Special Rare", "Tin Moon Special Rare", ""},
        // Empty pieces and a piece without a space are passed over; the first match wins.
        {"Tin Moon", "Tin Moon,, Tin Moon Rare, Tin Moon Common,", "Tin Moon,,Tin Moon Rare,Tin Moon Common,",
         "Rare"},
    };
    for (const Case& c : cases)
    {
        auto page = ParseTable({{"Name:", NameCell("7", "Ardent")}, {"Set/Rarity:", c.value}});
        // The set read differs per case, which is what picks the rarity from the same cell.
        const auto cards = ReadSpoilerTable(page->table, QString::fromUtf8(c.set));
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].card.m_fields[FIELD_SETS], QString::fromUtf8(c.sets)) << c.set;
        EXPECT_EQ(cards[0].card.m_fields[FIELD_RARITY], QString::fromUtf8(c.rarity)) << c.set;
    }
}

TEST(SpoilerTable, RowsThatAreNotCardRowsAndNameRowsWithoutIdAddNothing)
{
    auto page = ParseTable(Concat({
                               CardRows("1", "First", "Hollow Isles Common", "First rules"),
                               // No multiverseid: the rows up to the next valid name complete nothing
                               // (neither an empty id nor the previous card's).
                               {{"Name:", "<a href=\"/Pages/Card/Details.aspx?name=x\">Lost</a>"},
                                {"Rules Text:", "Lost rules"},
                                {"Set/Rarity:", "Hollow Isles Common"}},
                               // No link at all.
                               {{"Name:", "Plain"}, {"Set/Rarity:", "Hollow Isles Common"}},
                               CardRows("2", "Second", "Hollow Isles Rare", "Second rules"),
                           }),
                           // A heading row, a row of one cell and a row of th cells are not card rows.
                           "<tr><th>Name:</th><th>x</th></tr><tr><td>Name:</td></tr><caption>c</caption>");
    const auto cards = ReadSpoilerTable(page->table, kSet);
    // Only the two cards with a valid id come out, even though the table holds four name rows.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].card.m_fields[FIELD_ID], QStringLiteral("1"));
    // The rules of the id-less card were not added to the first card.
    EXPECT_EQ(cards[0].card.m_fields[FIELD_RULES], QStringLiteral("First rules"));
    EXPECT_EQ(cards[1].card.m_fields[FIELD_ID], QStringLiteral("2"));
    EXPECT_EQ(cards[1].card.m_fields[FIELD_RULES], QStringLiteral("Second rules"));
    EXPECT_EQ(cards[1].card.m_fields[FIELD_RARITY], QStringLiteral("Rare"));
}

TEST(SpoilerTable, ANameRowEmptiesTheFieldsOfThePreviousCard)
{
    // The second card has no cost or Pow/Tgh rows of its own.
    auto page = ParseTable({{"Name:", NameCell("1", "First")},
                            {"Cost:", "2"},
                            {"Pow/Tgh:", "(2/2)"},
                            {"Set/Rarity:", "Hollow Isles Common"},
                            {"Name:", NameCell("2", "Second")},
                            {"Set/Rarity:", "Tin Moon Common"}});
    const auto cards = ReadSpoilerTable(page->table, kSet);
    ASSERT_EQ(cards.size(), 2u);
    // These fields must be empty rather than carried over from card 1. The rarity is empty because
    // "Tin Moon Common" does not name kSet.
    for (CardField f : {FIELD_COST, FIELD_POWER, FIELD_TOUGHNESS, FIELD_RARITY})
        EXPECT_TRUE(cards[1].card.m_fields[f].isEmpty()) << f;
}

namespace
{
// Split halves of id 5 with the Corvus front between them, Corvus's other face under the same id
// 6, and a face with id 9 whose front is not listed.
std::vector<SpoilerCard> SplitAndFlipTable()
{
    auto page = ParseTable(Concat({
        CardRows("5", "Ardent // Brisk (Ardent)", "Hollow Isles Uncommon", "Ardent rules", "1W"),
        CardRows("6", "Corvus", "Hollow Isles Rare", "Corvus rules", "2U"),
        CardRows("5", "Ardent // Brisk (Brisk)", "Hollow Isles Uncommon", "Brisk rules", "3B"),
        CardRows("6", "Corvus (Corvus Ascended)", "Hollow Isles Rare", "Ascended rules", ""),
        // The other face of a card this table does not list.
        CardRows("9", "Lone (Lone Face)", "Hollow Isles Rare", "Face rules", ""),
    }));
    return ReadSpoilerTable(page->table, kSet);
}
} // namespace

TEST(SpoilerCards, SplitHalvesAndFacesAreMergedAfterTheTable)
{
    CCardList list;
    QStringList ids;
    // Merges the cards into the list and fills ids with each row's id, in the order of first
    // appearance.
    AddSpoilerCards(list, SplitAndFlipTable(), ids);

    // Five table cards become three rows: one per id.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(ids, (QStringList{"5", "6", "9"}));
    const CCardInfo* split = list.GetCard(0);
    EXPECT_EQ(split->m_fields[FIELD_NAME], QStringLiteral("Ardent // Brisk"));
    // The halves' costs are joined with " // ", and their rules with "\n//\n".
    EXPECT_EQ(split->m_fields[FIELD_COST], QStringLiteral("1W // 3B"));
    EXPECT_EQ(split->m_fields[FIELD_RULES], QStringLiteral("Ardent rules\n//\nBrisk rules"));
    const CCardInfo* flip = list.GetCard(1);
    EXPECT_EQ(flip->m_fields[FIELD_NAME], QStringLiteral("Corvus"));
    // The face is appended after "\n-----\n" as its name, type, power/toughness and rules, one per
    // line.
    EXPECT_EQ(flip->m_fields[FIELD_RULES],
              QStringLiteral("Corvus rules\n-----\nCorvus Ascended\nCreature\n1/1\nAscended rules"));
    const CCardInfo* lone = list.GetCard(2);
    // A face with no front in the table becomes its own row, named after the face.
    EXPECT_EQ(lone->m_fields[FIELD_NAME], QStringLiteral("Lone Face"));
    EXPECT_EQ(lone->m_fields[FIELD_RULES], QStringLiteral("Face rules"));
}

TEST(SpoilerCards, ReadingTheSameTableAgainChangesNothing)
{
    CCardList list;
    QStringList first, second;
    AddSpoilerCards(list, SplitAndFlipTable(), first);
    std::vector<CCardInfo> before;
    for (int i = 0; i < list.GetItemCount(); ++i)
        before.push_back(*list.GetCard(i));

    // The same cards are added again to the same list.
    AddSpoilerCards(list, SplitAndFlipTable(), second);
    EXPECT_EQ(second, first);
    // The count and fields are unchanged: a repeated add creates no second row and does not join
    // the split text a second time.
    ASSERT_EQ(list.GetItemCount(), int(before.size()));
    for (int i = 0; i < list.GetItemCount(); ++i)
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            EXPECT_EQ(list.GetCard(i)->m_fields[f], before[i].m_fields[f]) << i << " " << f;
}
