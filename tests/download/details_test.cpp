// Details pages: the values of a page (both forms of its details table, the label rows, the split fold,
// the rulings), the messages for missing elements, and through the whole job the variants numbered around
// the card, the shared values and each printing's own page, in English and in another language.
#include "CardPages.h"
#include "DownloadFixture.h"
#include "cards/CardListCtrl.h"
#include "download/DetailsPage.h"
#include "util/XmlDocument.h"

#include <gtest/gtest.h>

using namespace cardpages;
using namespace dltest;

namespace
{
const QStringList kSymbols{"W", "U"};
const QStringList kSymbolNames{"W", "U"};

DetailsPageData Read(const std::string& page, const QString& cardId, bool variations = true)
{
    CXmlDocument doc;
    EXPECT_EQ(doc.Parse(page.c_str()), 0) << page;
    return ReadDetailsDocument(&doc, cardId, variations, kSymbols, kSymbolNames);
}

std::string Symbol(const std::string& name)
{
    return "<img src=\"/Handlers/Image.ashx?size=medium&amp;name=" + name + "&amp;type=symbol\" alt=\"" + name +
           "\"/>";
}

std::string Box(const std::string& text)
{
    return "<div class=\"cardtextbox\">" + text + "</div>";
}
} // namespace

TEST(DetailsPage, SplitFold)
{
    const struct
    {
        QString rules, type, foldedRules, foldedType;
    } cases[] = {
        {"Gain 3.\n//\nBrisk\n{U}\nSorcery\nDraw two.", "Instant", "Gain 3.\n//\nDraw two.", "Instant // Sorcery"},
        {"Gain 3.\n//\nBrisk\n{U}\nSorcery\n", "Instant", "Gain 3.\n//\n", "Instant // Sorcery"},
        // Fewer than three line feeds after the separator: as read.
        {"Gain 3.\n//\nBrisk\n{U}\nSorcery", "Instant", "Gain 3.\n//\nBrisk\n{U}\nSorcery", "Instant"},
        {"Gain 3.\n//\n", "Instant", "Gain 3.\n//\n", "Instant"},
        {"No separator\na\nb\nc\n", "Instant", "No separator\na\nb\nc\n", "Instant"},
    };
    for (const auto& c : cases)
    {
        QString rules = c.rules, type = c.type;
        FoldSplitText(rules, type);
        EXPECT_EQ(rules, c.foldedRules) << c.rules.toStdString();
        EXPECT_EQ(type, c.foldedType) << c.rules.toStdString();
    }
}

TEST(DetailsPage, ValuesOfTheLabelRowsAndTheRulings)
{
    const std::string labels =
        Label("Card Name:", "Ardent") + Label("Types:", "Creature — Soldier") +
        Label("Card Text:", Box("Flying") + Box(Symbol("W") + ": Gain 1 life.")) +
        Label("Flavor Text:", Box("<i>Bright.</i>") + Box("— Saying")) + Label("Watermark:", Box("Orzhov")) +
        Label("Card #:", " 12a ") + Label("Artist:", "<a href=\"?artist=x\">Ann Ink</a>") +
        Label("Unknown:", "ignored") + "<div>lone div</div><span><div>x</div><div>y</div></span>" +
        // A later row with the same label replaces the earlier value.
        Label("Watermark:", Box("Dimir"));
    const std::string rulings = RulingsRow("ctl05_rulingsRow", {{" 2020-01-01 ", "One."},
                                                                {"2021-02-02", "<div>Two</div>lines " + Symbol("U")},
                                                                {"2022-03-03", "Three."}});
    const DetailsPageData data =
        Read(DetailsPage(" Ardent ", Variations({"510", "501", "510", "", "05x"}), labels, rulings), "501");
    EXPECT_EQ(data.missing, "");
    EXPECT_FALSE(data.bTwoFaced);
    EXPECT_TRUE(data.bVariationsRead);
    // Each printing once, in page order; no empty id.
    EXPECT_EQ(data.variations, (QStringList{"510", "501", "05x"}));
    const CardDetails& v = data.details;
    EXPECT_EQ(v.printedName, "Ardent");
    EXPECT_EQ(v.printedType, "Creature - Soldier");
    EXPECT_EQ(v.printedRules, "Flying\n{W}: Gain 1 life.");
    EXPECT_EQ(v.flavor, "Bright.\n- Saying");
    EXPECT_EQ(v.watermark, "Dimir");
    EXPECT_EQ(v.cardNum, "12a");
    EXPECT_EQ(v.artist, "Ann Ink");
    EXPECT_EQ(v.rulings, "2020-01-01 One.\n2021-02-02 Two lines {U}\n2022-03-03 Three.");
}

