// Details pages: the values of a page (both forms of its details table, the label rows, the split fold,
// the rulings), the messages for missing elements, and through the whole job the variants numbered around
// the card, the shared values and each printing's own page, in English and in another language.
#include "CardPages.h"
#include "DownloadFixture.h"
#include "cards/CardList.h"
#include "common/MessageBoxScript.h"
#include "download/DetailsPage.h"
#include "util/XmlDocument.h"

#include <gtest/gtest.h>

using namespace cardpages;
using namespace dltest;

namespace
{
// The only symbols the reader knows; the pages here use just W and U.
const QStringList kSymbols{"W", "U"};
const QStringList kSymbolNames{"W", "U"};

// The Parse check prints the page text, so a malformed hand-made page is reported at once.
DetailsPageData Read(const std::string& page, const QString& cardId, bool variations = true)
{
    CXmlDocument doc;
    EXPECT_EQ(doc.Parse(page.c_str()), 0) << page;
    return ReadDetailsDocument(&doc, cardId, variations, kSymbols, kSymbolNames);
}

// Unlike the image list a job builds, these images carry alt text and medium size; the tests
// expect the name to give {W} or {U}.
std::string Symbol(const std::string& name)
{
    return "<img src=\"/Handlers/Image.ashx?size=medium&amp;name=" + name + "&amp;type=symbol\" alt=\"" +
           name + "\"/>";
}

// The expectations below show each cardtextbox becoming one line of the value, with "\n" between
// them.
std::string Box(const std::string& text)
{
    return "<div class=\"cardtextbox\">" + text + "</div>";
}
} // namespace

