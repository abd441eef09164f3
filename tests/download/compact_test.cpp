// The compact spoiler: printings of a set read from the table, then numbered around the listed card.
#include "cards/CardList.h"
#include "download/CompactSpoiler.h"
#include "util/XmlDocument.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::string Link(const std::string& id, const std::string& set)
{
    return "<a href=\"/Pages/Card/Details.aspx?multiverseid=" + id +
           "\"><img src=\"/Handlers/Image.ashx?type=symbol&amp;set=" + set +
           "&amp;size=small&amp;rarity=C\" /></a>";
}

std::string Row(const std::string& id, const std::string& printings)
{
    return "<tr><td><a href=\"/Pages/Card/Details.aspx?multiverseid=" + id +
           "\">Card</a></td><td>c</td><td>t</td><td>r</td><td>x</td><td><div>" + printings +
           "</div></td></tr>";
}

CCardInfo Card(const QString& id, const QString& name)
{
    return CCardInfo(id, name, "1W", "White", "Creature", "Hollow Isles", "Common", "1", "1", "Rules",
                     "Hollow Isles Common");
}

// Row ids and alt-art texts, "id:alt" each.
QStringList Rows(const CCardList& list)
{
    QStringList rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows << list.GetCard(i)->m_fields[FIELD_ID] + ":" + list.GetCard(i)->m_fields[FIELD_ALTART];
    return rows;
}
} // namespace

TEST(CompactTable, ReadsThePrintingsOfTheSetInLinkOrder)
{
    const std::string xml =
        "<?xml version=\"1.0\"?><html><body><table class=\"compact\">"
        // The heading row is passed over even when it looks like a card row.
        + Row("99", Link("1", "HI") + Link("2", "HI")) +
        Row("10", Link("11", "HI") + Link("12", "TM") + Link("10", "HI") + Link("13", "HI") +
                      Link("11", "HI") + "<span>" + Link("14", "HI") + "</span>" +
                      "<a href=\"x?multiverseid=15\">no image</a>" + Link("", "HI")) +
        Row("", Link("1", "HI")) + "<tr><td>short</td></tr>" +
        "<tr><td><a href=\"?multiverseid=20\">x</a></td><td/><td/><td/><td/><td>no div</td></tr>" +
        Row("30", "") + "</table></body></html>";
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str()), 0);
    const CXmlNode* table = FindXmlElement(static_cast<const CXmlNode*>(&doc), "table", "class", "compact");
    ASSERT_NE(table, nullptr);

    const auto rows = ReadCompactTable(table, "HI");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "10");
    // Another set's printing, a repeated link, a link not directly in the div, a link without image or id
    // are all left out.
    EXPECT_EQ(rows[0].printings, (QStringList{"11", "10", "13"}));
    EXPECT_EQ(rows[1].id, "30");
    EXPECT_TRUE(rows[1].printings.isEmpty());
}

TEST(CompactTable, NumbersPrintingsAroundTheCard)
{
    struct Case
    {
        QStringList printings;
        QStringList expected;
    };
    const Case cases[] = {
        {{"1", "5", "3", "4"}, {"0:", "1:1", "5:2", "3:3", "4:4", "9:"}},
        {{"1", "2", "5"}, {"0:", "1:1", "2:2", "5:3", "9:"}},
        {{"5", "1"}, {"0:", "5:1", "1:2", "9:"}},
        // The card's own link is missing: every printing goes above it, the card keeps no number.
        {{"1", "2"}, {"0:", "1:1", "2:2", "5:", "9:"}},
        // One printing changes nothing.
        {{"5"}, {"0:", "5:", "9:"}},
    };
    for (const Case& c : cases)
    {
        CCardList list;
        for (const char* id : {"0", "5", "9"})
            list.AddCard(Card(id, id == QLatin1String("5") ? "Ardent" : "Other"));
        ApplyCompactRow(list, CompactRow{"5", c.printings});
        EXPECT_EQ(Rows(list), c.expected) << c.printings.join(',').toStdString();
        for (int i = 0; i < list.GetItemCount(); ++i)
        {
            const CCardInfo* card = list.GetCard(i);
            if (card->m_fields[FIELD_ID] == "0" || card->m_fields[FIELD_ID] == "9")
                continue;
            // The variants are copies of the listed card.
            EXPECT_EQ(card->m_fields[FIELD_NAME], "Ardent");
            EXPECT_EQ(card->m_fields[FIELD_RULES], "Rules");
        }
    }
}

TEST(CompactTable, SplitCardsAndUnlistedCardsGetNoVariants)
{
    CCardList list;
    list.AddCard(Card("5", "Ardent // Brisk"));
    ApplyCompactRow(list, CompactRow{"5", {"5", "6"}});
    ApplyCompactRow(list, CompactRow{"7", {"7", "8"}});
    EXPECT_EQ(Rows(list), (QStringList{"5:"}));
}

TEST(CompactTable, ListedPrintingsStayWhereTheyAreAndLaterOnesFollowThem)
{
    struct Case
    {
        const char* what;
        QStringList listed; // ids in the grid before, "5" being the card
        QStringList printings;
        QStringList expected;
    };
    const Case cases[] = {
        // The site added printing 7 since the last read: it follows 6, not the card.
        {"added later", {"5", "6", "9"}, {"5", "6", "7"}, {"5:1", "6:2", "7:3", "9:"}},
        // 6 is a row already past an unrelated one: it is overwritten there and 7 goes right after it.
        {"listed apart", {"5", "9", "6"}, {"5", "6", "7"}, {"5:1", "9:", "6:2", "7:3"}},
        // 6 is a row above the last card: 7 follows 6, within the list.
        {"listed above", {"6", "5"}, {"5", "6", "7"}, {"6:2", "7:3", "5:1"}},
        // Before the card: each new printing goes just above the card, a listed one stays where it is.
        {"before the card", {"9", "1", "5"}, {"1", "2", "5"}, {"9:", "1:1", "2:2", "5:3"}},
        {"listed before, apart", {"1", "9", "5"}, {"1", "2", "5", "3"}, {"1:1", "9:", "2:2", "5:3", "3:4"}},
    };
    for (const Case& c : cases)
    {
        CCardList list;
        for (const QString& id : c.listed)
            list.AddCard(Card(id, id == QLatin1String("5") ? "Ardent" : id == "9" ? "Other" : "Stale"));
        ApplyCompactRow(list, CompactRow{"5", c.printings});
        EXPECT_EQ(Rows(list), c.expected) << c.what;
        // Every printing is now a copy of the card; reading the row again changes nothing.
        for (int i = 0; i < list.GetItemCount(); ++i)
        {
            if (list.GetCard(i)->m_fields[FIELD_ID] != "9")
            {
                EXPECT_EQ(list.GetCard(i)->m_fields[FIELD_NAME], "Ardent") << c.what;
            }
        }
        ApplyCompactRow(list, CompactRow{"5", c.printings});
        EXPECT_EQ(Rows(list), c.expected) << c.what;
    }
}

TEST(CompactTable, ASecondReadAfterTheSiteAddedAPrintingKeepsLinkOrder)
{
    CCardList list;
    list.AddCard(Card("5", "Ardent"));
    list.AddCard(Card("9", "Other"));
    ApplyCompactRow(list, CompactRow{"5", {"5", "6"}});
    ApplyCompactRow(list, CompactRow{"5", {"5", "6", "7"}});
    EXPECT_EQ(Rows(list), (QStringList{"5:1", "6:2", "7:3", "9:"}));
}