TEST(DetailsPage, TypesAfterTheFoldAndPagesWithoutKnownLabels)
{
    // "Types:" after "Card Text:" replaces the type, the folded half included.
    DetailsPageData data = Read(
        DetailsPage("A", Variations({}),
                    Label("Types:", "Instant") +
                        Label("Card Text:", Box("Gain 3.") + Box("//") + Box("Brisk") + Box("{U}") +
                                                Box("Sorcery") + Box("Draw two.")) +
                        Label("Artist:", "No link")),
        "501");
    EXPECT_EQ(data.details.printedRules, "Gain 3.\n//\nDraw two.");
    EXPECT_EQ(data.details.printedType, "Instant // Sorcery");
    EXPECT_EQ(data.details.artist, "");
    data = Read(DetailsPage("A", Variations({}),
                            Label("Card Text:", Box("Gain 3.") + Box("//") + Box("Brisk") + Box("{U}") +
                                                    Box("Sorcery")) +
                                Label("Types:", "Instant")),
                "501");
    EXPECT_EQ(data.details.printedType, "Instant");

    data = Read(DetailsPage("Plain", Variations({"501"}), Label("Mana Cost:", "W") + Label("P/T:", "1 / 1"),
                            RulingsRow("ctl06_rulingsRow", {{"2020-01-01", "Still read."}})),
                "501");
    EXPECT_EQ(data.missing, "");
    EXPECT_EQ(data.details.printedName, "Plain");
    EXPECT_EQ(data.details.rulings, "2020-01-01 Still read.");
    for (const QString* value : {&data.details.printedType, &data.details.printedRules, &data.details.flavor,
                                 &data.details.watermark, &data.details.cardNum, &data.details.artist})
        EXPECT_EQ(*value, "");
}

TEST(DetailsPage, RulingsUnderEachRowIdAndWithoutTheirTable)
{
    const std::string rulings = "<tr><td colspan=\"2\"><table><tr><td>Not</td><td>these</td></tr></table></td></tr>";
    const struct
    {
        std::string rulingsRows;
        QString expected;
    } cases[] = {
        {RulingsRow("rulingsRow", {{"1", "a"}}), "1 a"},
        {RulingsRow("ctl05_rulingsRow", {{"2", "b"}}), "2 b"},
        {RulingsRow("ctl06_rulingsRow", {{"3", "c"}}), "3 c"},
        // The first form wins wherever it stands.
        {RulingsRow("ctl06_rulingsRow", {{"3", "c"}}) + RulingsRow("rulingsRow", {{"1", "a"}}), "1 a"},
        {"<tr id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_rulingsRow\"><td>no container</td></tr>", ""},
        {"<tr id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_rulingsRow\"><td><div "
         "class=\"postContainer\">no table</div></td></tr>",
         ""},
        {RulingsRow("otherRow", {{"4", "d"}}), ""},
        {rulings, ""},
    };
    for (const auto& c : cases)
    {
        const DetailsPageData data = Read(DetailsPage("A", Variations({}), "", c.rulingsRows), "501");
        EXPECT_EQ(data.missing, "");
        EXPECT_EQ(data.details.rulings, c.expected) << c.rulingsRows;
    }
}