TEST(DetailsPage, SplitFold)
{
    // The separator is "\n//\n", and a fold needs at least three line feeds after it. In the first
    // case, "Brisk", "{U}" and "Sorcery" are the other half's name, cost and type. The name and
    // cost lines are dropped, and "Sorcery" is appended to the type as "Instant // Sorcery". With
    // only two line feeds, as in the third case, nothing changes.
    const struct
    {
        QString rules, type, foldedRules, foldedType;
    } cases[] = {
        {"Gain 3.\n//\nBrisk\n{U}\nSorcery\nDraw two.", "Instant", "Gain 3.\n//\nDraw two.",
         "Instant // Sorcery"},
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
    // Neither the unknown label nor the divs outside label rows gives a value. The second
    // Watermark row replaces "Orzhov" with "Dimir".
    const std::string labels =
        Label("Card Name:", "Ardent") + Label("Types:", "Creature — Soldier") +
        Label("Card Text:", Box("Flying") + Box(Symbol("W") + ": Gain 1 life.")) +
        Label("Flavor Text:", Box("<i>Bright.</i>") + Box("— Saying")) + Label("Watermark:", Box("Orzhov")) +
        Label("Card #:", " 12a ") + Label("Artist:", "<a href=\"?artist=x\">Ann Ink</a>") +
        Label("Unknown:", "ignored") + "<div>lone div</div><span><div>x</div><div>y</div></span>" +
        // A later row with the same label replaces the earlier value.
        Label("Watermark:", Box("Dimir"));
    // The first date has spaces around it that must be trimmed. The second ruling's text holds a
    // div and a symbol image.
    const std::string rulings =
        RulingsRow("ctl05_rulingsRow", {{" 2020-01-01 ", "One."},
                                        {"2021-02-02", "<div>Two</div>lines " + Symbol("U")},
                                        {"2022-03-03", "Three."}});
    // The title has spaces around it. The variation ids include a repeat, an empty id and the
    // non-numeric "05x".
    const DetailsPageData data =
        Read(DetailsPage(" Ardent ", Variations({"510", "501", "510", "", "05x"}), labels, rulings), "501");
    EXPECT_EQ(data.missing, "");
    EXPECT_FALSE(data.bTwoFaced);
    EXPECT_TRUE(data.bVariationsRead);
    // Each printing once, in page order; no empty id.
    EXPECT_EQ(data.variations, (QStringList{"510", "501", "05x"}));
    const CardDetails& v = data.details;
    EXPECT_EQ(v.printedName, "Ardent");
    // The em dash in the type goes through the normaliser and comes out as "-".
    EXPECT_EQ(v.printedType, "Creature - Soldier");
    EXPECT_EQ(v.printedRules, "Flying\n{W}: Gain 1 life.");
    // The italic tags disappear, the two boxes become two lines, and the dash becomes "-".
    EXPECT_EQ(v.flavor, "Bright.\n- Saying");
    EXPECT_EQ(v.watermark, "Dimir");
    EXPECT_EQ(v.cardNum, "12a");
    EXPECT_EQ(v.artist, "Ann Ink");
    // Each ruling becomes "date text", and rulings are joined by "\n". The inner div and the
    // symbol collapse into the single line "Two lines {U}".
    EXPECT_EQ(v.rulings, "2020-01-01 One.\n2021-02-02 Two lines {U}\n2022-03-03 Three.");
}

TEST(DetailsPage, TypesAfterTheFoldAndPagesWithoutKnownLabels)
{
    // "Types:" after "Card Text:" replaces the type, the folded half included.
    DetailsPageData data =
        Read(DetailsPage("A", Variations({}),
                         Label("Types:", "Instant") +
                             Label("Card Text:", Box("Gain 3.") + Box("//") + Box("Brisk") + Box("{U}") +
                                                     Box("Sorcery") + Box("Draw two.")) +
                             Label("Artist:", "No link")),
             "501");
    // The six-box text folds as FoldSplitText does. Because Types came first, the fold appends "//
    // Sorcery" to "Instant".
    EXPECT_EQ(data.details.printedRules, "Gain 3.\n//\nDraw two.");
    EXPECT_EQ(data.details.printedType, "Instant // Sorcery");
    // An artist value without a link gives "": the artist comes from the link text only.
    EXPECT_EQ(data.details.artist, "");
    // This time Types follows the text, so its plain value overwrites the folded type.
    data = Read(DetailsPage("A", Variations({}),
                            Label("Card Text:",
                                  Box("Gain 3.") + Box("//") + Box("Brisk") + Box("{U}") + Box("Sorcery")) +
                                Label("Types:", "Instant")),
                "501");
    EXPECT_EQ(data.details.printedType, "Instant");

    // A page whose only labels are ones the reader does not take is still no error. The title and
    // rulings are read and every other value stays empty.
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
    // A rulings-like table inside a row with no id is not read.
    const std::string rulings =
        "<tr><td colspan=\"2\"><table><tr><td>Not</td><td>these</td></tr></table></td></tr>";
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
        {"<tr id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_rulingsRow\"><td>no "
         "container</td></tr>",
         ""},
        {"<tr id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_rulingsRow\"><td><div "
         "class=\"postContainer\">no table</div></td></tr>",
         ""},
        {RulingsRow("otherRow", {{"4", "d"}}), ""},
        {rulings, ""},
    };
    // The row's id may end in rulingsRow with or without a ctl05_ or ctl06_ part; the bare form
    // wins even when it comes later. Without the postContainer div or its table the rulings are
    // just empty, and no message is set.
    for (const auto& c : cases)
    {
        const DetailsPageData data = Read(DetailsPage("A", Variations({}), "", c.rulingsRows), "501");
        EXPECT_EQ(data.missing, "");
        EXPECT_EQ(data.details.rulings, c.expected) << c.rulingsRows;
    }
}

