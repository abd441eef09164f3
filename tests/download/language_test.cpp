// Language pages: the table's printings in the language, its paging links, and the printings taking the
// English row's place, by hand-made pages and through the whole Card Database job.
#include "CardPages.h"
#include "cards/CardList.h"
#include "common/MessageBoxScript.h"
#include "download/LanguagePage.h"
#include "util/XmlDocument.h"

#include <gtest/gtest.h>

using namespace cardpages;
using namespace dltest;

namespace
{
CCardInfo Card(const QString& id, const QString& name)
{
    return CCardInfo(id, name, "1W", "White", "Creature", "Hollow Isles", "Rare", "1", "1",
                     "Rules of " + name, "Hollow Isles Rare");
}

// Entries as "id" for a printing and "p<n>" for a page link.
QStringList Entries(const std::vector<LanguageEntry>& entries)
{
    QStringList out;
    for (const LanguageEntry& e : entries)
        out << (e.page < 0 ? e.id : "p" + QString::number(e.page));
    return out;
}

} // namespace

TEST(LanguageTable, PrintingsOfTheLanguageAndTheNumberedPageLinks)
{
    const std::string xml =
        Head() + "<table class=\"cardList\">" +
        // The first row is never read, even when it looks like a printing row.
        LangRow("900", "German") + LangRow("1", "German") + LangRow("2", "Portuguese (Brazil)") +
        LangRow("3", "Chinese Traditional") +
        "<tr><td><a href=\"?multiverseid=4\">x</a></td><td>German</td></tr>" + // two cells only
        "<tr><td>no link</td><td>German</td><td/></tr>" +
        PagingRow(PageLink(1, "7", "2") + PageLink(2, "7", "3") + PageLink(1, "7", "&gt;") +
                  PageLink(0, "7", "1") + "<span>1</span>" + PageLink(3, "7", " 4")) +
        LangRow("6", "German") + "</table>" + Tail();
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str()), 0);
    const CXmlNode* table = FindXmlElement(static_cast<const CXmlNode*>(&doc), "table", "class", "cardList");
    ASSERT_NE(table, nullptr);

    // Links count where the paging row stands, and only those whose text is the page's number.
    EXPECT_EQ(Entries(ReadLanguageTable(table, "German", true)), (QStringList{"1", "p1", "p2", "6"}));
    EXPECT_EQ(Entries(ReadLanguageTable(table, "German", false)), (QStringList{"1", "6"}));
    // The cell only has to begin with the language's name.
    EXPECT_EQ(Entries(ReadLanguageTable(table, "Portuguese", false)), (QStringList{"2"}));
    EXPECT_EQ(Entries(ReadLanguageTable(table, "Chinese Simplified", false)), QStringList{});
    EXPECT_EQ(Entries(ReadLanguageTable(table, "Chinese Traditional", false)), (QStringList{"3"}));
}

TEST(LanguageTable, PrintingsTakeTheEnglishRowsPlace)
{
    struct Case
    {
        const char* what;
        QString name;
        QStringList listed; // "5" is the English card
        QStringList printings;
        QStringList expected;
    };
    const Case cases[] = {
        {"one", "Ardent", {"0", "5", "9"}, {"61"}, {"0::English", "61::German", "9::English"}},
        {"three",
         "Ardent",
         {"0", "5", "9"},
         {"61", "62", "63"},
         {"0::English", "61:1:German", "62:2:German", "63:3:German", "9::English"}},
        {"split card",
         "Ardent // Brisk",
         {"0", "5", "9"},
         {"61", "62"},
         {"0::English", "61::German", "9::English"}},
        // Downloaded before: the printings are rows already and the English card came back at the end. They
        // are overwritten in place and a new printing follows them.
        {"listed already",
         "Ardent",
         {"0", "61", "62", "9", "5"},
         {"61", "62", "63"},
         {"0::English", "61:1:German", "62:2:German", "63:3:German", "9::English"}},
    };
    for (const Case& c : cases)
    {
        CCardList list;
        for (const QString& id : c.listed)
            list.AddCard(Card(id, id == "5" ? c.name : "Other " + id));
        ApplyTranslations(list, "5", c.printings, "German");
        EXPECT_EQ(RowTexts(list), c.expected) << c.what;
        EXPECT_EQ(list.FindCardRow("5"), -1) << c.what;
        // Each printing is a copy of the English card.
        const CCardInfo* first = list.GetCard(list.FindCardRow(c.printings[0]));
        EXPECT_EQ(first->m_fields[FIELD_NAME], c.name) << c.what;
        EXPECT_EQ(first->m_fields[FIELD_RULES], "Rules of " + c.name) << c.what;
    }
}