TEST(DetailsPage, TwoFacedPageTakesTheFaceWithTheCardsId)
{
    auto face = [](const std::string& id, const std::string& type, const std::string& rulingDate)
    {
        return "<td><table class=\"cardDetails cardComponent\"><tr><td class=\"leftCol\"><img "
               "src=\"../../Handlers/Image.ashx?multiverseid=" +
               id + "&amp;type=card\"/>" + Variations({id}) + "</td><td class=\"rightCol\"><div>" +
               Label("Types:", type) + "</div></td></tr>" + RulingsRow("rulingsRow", {{rulingDate, "r"}}) +
               "</table></td>";
    };
    const std::string page = Head() +
                             "<div class=\"contentcontainer\"><div class=\"dfcWrapper\"><div "
                             "class=\"contentTitle\"><span>Day // Night</span></div><table><tr><td "
                             "colspan=\"2\">Both</td></tr><tr>" +
                             "<td>no component</td>" + face("701", "Front", "1") + face("702", "Back", "2") +
                             "</tr></table></div></div>" + Tail();
    DetailsPageData data = Read(page, "702");
    EXPECT_EQ(data.missing, "");
    EXPECT_TRUE(data.bTwoFaced);
    EXPECT_EQ(data.details.printedName, "Day // Night");
    EXPECT_EQ(data.details.printedType, "Back");
    EXPECT_EQ(data.details.rulings, "2 r");
    EXPECT_EQ(data.variations, QStringList{"702"});
    data = Read(page, "701");
    EXPECT_EQ(data.details.printedType, "Front");
    // A face that carries neither id: no details table.
    EXPECT_EQ(Read(page, "703").missing, "'cardDetails' table not found for card ");
}

TEST(DetailsPage, MessagesForMissingElements)
{
    const std::string title = "<div class=\"contentTitle\"><span>A</span></div>";
    auto page = [](const std::string& inner) { return Head() + inner + Tail(); };
    auto container = [&](const std::string& inner)
    { return page("<div class=\"contentcontainer\">" + title + inner + "</div>"); };
    const struct
    {
        std::string page;
        bool variations;
        const char* missing;
        bool variationsRead;
    } cases[] = {
        {page(title), true, "'contentcontainer' div not found for card ", false},
        {page("<div class=\"contentcontainer\"><div>t</div></div>"), true, "'contentTitle' div not found for card ",
         false},
        {page("<div class=\"contentcontainer\"><div class=\"contentTitle\">A</div></div>"), true,
         "'span' tag not found for card ", false},
        {container("<table class=\"cardDetails cardComponent\"/>"), true, "'cardDetails' table not found for card ",
         false},
        {container("<table class=\"cardDetails\"><tr><td class=\"rightCol\"/></tr></table>"), true,
         "'leftCol' td not found for card ", false},
        {container("<table class=\"cardDetails\"><tr><td class=\"leftCol\"/></tr></table>"), true,
         "'variations' div not found for card ", false},
        // Without variations asked for, the left column is not looked at.
        {container("<table class=\"cardDetails\"><tr><td class=\"rightCol\"><div/><div/></td></tr></table>"), false,
         "", false},
        {container("<table class=\"cardDetails\"><tr><td class=\"leftCol\">" + Variations({"1", "2"}) +
                   "</td></tr></table>"),
         true, "'rightCol' td not found for card ", true},
        {container("<table class=\"cardDetails\"><tr><td class=\"leftCol\">" + Variations({}) +
                   "</td><td class=\"rightCol\"><div/><span/></td></tr></table>"),
         true, "'div' tag not found for card ", true},
        {container("<table class=\"cardDetails\"><tr><td class=\"leftCol\">" + Variations({}) +
                   "</td><td class=\"rightCol\"><div/></td></tr></table>"),
         true, "'div' tag not found for card ", true},
    };
    for (const auto& c : cases)
    {
        const DetailsPageData data = Read(c.page, "501", c.variations);
        EXPECT_EQ(data.missing, c.missing) << c.page;
        EXPECT_EQ(data.bVariationsRead, c.variationsRead) << c.page;
    }
}