TEST(DetailsPage, TwoFacedPageTakesTheFaceWithTheCardsId)
{
    // Each face is a cardComponent table whose image link carries that face's multiverse id; the
    // reader matches the requested card against it.
    auto face = [](const std::string& id, const std::string& type, const std::string& rulingDate)
    {
        return "<td><table class=\"cardDetails cardComponent\"><tr><td class=\"leftCol\"><img "
               "src=\"../../Handlers/Image.ashx?multiverseid=" +
               id + "&amp;type=card\"/>" + Variations({id}) + "</td><td class=\"rightCol\"><div>" +
               Label("Types:", type) + "</div></td></tr>" + RulingsRow("rulingsRow", {{rulingDate, "r"}}) +
               "</table></td>";
    };
    // The title sits above both faces. The cell with no component table comes first, showing that
    // such cells are passed over.
    const std::string page = Head() +
                             "<div class=\"contentcontainer\"><div class=\"dfcWrapper\"><div "
                             "class=\"contentTitle\"><span>Day // Night</span></div><table><tr><td "
                             "colspan=\"2\">Both</td></tr><tr>" +
                             "<td>no component</td>" + face("701", "Front", "1") + face("702", "Back", "2") +
                             "</tr></table></div></div>" + Tail();
    // For 702 the back face is chosen: type, rulings and variations come from that face, and the
    // name comes from the shared title.
    DetailsPageData data = Read(page, "702");
    EXPECT_EQ(data.missing, "");
    EXPECT_TRUE(data.bTwoFaced);
    EXPECT_EQ(data.details.printedName, "Day // Night");
    EXPECT_EQ(data.details.printedType, "Back");
    EXPECT_EQ(data.details.rulings, "2 r");
    EXPECT_EQ(data.variations, QStringList{"702"});
    // An id that neither face's image names gives the details-table message. The job adds the card
    // name after "for card ", as the job test below shows.
    data = Read(page, "701");
    EXPECT_EQ(data.details.printedType, "Front");
    // A face that carries neither id: no details table.
    EXPECT_EQ(Read(page, "703").missing, "'cardDetails' table not found for card ");
}