using LanguageJobTest = PageJobTest;

TEST_F(LanguageJobTest, RowsThatNameNoPrintingOfTheirOwnArePassedOver)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"),
                 SpoilerPage({{"501", "Ardent"}, {"502", "Brisk"}, {"503", "Corvus"}}));
    // Page 1 of Ardent: an empty id, one without a digit, the English card's own id (also as "0501"), an id
    // twice; page 2 linked twice and by an arrow; page 3 once.
    m_site.Serve("Languages.aspx?multiverseid=501",
                 LanguagePage(LangRow("", "German") + LangRow("abc", "German") + LangRow("501", "German") +
                              LangRow("0501", "German") + LangRow("601", "German") +
                              LangRow("601", "German") + LangRow("701", "French") + LangRow("602", "German") +
                              PagingRow("<span>1</span> " + PageLink(1, "501", "2") +
                                        PageLink(2, "501", "3") + PageLink(1, "501", "&gt;")) +
                              PagingRow(PageLink(1, "501", "2"))));
    // Later pages: their ids join where the link stood; their own paging rows are not followed.
    m_site.Serve("Languages.aspx?page=1&multiverseid=501",
                 LanguagePage(LangRow("603", "German") + LangRow("601", "German") +
                              PagingRow(PageLink(0, "501", "1") + PageLink(3, "501", "4"))));
    m_site.Serve("Languages.aspx?page=2&multiverseid=501", LanguagePage(LangRow("604", "German (Swiss)")));
    // Brisk has no German printing; Corvus one.
    m_site.Serve("Languages.aspx?multiverseid=502", LanguagePage(LangRow("702", "French")));
    m_site.Serve("Languages.aspx?multiverseid=503",
                 LanguagePage(LangRow("603", "Deutsch") + LangRow("605", "German")));

    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(Job(kGerman, false)));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    const QStringList expected{"601:1:German", "602:2:German", "603:3:German",
                               "604:4:German", "502::English", "605::German"};
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), expected);
    EXPECT_EQ(m_dlg->m_listCards.GetCard(0)->m_fields[FIELD_NAME], "Ardent");
    EXPECT_EQ(Requested("page=1&multiverseid=501"), 1);
    EXPECT_EQ(Requested("page=2&multiverseid=501"), 1);
    EXPECT_EQ(Requested("page=3&"), 0);
    EXPECT_EQ(Requested("page=0&"), 0);
    EXPECT_EQ(Requested("Details.aspx"), 0);

    const QStringList statuses = m_dlg->Statuses();
    for (const char* s : {"Ardent Language Page", "Ardent Language Page 2", "Ardent Language Page 3",
                          "Brisk Language Page", "Corvus Language Page"})
        EXPECT_TRUE(statuses.contains(s)) << s;
    EXPECT_EQ(m_dlg->m_staticCount.text(), "6 Cards");
    // One card at a time on the total bar: 3 cards, 4 steps; the job's end then empties the bar.
    const std::vector<std::pair<int, int>> totals{{0, 1},  {1, 4},  {1, -1}, {2, -1},
                                                  {3, -1}, {4, -1}, {0, -1}};
    EXPECT_EQ(m_dlg->Totals(), totals);

    // The same download again leaves the grid as it was.
    ASSERT_TRUE(RunJob(Job(kGerman, false)));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), expected);
}

TEST_F(LanguageJobTest, AMissingTableOnALaterPageLeavesTheGridAsItWas)
{
    m_site.Serve(SpoilerPath("Hollow+Isles"), SpoilerPage({{"501", "Ardent"}}));
    m_site.Serve("Languages.aspx?multiverseid=501",
                 LanguagePage(LangRow("601", "German") + PagingRow(PageLink(1, "501", "2"))));
    m_site.Serve("Languages.aspx?page=1&multiverseid=501", Head() + "<table class=\"other\"/>" + Tail());
    MessageBoxScript boxes;
    ASSERT_TRUE(RunJob(Job(kGerman, true)));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "'cardList' table not found for card Ardent");
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(MB_OK));
    EXPECT_EQ(RowTexts(m_dlg->m_listCards), QStringList{"501::English"});
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "Ardent Language Page 2 - Failed");
    EXPECT_EQ(Requested("Details.aspx"), 0);
}