TEST(DetailsPage, MessagesForMissingElements)
{
    const std::string title = "<div class=\"contentTitle\"><span>A</span></div>";
    // Each case leaves out one element. The reader stops at the first missing one and names it in
    // missing.
    auto page = [](const std::string& inner) { return Head() + inner + Tail(); };
    auto container = [&](const std::string& inner)
    { return page("<div class=\"contentcontainer\">" + title + inner + "</div>"); };
    const struct
    {
        std::string page;
        bool variations;
        const char* missing;
        // Whether the variations div was read before the reader stopped.
        bool variationsRead;
    } cases[] = {
        {page(title), true, "'contentcontainer' div not found for card ", false},
        {page("<div class=\"contentcontainer\"><div>t</div></div>"), true,
         "'contentTitle' div not found for card ", false},
        {page("<div class=\"contentcontainer\"><div class=\"contentTitle\">A</div></div>"), true,
         "'span' tag not found for card ", false},
        {container("<table class=\"cardDetails cardComponent\"/>"), true,
         "'cardDetails' table not found for card ", false},
        {container("<table class=\"cardDetails\"><tr><td class=\"rightCol\"/></tr></table>"), true,
         "'leftCol' td not found for card ", false},
        {container("<table class=\"cardDetails\"><tr><td class=\"leftCol\"/></tr></table>"), true,
         "'variations' div not found for card ", false},
        // Without variations asked for, the left column is not looked at.
        {container("<table class=\"cardDetails\"><tr><td class=\"rightCol\"><div/><div/></td></tr></table>"),
         false, "", false},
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
    // The order of checks shows in the cases: container, title, span, details table, left column,
    // variations, right column, then the second div of the right column, which holds the label
    // rows. A cardComponent table alone does not count on a one-faced page.
    for (const auto& c : cases)
    {
        const DetailsPageData data = Read(c.page, "501", c.variations);
        EXPECT_EQ(data.missing, c.missing) << c.page;
        EXPECT_EQ(data.bVariationsRead, c.variationsRead) << c.page;
    }
}

namespace
{
using DetailsJobTest = PageJobTest;

// A page whose values all name the id they belong to.
std::string PageOf(const std::string& id, const std::vector<std::string>& variations)
{
    // Every value names its id, so a row's fields show which page they came from.
    return DetailsPage("Printed " + id, Variations(variations),
                       Label("Types:", "Type " + id) + Label("Card Text:", Box("Text " + id)) +
                           Label("Flavor Text:", Box("Flavor " + id)) +
                           Label("Watermark:", Box("Mark " + id)) + Label("Card #:", "N" + id) +
                           Label("Artist:", "<a href=\"?a\">Artist " + id + "</a>"),
                       RulingsRow("rulingsRow", {{"2020-01-01", "Ruling " + id}}));
}

std::string DetailsPath(const std::string& id)
{
    // Serve matches by substring; the ids here are all three digits, so no id's path matches
    // another's.
    return "Details.aspx?printed=true&multiverseid=" + id;
}

// The eight details fields of a row.
QStringList DetailsOf(const CCardList& list, const QString& id)
{
    // A missing row gives a one-entry list instead of touching GetCard(-1), so the comparison
    // fails and shows which id it was.
    const int row = list.FindCardRow(id);
    if (row < 0)
        return {"no row " + id};
    QStringList values;
    for (int f : {FIELD_PRINTEDNAME, FIELD_PRINTEDTYPE, FIELD_PRINTEDRULES, FIELD_FLAVOR, FIELD_WATERMARK,
                  FIELD_CARDNUM, FIELD_ARTIST, FIELD_RULINGS})
        values << list.GetCard(row)->m_fields[f];
    return values;
}

QStringList OwnValues(const QString& id)
{
    // The order follows DetailsOf's field order; the ruling shows as "date text".
    return {"Printed " + id, "Type " + id, "Text " + id,   "Flavor " + id,
            "Mark " + id,    "N" + id,     "Artist " + id, "2020-01-01 Ruling " + id};
}

// The cards are copied, so a later run can be compared with this state field by field.
std::vector<CCardInfo> Snapshot(const CCardList& list)
{
    std::vector<CCardInfo> cards;
    for (int i = 0; i < list.GetItemCount(); ++i)
        cards.push_back(*list.GetCard(i));
    return cards;
}

void ExpectSame(const std::vector<CCardInfo>& a, const std::vector<CCardInfo>& b)
{
    // Checking the size first keeps the indexes below in range.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            EXPECT_EQ(a[i].m_fields[f], b[i].m_fields[f]) << i << " " << f;
}
} // namespace

TEST_F(DetailsJobTest, EnglishVariantsAroundTheCardAndEachPrintingsOwnPage)
{
    // 503 is a split card. The compact tests show such cards get no variants, and the same holds
    // here.
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage({{"501", "Ardent"},
                                                           {"502", "Brisk"},
                                                           {"503", "Ardent // Brisk"},
                                                           {"504", "Corvus"},
                                                           {"505", "Dell"}}));
    // 501 names itself in the middle, 502 names itself last, 504 does not name itself, and 505
    // names only itself.
    m_site.Serve(DetailsPath("501"), PageOf("501", {"511", "501", "512"}));
    m_site.Serve(DetailsPath("502"), PageOf("502", {"521", "522", "523", "502"}));
    m_site.Serve(DetailsPath("503"), PageOf("503", {"503", "531"}));
    m_site.Serve(DetailsPath("504"), PageOf("504", {"541", "542"}));
    m_site.Serve(DetailsPath("505"), PageOf("505", {"505"}));
    // The printings' pages name 999, which is never requested, so variations are read only from
    // the card's own page.
    for (const char* id : {"511", "512", "521", "522", "523", "541", "542"})
        m_site.Serve(DetailsPath(id), PageOf(id, {"999"})); // an inner call reads no variations

    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(Job(0, true)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    // Variants are numbered from 1 in link order, and the card takes its place among them. 504's
    // variants still go above it, but since its own link is missing it keeps no number, like the
    // split card 503 and the single 505.
    const QStringList rows{"511:1:English", "501:2:English", "512:3:English", "521:1:English",
                           "522:2:English", "523:3:English", "502:4:English", "503::English",
                           "541:1:English", "542:2:English", "504::English",  "505::English"};
    const CCardList& list = m_dlg->m_listCards;
    EXPECT_EQ(RowTexts(list), rows);
    for (const char* id : {"501", "511", "512", "502", "521", "522", "523", "503", "541", "542", "505"})
        EXPECT_EQ(DetailsOf(list, id), OwnValues(id)) << id;
    // The card that its variations do not name keeps what it had.
    EXPECT_EQ(DetailsOf(list, "504"), QStringList(8, QString()));
    // The variants are copies of their card.
    EXPECT_EQ(list.GetCard(list.FindCardRow("512"))->m_fields[FIELD_NAME], "Ardent");
    EXPECT_EQ(list.GetCard(list.FindCardRow("541"))->m_fields[FIELD_RULES], "Rules of Corvus");
    // Each page is requested once. The split card's variant 531 is never fetched, and neither are
    // language or compact pages.
    for (const char* id : {"501", "511", "512", "541", "542", "505"})
        EXPECT_EQ(Requested(DetailsPath(id)), 1) << id;
    EXPECT_EQ(Requested(DetailsPath("531")), 0);
    EXPECT_EQ(Requested(DetailsPath("999")), 0);
    EXPECT_EQ(Requested("Languages.aspx"), 0);
    EXPECT_EQ(Requested("output=compact"), 0);
    EXPECT_TRUE(m_dlg->Statuses().contains("Ardent Details Page"));
    // The count covers the five cards and their seven variants.
    EXPECT_EQ(m_dlg->m_staticCount.text(), "12 Cards");
    // The exact sequence of total-bar steps the view recorded for this one set.
    const std::vector<std::pair<int, int>> totals{{0, 1},  {1, 6},  {1, -1}, {2, -1}, {3, -1},
                                                  {4, -1}, {5, -1}, {6, -1}, {0, -1}};
    EXPECT_EQ(m_dlg->Totals(), totals);

    // Downloading the set again: the printings are rows already and the grid stays as it is.
    const std::vector<CCardInfo> before = Snapshot(list);
    // On a second run the variants are already rows, so the grid must come out field for field the
    // same.
    ASSERT_TRUE(RunJob(Job(0, true)));
    EXPECT_EQ(boxes.Count(), 0u);
    ExpectSame(Snapshot(list), before);
}

TEST_F(DetailsJobTest, FailuresLeaveWhatWasStoredBefore)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage({{"501", "Ardent"}, {"502", "Brisk"}}));
    // The printing's own page fails: it keeps the values it shares with the card, and no more.
    m_site.Serve(DetailsPath("501"), PageOf("501", {"501", "511"}));
    // The printing's page has no contentcontainer div.
    m_site.Serve(DetailsPath("511"), Head() + "<div>nothing</div>" + Tail());
    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(Job(0, true)));
    // One OK-only box carries the reader's message with the card name appended.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "'contentcontainer' div not found for card Ardent");
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(MB_OK));
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "Ardent Details Page - Failed");
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), (QStringList{"501:1:English", "511:2:English", "502::English"}));
    EXPECT_EQ(DetailsOf(m_dlg->m_listCards, "501"), OwnValues("501"));
    // 511 keeps the printed name, type, text, watermark and rulings shared from 501's page.
    // Flavor, number and artist come only from its own page, so they stay empty.
    EXPECT_EQ(DetailsOf(m_dlg->m_listCards, "511"),
              (QStringList{"Printed 501", "Type 501", "Text 501", "", "Mark 501", "", "",
                           "2020-01-01 Ruling 501"}));
    // The failure ends the set: the next card's page is never requested.
    EXPECT_EQ(Requested(DetailsPath("502")), 0);

    // A page without its right column keeps the variants it placed before the column was looked for.
    m_dlg->m_listCards.ClearCards();
    m_site.Server().ClearBodies();
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage({{"501", "Ardent"}, {"502", "Brisk"}}));
    std::string page = DetailsPage("A", Variations({"512", "501"}), "");
    // The right column's class is renamed, so the reader finds the left column but not the right
    // one.
    page.replace(page.find("rightCol"), 8, "other");
    m_site.Serve(DetailsPath("501"), page);
    boxes.Answer(IDOK);
    ASSERT_TRUE(RunJob(Job(0, true)));
    // The count includes the box from the first run.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[1], "'rightCol' td not found for card Ardent");
    // The variants placed from the left column before the right column was looked for remain.
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), (QStringList{"512:1:English", "501:2:English", "502::English"}));
}

TEST_F(DetailsJobTest, AnotherLanguageReadsTheFirstPrintingsPageThenTheOthers)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"),
                 SpoilerPage({{"501", "Ardent"}, {"502", "Brisk"}, {"503", "Ardent // Brisk"}}));
    // 501 has two German printings, 502 only a French one, and the split card 503 has two German
    // ones.
    m_site.Serve("Languages.aspx?multiverseid=501",
                 LanguagePage(LangRow("601", "German") + LangRow("602", "German")));
    m_site.Serve("Languages.aspx?multiverseid=502", LanguagePage(LangRow("621", "French")));
    m_site.Serve("Languages.aspx?multiverseid=503",
                 LanguagePage(LangRow("631", "German") + LangRow("632", "German")));
    // The translated page's variations are not read.
    m_site.Serve(DetailsPath("601"), PageOf("601", {"611", "601"}));
    m_site.Serve(DetailsPath("602"), PageOf("602", {}));
    // No German printing: the English card's page, with its variations.
    m_site.Serve(DetailsPath("502"), PageOf("502", {"502", "521"}));
    m_site.Serve(DetailsPath("521"), PageOf("521", {}));
    m_site.Serve(DetailsPath("631"), PageOf("631", {}));
    m_site.Serve(DetailsPath("632"), PageOf("632", {}));

    MessageBoxScript boxes;
    // The first German printing's page replaces the English one, and the other printings' pages
    // follow.
    ASSERT_TRUE(RunJob(Job(kGerman, true)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    const CCardList& list = m_dlg->m_listCards;
    // German printings become rows numbered in language-table order. 502 has no German printing,
    // so it stays English and gets 521 from its own English page. The split card keeps a single
    // row, 631, with no number.
    EXPECT_EQ(RowTexts(list),
              (QStringList{"601:1:German", "602:2:German", "502:1:English", "521:2:English", "631::German"}));
    for (const char* id : {"601", "602", "502", "521", "631"})
        EXPECT_EQ(DetailsOf(list, id), OwnValues(id)) << id;
    // The English columns stay English.
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_NAME], "Ardent");
    // The split card's second printing is no row, but its page is read all the same.
    EXPECT_EQ(list.FindCardRow("632"), -1);
    EXPECT_EQ(Requested(DetailsPath("632")), 1);
    EXPECT_TRUE(m_dlg->Statuses().contains(" Details Page"));
    // The German pages stand in for the English ones: 501 and 503 are never fetched, nor is 611,
    // named only on a translated page.
    EXPECT_EQ(Requested(DetailsPath("611")), 0);
    EXPECT_EQ(Requested(DetailsPath("501")), 0);
    EXPECT_EQ(Requested(DetailsPath("503")), 0);

    const std::vector<CCardInfo> before = Snapshot(list);
    // A repeat run in German must also leave every field unchanged.
    ASSERT_TRUE(RunJob(Job(kGerman, true)));
    EXPECT_EQ(boxes.Count(), 0u);
    ExpectSame(Snapshot(list), before);
}

TEST_F(DetailsJobTest, ACancelDuringAPrintingsPageEndsTheSet)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage({{"501", "Ardent"}, {"502", "Brisk"}}));
    m_site.Serve(DetailsPath("501"), PageOf("501", {"501", "511"}));
    m_site.Serve(DetailsPath("511"), PageOf("511", {}));
    // The body of 511's page stalls, so the cancel lands while that page is in flight.
    m_site.Server().AddFault({DetailsPath("511"), tsim::Fault::StallBody, -1, 3000});
    MessageBoxScript boxes;
    bool cancelled = false;
    // duringWait runs on the UI thread. Once the request for 511 shows up in the log, it sets the
    // client's cancel flag, and only once.
    ASSERT_TRUE(RunJob(Job(0, true),
                       [&]
                       {
                           if (!cancelled && Requested(DetailsPath("511")) > 0)
                           {
                               GetHttpClient()->m_bCancel.store(true);
                               cancelled = true;
                           }
                       }));
    // This proves the stall held long enough for the cancel to happen during the page.
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Download canceled.");
    // The status names the card whose page was being read, with "Canceled" added.
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "Ardent Details Page - Canceled");
    // What was stored before the cancel stays; the next card is not visited.
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), (QStringList{"501:1:English", "511:2:English", "502::English"}));
    EXPECT_EQ(DetailsOf(m_dlg->m_listCards, "501"), OwnValues("501"));
    // The cancel ends the set, so 502's page is never requested.
    EXPECT_EQ(Requested(DetailsPath("502")), 0);
}
