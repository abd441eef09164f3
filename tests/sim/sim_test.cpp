/*
 * Starts a simulated Tessaril site and image server in-process for each test and checks, over real
 * HTTP, the pages, pictures and faults a client sees. The SimTest fixture starts tsim::Server in
 * SetUp and stops it in TearDown. Its helpers send proxy-form requests with the display-settings
 * cookie, then mend and parse the pages. The free helpers pull spoiler runs, label rows and text
 * boxes out of the element tree. Expectations come from SimModel by set and slot. The last tests
 * run the built program with fault switches and read JPEG pictures through libjpeg, whose errors
 * return by longjmp.
 */
#include "KestrelonConfig.h"
#include "SimJpegShapes.h"
#include "SimTestSupport.h"
#include "TessarilSim.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which wants FILE
#include <functional>
#include <set>
#include <thread>

#include <jerror.h>
#include <jpeglib.h>

using namespace simtest;
using tsim::CardKind;
using tsim::SimCard;
using tsim::SimModel;
using tsim::SimSet;

namespace
{

class SimTest : public ::testing::Test
{
protected:
    // Every test starts from a freshly started server. SetUp asserts on Start, so no test body
    // runs against a dead port.
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    void TearDown() override { m_server.Stop(); }

    // A proxy-form request for the Tessaril site, as a client behind http_proxy sends it, with the
    // display-settings cookie.
    Response Site(const std::string& pathAndQuery)
    {
        // A new connection for each call, so no keep-alive state carries from one request to the
        // next.
        Connection c(m_server.Port());
        return c.Get("http://" + tsim::Server::SiteHost() + pathAndQuery, tsim::Server::SiteHost(),
                     CookieLine());
    }
    // Ends in CRLF because Get inserts extra headers verbatim before the blank line.
    static std::string CookieLine() { return "Cookie: " + tsim::Server::DisplaySettingsCookie() + "\r\n"; }
    // Sends no cookie, unlike Site, and names the image server's host in proxy form.
    Response ImageServer(const std::string& pathAndQuery)
    {
        Connection c(m_server.Port());
        return c.Get("http://" + tsim::Server::ImageHost() + pathAndQuery, tsim::Server::ImageHost());
    }
    // The body is always mended before parsing. Failures are recorded with EXPECT and a null
    // result comes back, so callers must ASSERT on the pointer before using it.
    std::unique_ptr<Element> SitePage(const std::string& pathAndQuery)
    {
        Response r = Site(pathAndQuery);
        EXPECT_EQ(r.status, 200) << pathAndQuery;
        std::string error;
        auto doc = ParseXml(MendItalics(r.body), &error);
        EXPECT_TRUE(doc) << pathAndQuery << ": " << error;
        return doc;
    }

    // Form-encodes the set name. Letters, digits, "-", "_" and "." stay, a space becomes "+", and
    // any other byte becomes %XX in upper-case hex, so "Warden's Arsenal" gives
    // "Warden%27s+Arsenal". The brackets and quotes around it stay literal, and only the spoiler
    // output gets &method=text.
    static std::string SetQuery(const std::string& output, const SimSet& s)
    {
        std::string encoded;
        for (unsigned char c : s.name)
        {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
                encoded += static_cast<char>(c);
            else if (c == ' ')
                encoded += '+';
            else
            {
                // Room for "%XX" and the terminating null.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                encoded += hex;
            }
        }
        return "/Pages/Search/Default.aspx?output=" + output + (output == "spoiler" ? "&method=text" : "") +
               "&set=[\"" + encoded + "\"]&special=true";
    }

    // Dereferenced without a check, so the model must hold a set with this name.
    static const SimSet& Marrow() { return *SimModel::Get().FindSet("Marrow"); }

    tsim::Server m_server;
};

// One run of a text spoiler: the id from the Name link's multiverseid, its link text, and each
// later label mapped to its trimmed value.
struct SpoilerCard
{
    std::string id, name;
    std::map<std::string, std::string> cells;
};

// The card runs of a text spoiler: label and value rows, each run opened by "Name:".
std::vector<SpoilerCard> ReadSpoiler(const Element& doc)
{
    // Runs come back in page order. The result is empty when there is no textspoiler div or no
    // table inside it.
    std::vector<SpoilerCard> cards;
    const Element* div = doc.Find("div", "class", "textspoiler");
    const Element* table = div ? div->Child("table") : nullptr;
    if (!table)
        return cards;
    for (const auto& tr : table->children)
    {
        // Only rows made of two leading td cells count. Label and value are each cell's own text,
        // so text inside child elements is not included.
        if (tr->name != "tr" || tr->children.size() < 2 || tr->children[0]->name != "td" ||
            tr->children[1]->name != "td")
            continue;
        const std::string label = Trim(tr->children[0]->ownText);
        if (label == "Name:")
        {
            const Element* a = tr->children[1]->Child("a");
            // A Name row without a link still opens a run, with empty id and name. A label row
            // before any Name row is dropped because no run exists yet.
            cards.push_back({a ? Param(a->Attr("href"), "multiverseid") : "", a ? a->ownText : "", {}});
        }
        else if (!cards.empty())
            cards.back().cells[label] = Trim(tr->children[1]->ownText);
    }
    return cards;
}

const SimCard& Slot(const SimSet& s, int i)
{
    // at() throws for a slot past the set's end, so a set too small for the test fails the test
    // instead of reading past the vector.
    return s.cards.at(static_cast<size_t>(i));
}

// The label rows of a details table's right column: label to value cell.
std::map<std::string, const Element*> Labels(const Element& details, bool twoFaced)
{
    std::map<std::string, const Element*> labels;
    const Element* right = details.Find("td", "class", "rightCol");
    // The labels sit in the right column's second child on a plain page and in its first on a
    // two-faced one. With too few children the map stays empty.
    if (!right || right->children.size() < (twoFaced ? 1u : 2u))
        return labels;
    for (const auto& row : right->children[twoFaced ? 0 : 1]->children)
        if (row->children.size() >= 2)
            labels[Trim(row->children[0]->ownText)] = row->children[1].get();
    return labels;
}

// The line boxes of a value cell, each box's text with its symbols and tags dropped.
std::vector<std::string> BoxTexts(const Element& cell)
{
    std::vector<std::string> boxes;
    // Recursion stops at a box, so a box nested in another is folded into the outer box's text.
    // Wrapping the lambda in a std::function lets it call itself.
    std::function<void(const Element&)> walk = [&](const Element& e)
    {
        if (e.Attr("class") == "cardtextbox")
        {
            boxes.push_back(e.AllText());
            return;
        }
        for (const auto& c : e.children)
            walk(*c);
    };
    walk(cell);
    return boxes;
}

std::string Md5(const std::string& bytes)
{
    // Lower-case hex digest, the same form that PlaceholderMd5Hex is compared against.
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The image server's path of a printing, encoded as a client sends it.
std::string ImageUrl(const SimSet& s, const SimCard& c, int id)
{
    std::string enc;
    // Percent-encodes everything except letters, digits, "-", "_", ".", "~" and "/". A space
    // becomes %20 and never "+", and the server treats the two differently.
    for (unsigned char ch : SimModel::ImageServerRelPath(s, c, id))
    {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~' || ch == '/')
            enc += static_cast<char>(ch);
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            enc += hex;
        }
    }
    return "/ruv/cards/" + enc;
}

QImage Decode(const std::string& bytes)
{
    // A body Qt cannot read gives a null image, whose size matches none of the sizes the tests
    // expect.
    return QImage::fromData(QByteArray::fromStdString(bytes));
}

} // namespace

TEST_F(SimTest, EverySetHasASpoilerWithItsCards)
{
    // Fetches each set's text spoiler and checks its run count against the model, then how card
    // counts spread across all sets.
    const auto& sets = SimModel::Get().Sets();
    // The model must hold exactly 108 sets; changing the set list means updating this number.
    ASSERT_EQ(sets.size(), 108u);
    size_t total = 0, smallest = SIZE_MAX, largest = 0;
    for (const SimSet& s : sets)
    {
        auto doc = SitePage(SetQuery("spoiler", s));
        ASSERT_TRUE(doc) << s.name;
        const auto cards = ReadSpoiler(*doc);
        // The empty set still gets a spoiler table, only without rows.
        if (s.code == tsim::kEmptySetCode)
        {
            EXPECT_TRUE(cards.empty());
            ASSERT_TRUE(doc->Find("div", "class", "textspoiler")->Child("table"));
            continue;
        }
        // One run per card, a second one for each split card and the flip card, and the two runs that
        // name no card.
        ASSERT_EQ(cards.size(), s.cards.size() + 2 + 1 + 2) << s.name;
        int nameless = 0;
        for (const auto& c : cards)
        {
            // A bool adds 0 or 1, so this counts runs without an id.
            nameless += c.id.empty();
            // The odd-rows card is skipped because its Set/Rarity cell lacks the set name. For
            // every other run, at() throws and fails the test if the label is missing.
            if (c.id != std::to_string(Slot(s, tsim::slot::kOddSpoilerRows).id))
            {
                EXPECT_NE(c.cells.at("Set/Rarity:").find(s.name), std::string::npos) << s.name;
            }
        }
        EXPECT_EQ(nameless, 2) << s.name;
        total += s.cards.size();
        smallest = std::min(smallest, s.cards.size());
        largest = std::max(largest, s.cards.size());
    }
    // The mean number of cards per set must lie between 220 and 280.
    EXPECT_NEAR(static_cast<double>(total) / sets.size(), 250.0, 30.0);
    EXPECT_EQ(smallest, 60u);
    EXPECT_GE(largest, 350u);
    // A set the site does not know gets a page without a spoiler.
    auto none =
        SitePage("/Pages/Search/Default.aspx?output=spoiler&method=text&set=[%22Nowhere%22]&special=true");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Find("div", "class", "textspoiler"), nullptr);
}

TEST_F(SimTest, TextSpoilerCarriesTheNameAndValueCases)
{
    const SimSet& s = *SimModel::Get().FindSet("Hollowglass \"Reflected\""); // a name that needs encoding
    auto doc = SitePage(SetQuery("spoiler", s));
    ASSERT_TRUE(doc);
    const auto cards = ReadSpoiler(*doc);
    // Grouping by id keeps page order, so [0] is a card's first run and [1] its second.
    std::map<std::string, std::vector<const SpoilerCard*>> byId;
    for (const auto& c : cards)
        byId[c.id].push_back(&c);

    const SimCard& split = Slot(s, 0);
    ASSERT_EQ(split.kind, CardKind::Split);
    ASSERT_EQ(byId[std::to_string(split.id)].size(), 2u);
    // The first run of a split card shows the whole name plus its first half in parentheses, for
    // example "Fire // Ice (Fire)". The second run uses faceName instead.
    EXPECT_EQ(byId[std::to_string(split.id)][0]->name,
              split.name + " (" + split.name.substr(0, split.name.find(" // ")) + ")");
    EXPECT_EQ(byId[std::to_string(split.id)][1]->name, split.name + " (" + split.faceName + ")");

    const SimCard& flip = Slot(s, 1);
    ASSERT_EQ(byId[std::to_string(flip.id)].size(), 2u);
    EXPECT_EQ(byId[std::to_string(flip.id)][0]->name, flip.name);
    EXPECT_EQ(byId[std::to_string(flip.id)][1]->name, flip.name + " (" + flip.faceName + ")");
    EXPECT_EQ(cards.back().id, std::to_string(flip.id)) << "the other face comes after the whole table";

    EXPECT_NE(byId[std::to_string(Slot(s, 2).id)][0]->name.find(" (Big Grumpy Giant)"), std::string::npos);
    EXPECT_NE(byId[std::to_string(Slot(s, 3).id)][0]->name.find(" (Not the Second Legacy One)"),
              std::string::npos);
    // rfind with position 0 tests for a prefix: the name must start with "XX", the card's name and
    // " (".
    EXPECT_EQ(byId[std::to_string(Slot(s, 4).id)][0]->name.rfind("XX" + Slot(s, 4).name + " (", 0), 0u);

    // Returns a copy of the map, so operator[] on a missing label adds an empty entry only to that
    // copy.
    auto cells = [&](int slot) { return byId[std::to_string(Slot(s, slot).id)][0]->cells; };
    EXPECT_EQ(cells(5)["Loyalty:"], "(4)");
    EXPECT_EQ(cells(5).count("Pow/Tgh:"), 0u);
    EXPECT_NE(cells(5)["Set/Rarity:"].find("Mythic Rare"), std::string::npos);
    EXPECT_EQ(cells(6)["Pow/Tgh:"], "({1/2}/{1/2})");
    EXPECT_EQ(cells(6)["Cost:"], "500");
    EXPECT_EQ(cells(7)["Pow/Tgh:"], "(*/*)");
    EXPECT_NE(cells(7)["Rules Text:"].find("{Infinity}"), std::string::npos);
    EXPECT_EQ(cells(12)["Color:"], "Green");
    EXPECT_EQ(cells(20)["Rules Text:"].find("<<"), std::string::npos) << "mended to a guillemet";
    EXPECT_NE(cells(20)["Rules Text:"].find("\xC2\xAB"), std::string::npos);

    // Every notation of the normaliser's table shows up in the set's rules texts.
    std::string all;
    for (const auto& c : cards)
        all += c.cells.count("Rules Text:") ? c.cells.at("Rules Text:") + "\n" : "";
    // Each entry is matched as a raw substring of the parsed, trimmed rules texts of the whole
    // set.
    for (const char* n : {"ocT",
                          "ooW",
                          "ooX",
                          "o10",
                          "o20",
                          "{(u/b)}",
                          "{(w/u):",
                          "(2/g)",
                          "{WP}",
                          "{R/G}",
                          "with p in its mana cost",
                          "{S}i}",
                          "{1}0}",
                          "{o{1/2}}",
                          "{{3}o{1/2}}",
                          "{o{1/2*R}}",
                          "{^2}",
                          "{Infinity}",
                          "{1W}",
                          "{WW}",
                          "{2R}",
                          ": \xE2\x80\x94",
                          "  (",
                          "&lt;5",
                          "{2/W}",
                          "{G/P}",
                          "(b/r)",
                          "{(2/u)}",
                          "{(r/p):"})
        EXPECT_NE(all.find(n), std::string::npos) << n;
}

TEST_F(SimTest, CompactSpoilerListsAlternateArtInLinkOrder)
{
    const SimSet& s = Marrow();
    auto doc = SitePage(SetQuery("compact", s));
    ASSERT_TRUE(doc);
    // The compact table's first row is its heading, and each later row is one card.
    const Element* table = doc->Find("table", "class", "compact");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->children.size(), s.cards.size() + 1);
    std::map<std::string, std::vector<std::string>> printings; // card id -> this set's printing ids
    for (size_t k = 1; k < table->children.size(); ++k)
    {
        const Element& tr = *table->children[k];
        // The first column holds the card's link and the sixth holds the printing links.
        ASSERT_GE(tr.children.size(), 6u);
        const std::string id = Param(tr.children[0]->Child("a")->Attr("href"), "multiverseid");
        const Element* div = tr.children[5]->Child("div");
        ASSERT_TRUE(div);
        for (const auto& a : div->children)
            if (Param(a->Child("img")->Attr("src"), "set") == s.code)
                printings[id].push_back(Param(a->Attr("href"), "multiverseid"));
    }
    for (int slot : {8, 9, 10})
    {
        const SimCard& c = Slot(s, slot);
        std::vector<std::string> expected;
        for (int p : c.printings)
            expected.push_back(std::to_string(p));
        EXPECT_EQ(printings[std::to_string(c.id)], expected);
    }
    // A, card, C / card, B / A, B, card
    EXPECT_EQ(Slot(s, 8).AltArt(Slot(s, 8).id), "2");
    EXPECT_EQ(Slot(s, 9).AltArt(Slot(s, 9).id), "1");
    EXPECT_EQ(Slot(s, 10).AltArt(Slot(s, 10).id), "3");
    // Slot 15 shows a single printing of this set.
    EXPECT_EQ(printings[std::to_string(Slot(s, 15).id)].size(), 1u);
    const auto rows = SimModel::Get().ExpectedEnglishRows(s);
    // A, card, C / card, B / A, B, card / A, B, card / A, B, C, card
    EXPECT_EQ(rows.size(), s.cards.size() + 2 + 1 + 2 + 2 + 3);
}

TEST_F(SimTest, LanguagePagesPageThroughManyPrintings)
{
    const SimSet& s = Marrow();
    const SimCard& many = Slot(s, 13);
    // Forty translations, so the full listing has 41 rows with the English one.
    ASSERT_EQ(many.translations.size(), 40u);
    const std::string base = "/Pages/Card/Languages.aspx?";
    auto first = SitePage(base + "multiverseid=" + std::to_string(many.id));
    ASSERT_TRUE(first);
    std::vector<std::string> ids;
    std::vector<int> followed;
    // An ASSERT inside this lambda returns only from the lambda. A failed check leaves ids short,
    // and the later size check then fails.
    auto readRows = [&](const Element& doc, bool followPaging)
    {
        const Element* table = doc.Find("table", "class", "cardList");
        ASSERT_TRUE(table);
        for (size_t k = 1; k < table->children.size(); ++k)
        {
            const Element& tr = *table->children[k];
            // A one-cell row is the paging bar; it is read for links and adds no id.
            if (tr.children.size() == 1)
            {
                const Element* div = tr.children[0]->Child("div");
                ASSERT_TRUE(div && div->Attr("class") == "pagingControls");
                for (const auto& a : div->children)
                {
                    const int p = std::atoi(Param(a->Attr("href"), "page").c_str());
                    // A link is followed only when its text is its page parameter plus one.
                    // Numbered links count and links with other text do not, and page 0, the one
                    // already fetched, is never followed.
                    if (followPaging && a->name == "a" && p != 0 && a->ownText == std::to_string(p + 1))
                        followed.push_back(p);
                }
                continue;
            }
            ASSERT_GE(tr.children.size(), 3u);
            ids.push_back(Param(tr.children[0]->Child("a")->Attr("href"), "multiverseid"));
        }
    };
    readRows(*first, true);
    // Page parameters 1 and 2 follow the first page, so the listing has three pages.
    ASSERT_EQ(followed, (std::vector<int>{1, 2}));
    for (int p : followed)
    {
        auto page = SitePage(base + "page=" + std::to_string(p) + "&multiverseid=" + std::to_string(many.id));
        ASSERT_TRUE(page);
        readRows(*page, false);
    }
    // The English printing comes first and the last translation ends the third page.
    ASSERT_EQ(ids.size(), 41u);
    EXPECT_EQ(ids[0], std::to_string(many.id));
    EXPECT_EQ(ids[40], std::to_string(many.translations.back().id));

    // Never translated: the English row alone. Portuguese carries a region.
    auto lone = SitePage(base + "multiverseid=" + std::to_string(Slot(s, 14).id));
    ASSERT_TRUE(lone);
    // The heading row and the English row, nothing else.
    EXPECT_EQ(lone->Find("table", "class", "cardList")->children.size(), 2u);
    auto split = SitePage(base + "multiverseid=" + std::to_string(Slot(s, 0).id));
    ASSERT_TRUE(split);
    int french = 0;
    bool portuguese = false;
    for (const auto& tr : split->Find("table", "class", "cardList")->children)
        if (tr->children.size() >= 3)
        {
            french += Trim(tr->children[1]->ownText) == "French";
            portuguese |= Trim(tr->children[1]->ownText) == "Portuguese (Brazil)";
        }
    EXPECT_EQ(french, 2);
    EXPECT_TRUE(portuguese);
}

TEST_F(SimTest, DetailsPagesHaveEveryElementTheReaderNeeds)
{
    const SimSet& s = Marrow();
    const std::string base = "/Pages/Card/Details.aspx?printed=true&multiverseid=";
    std::set<std::string> rulingRows;
    for (const SimCard& c : s.cards)
    {
        // Two-faced printings use another page layout, checked in
        // TwoFacedPageShowsBothFacesWithTheirIds.
        if (c.kind == CardKind::TwoFacedFront || c.kind == CardKind::TwoFacedBack)
            continue;
        auto doc = SitePage(base + std::to_string(c.id));
        ASSERT_TRUE(doc) << c.name;
        const Element* container = doc->Find("div", "class", "contentcontainer");
        ASSERT_TRUE(container);
        const Element* title = container->Find("div", "class", "contentTitle");
        ASSERT_TRUE(title && title->Child("span"));
        EXPECT_EQ(title->Child("span")->ownText, c.name);
        const Element* details = container->Find("table", "class", "cardDetails");
        ASSERT_TRUE(details) << c.name;
        const Element* variations =
            details->Find("td", "class", "leftCol")->Find("div", "class", "variations");
        ASSERT_TRUE(variations);
        std::vector<int> listed;
        if (const Element* inner = variations->Child("div"))
            for (const auto& a : inner->children)
                listed.push_back(std::atoi(a->Attr("id").c_str()));
        // Variation links are compared only for cards with more than one printing.
        if (c.printings.size() > 1)
        {
            EXPECT_EQ(listed, c.printings);
        }
        const auto labels = Labels(*details, false);
        // A card flagged noKnownLabel must show none of these labels, and every other card exactly
        // one of each.
        for (const char* l : {"Types:", "Card #:", "Artist:"})
            EXPECT_EQ(labels.count(l), c.noKnownLabel ? 0u : 1u) << l << " " << c.name;
        if (labels.count("Artist:"))
        {
            EXPECT_EQ(labels.at("Artist:")->Child("a") == nullptr, c.artistWithoutLink) << c.name;
        }
        if (c.rulingsShape != SimCard::Rulings::Whole)
            continue;
        // The rulings row id comes in three forms. Each card with whole rulings is checked under
        // whichever form it uses, and across the set all three forms must occur.
        for (const char* form : {"", "ctl05_", "ctl06_"})
        {
            const std::string id =
                std::string("ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_") + form + "rulingsRow";
            if (const Element* row = details->Find("tr", "id", id))
            {
                rulingRows.insert(form);
                const Element* post = row->Find("div", "class", "postContainer");
                ASSERT_TRUE(post && post->Child("table"));
                // The post container's table holds one child per ruling.
                EXPECT_EQ(post->Child("table")->children.size(), c.rulings.size());
            }
        }
    }
    EXPECT_EQ(rulingRows.size(), 3u) << "all three row ids occur";

    // The split card's text folds the second half after "//".
    auto split = SitePage(base + std::to_string(Slot(s, 0).id));
    // AllText of the whole details table, so the separator may sit in any cell.
    EXPECT_NE(split->Find("table", "class", "cardDetails")->AllText().find("//"), std::string::npos);
}

TEST_F(SimTest, TwoFacedPageShowsBothFacesWithTheirIds)
{
    const SimSet& s = Marrow();
    const SimCard& front = Slot(s, 11);
    const SimCard& back = Slot(s, 12);
    ASSERT_EQ(front.otherFaceId, back.id);
    for (const SimCard* c : {&front, &back})
    {
        auto doc = SitePage("/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(c->id));
        ASSERT_TRUE(doc);
        const Element* container = doc->Find("div", "class", "contentcontainer");
        // Find compares the class exactly, so the per-face "cardDetails cardComponent" tables do
        // not match here.
        EXPECT_EQ(container->Find("table", "class", "cardDetails"), nullptr);
        const Element* table = container->Child("div")->Child("table");
        ASSERT_TRUE(table);
        ASSERT_GE(table->children.size(), 2u);
        // The second row of the layout table holds the faces, one cell each.
        const Element& tr = *table->children[1];
        ASSERT_EQ(tr.name, "tr");
        std::vector<std::string> faceIds;
        for (const auto& cell : tr.children)
        {
            const Element* comp = cell->Find("table", "class", "cardDetails cardComponent");
            ASSERT_TRUE(comp);
            const Element* left = comp->Find("td", "class", "leftCol");
            ASSERT_TRUE(left && left->Child("img") && left->Find("div", "class", "variations"));
            faceIds.push_back(Param(left->Child("img")->Attr("src"), "multiverseid"));
            const Element* right = comp->Find("td", "class", "rightCol");
            ASSERT_TRUE(right && !right->children.empty() && right->children[0]->name == "div");
        }
        // Either face's page shows both faces, front first.
        EXPECT_EQ(faceIds, (std::vector<std::string>{std::to_string(front.id), std::to_string(back.id)}));
    }
}

TEST_F(SimTest, ItalicsFaultsNeedTheMendToParse)
{
    const SimSet& s = Marrow();
    for (int slot : {16, 17, 18, 19})
    {
        Response r =
            Site("/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(s, slot).id));
        ASSERT_EQ(r.status, 200);
        // The raw page must fail to parse, proving each of these slots needs the mend.
        EXPECT_FALSE(ParseXml(r.body)) << "slot " << slot << " parses unmended";
        auto doc = ParseXml(MendItalics(r.body));
        ASSERT_TRUE(doc) << "slot " << slot;
    }
    // The reminder that ran over two line boxes ends in one box.
    Response r = Site("/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(s, 16).id));
    auto doc = ParseXml(MendItalics(r.body));
    int boxes = 0;
    std::function<void(const Element&)> count = [&](const Element& e)
    {
        // Every box holding the phrase counts, and a nested box would count twice. Exactly one
        // therefore means one box, not nested, holds the whole reminder.
        boxes +=
            e.Attr("class") == "cardtextbox" && e.AllText().find("counter it unless") != std::string::npos;
        for (const auto& c : e.children)
            count(*c);
    };
    count(*doc);
    EXPECT_EQ(boxes, 1);
}

TEST_F(SimTest, TextSpoilerShapes)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    auto doc = SitePage(SetQuery("spoiler", s));
    ASSERT_TRUE(doc);
    const auto cards = ReadSpoiler(*doc);
    std::map<std::string, int> runs;
    for (const auto& c : cards)
        ++runs[c.id];
    // A face whose base id no other run carries.
    const SimCard& orphan = Slot(s, kOrphanFace);
    EXPECT_EQ(runs[std::to_string(orphan.id)], 1);
    // The name cell ends with the card's name followed by one more character.
    EXPECT_EQ(orphan.nameCell.find(orphan.name), orphan.nameCell.size() - orphan.name.size() - 1);
    // An unknown label and a "Set/Rarity:" without the set's name, followed by a "Name:" cell without a
    // link and one whose link has no id.
    const SimCard& odd = Slot(s, kOddSpoilerRows);
    size_t at = 0;
    // Finds the first run of the odd card; the two runs without ids must follow it.
    while (at < cards.size() && cards[at].id != std::to_string(odd.id))
        ++at;
    ASSERT_LT(at + 2, cards.size());
    // An unknown label is stored like any other.
    EXPECT_EQ(cards[at].cells.at("Hand/Life:"), "(+1/-2)");
    EXPECT_EQ(cards[at].cells.at("Set/Rarity:").find(s.name), std::string::npos);
    EXPECT_EQ(odd.rarity, "");
    EXPECT_EQ(cards[at + 1].id, "");
    EXPECT_EQ(cards[at + 1].name, "");
    EXPECT_EQ(cards[at + 2].id, "");
    EXPECT_EQ(cards[at + 2].name, "Idless Wanderer");
    // The second split card also gets two runs.
    EXPECT_EQ(runs[std::to_string(Slot(s, kSecondSplit).id)], 2);

    // A set without card rows.
    const SimSet& empty = *SimModel::Get().FindSetByCode(tsim::kEmptySetCode);
    auto none = SitePage(SetQuery("spoiler", empty));
    ASSERT_TRUE(none);
    const Element* table = none->Find("div", "class", "textspoiler")->Child("table");
    ASSERT_TRUE(table);
    EXPECT_TRUE(ReadSpoiler(*none).empty());
    // The empty set yields no runs and no expected grid rows either.
    EXPECT_TRUE(SimModel::Get().ExpectedEnglishRows(empty).empty());
}

TEST_F(SimTest, CompactSpoilerShapes)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    auto doc = SitePage(SetQuery("compact", s));
    ASSERT_TRUE(doc);
    const Element* table = doc->Find("table", "class", "compact");
    ASSERT_TRUE(table);
    // card id -> (set code, printing id) of every printing link, in order
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> links;
    for (size_t k = 1; k < table->children.size(); ++k)
    {
        const Element& tr = *table->children[k];
        const std::string id = Param(tr.children[0]->Child("a")->Attr("href"), "multiverseid");
        for (const auto& a : tr.children[5]->Child("div")->children)
            links[id].push_back(
                {Param(a->Child("img")->Attr("src"), "set"), Param(a->Attr("href"), "multiverseid")});
    }
    // Returns a copy; a card without links gives an empty vector.
    auto of = [&](int slot) { return links[std::to_string(Slot(s, slot).id)]; };
    const SimCard& split = Slot(s, kSplit);
    std::vector<std::string> splitIds;
    // Keeps only this set's printing ids, in link order.
    for (const auto& [code, id] : of(kSplit))
        if (code == s.code)
            splitIds.push_back(id);
    EXPECT_EQ(splitIds,
              (std::vector<std::string>{std::to_string(split.id), std::to_string(split.printings[1])}))
        << "a split card printed twice in its set";
    EXPECT_EQ(split.AltArt(split.printings[1]), "") << "a split card is never numbered";

    const SimCard& missing = Slot(s, kOwnLinkMissing);
    // The card's own printing link is missing, leaving two links, and neither carries the card's
    // id.
    ASSERT_EQ(of(kOwnLinkMissing).size(), 2u);
    for (const auto& [code, id] : of(kOwnLinkMissing))
        EXPECT_NE(id, std::to_string(missing.id));

    const auto mixed = of(kAltCardB);
    ASSERT_EQ(mixed.size(), 3u) << "two of this set and one of another between them";
    EXPECT_EQ(mixed[0].first, s.code);
    EXPECT_NE(mixed[1].first, s.code);
    EXPECT_EQ(mixed[2].first, s.code);
    // Three other printings plus the card's own link.
    EXPECT_EQ(of(kAltABCCard).size(), 4u);

    // Grid rows: printings in front of a card whose own link is missing, it keeps no number.
    const auto rows = SimModel::Get().ExpectedEnglishRows(s);
    // Finds the grid row of the card whose own link is missing; the two rows checked before it are
    // its other printings.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == missing.id; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->altart, "");
    EXPECT_EQ((row - 2)->altart, "1");
    EXPECT_EQ((row - 1)->altart, "2");
    EXPECT_EQ(rows.back().id, Slot(s, kOrphanFace).id) << "a lone face is added after the table";

    auto empty = SitePage(SetQuery("compact", *SimModel::Get().FindSetByCode(tsim::kEmptySetCode)));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->Find("table", "class", "compact"));
    EXPECT_EQ(empty->Find("table", "class", "compact")->children.size(), 1u) << "its heading only";
}

TEST_F(SimTest, LanguagePageShapes)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    const std::string base = "/Pages/Card/Languages.aspx?multiverseid=";
    // The first row looks like a French printing row.
    const SimCard& decoy = Slot(s, kFirstRowDecoy);
    auto doc = SitePage(base + std::to_string(decoy.id));
    ASSERT_TRUE(doc);
    // children.at(0) is the row that is usually the heading. Here it carries a card link and a
    // language cell as if it were a printing row.
    const Element& first = *doc->Find("table", "class", "cardList")->children.at(0);
    ASSERT_GE(first.children.size(), 3u);
    ASSERT_TRUE(first.children[0]->Child("a"));
    EXPECT_EQ(Param(first.children[0]->Child("a")->Attr("href"), "multiverseid"), std::to_string(decoy.id));
    EXPECT_EQ(Trim(first.children[1]->ownText), "French");

    // Page 2 is linked twice: by its number and by the arrow.
    auto many = SitePage(base + std::to_string(Slot(s, kManyLanguages).id));
    ASSERT_TRUE(many);
    const Element* paging = many->Find("div", "class", "pagingControls");
    ASSERT_TRUE(paging);
    int toSecond = 0;
    // Counts the links whose page parameter is 1, whether numbered or arrow.
    for (const auto& a : paging->children)
        toSecond += a->name == "a" && Param(a->Attr("href"), "page") == "1";
    EXPECT_EQ(toSecond, 2);

    // Portuguese with a region, both Chinese languages.
    std::set<std::string> cells;
    auto split = SitePage(base + std::to_string(Slot(s, kSplit).id));
    // Collects the language cell of every row with at least three cells.
    for (const auto& tr : split->Find("table", "class", "cardList")->children)
        if (tr->children.size() >= 3)
            cells.insert(Trim(tr->children[1]->ownText));
    for (const char* l : {"Portuguese (Brazil)", "Chinese Simplified", "Chinese Traditional"})
        EXPECT_TRUE(cells.count(l)) << l;
}

TEST_F(SimTest, DetailsPageShapes)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    auto page = [&](int id)
    { return SitePage("/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(id)); };
    // Reads link ids from the inner div when there is one, and otherwise straight from the
    // variations div. Only a elements count. innerDiv reports which of the two layouts was found.
    auto variations = [&](const Element& doc, bool* innerDiv = nullptr)
    {
        std::vector<int> ids;
        const Element* v = doc.Find("td", "class", "leftCol")->Find("div", "class", "variations");
        const Element* inner = v ? v->Child("div") : nullptr;
        if (innerDiv)
            *innerDiv = inner != nullptr;
        for (const auto& a : (inner ? inner : v)->children)
            if (a->name == "a")
                ids.push_back(std::atoi(a->Attr("id").c_str()));
        return ids;
    };

    const SimCard& bare = Slot(s, kNoVariationsDiv);
    auto doc = page(bare.id);
    bool inner = true;
    // Without an inner div, the card's own link is the only one listed.
    EXPECT_EQ(variations(*doc, &inner), std::vector<int>{bare.id});
    EXPECT_FALSE(inner) << "the links stand straight in the variations div";
    const auto bareLabels = Labels(*doc->Find("table", "class", "cardDetails"), false);
    ASSERT_TRUE(bareLabels.count("Artist:"));
    EXPECT_EQ(bareLabels.at("Artist:")->Child("a"), nullptr);
    // With no link, the artist's name is the value cell's own text.
    EXPECT_EQ(Trim(bareLabels.at("Artist:")->ownText), bare.artist);

    for (int slot : {kSplit, kAltABCCard, kOwnLinkMissing})
    {
        const SimCard& c = Slot(s, slot);
        // For these cards the variation links list exactly the printings, in order.
        EXPECT_EQ(variations(*page(c.id)), c.printings) << slot;
    }
    EXPECT_EQ(Slot(s, kSplit).printings.size(), 2u);
    // The card's own id is its last printing.
    EXPECT_EQ(Slot(s, kAltABCCard).printings.back(), Slot(s, kAltABCCard).id);

    // "Card Text:" with "//" and one line after it; "Types:" after "Card Text:" on a split card.
    auto foldDoc = page(Slot(s, kShortFold).id);
    auto fold = Labels(*foldDoc->Find("table", "class", "cardDetails"), false);
    // The separator is a box of its own between the two halves.
    EXPECT_EQ(BoxTexts(*fold.at("Card Text:")),
              (std::vector<std::string>{"Target player draws a card.", "//", "Draw a card."}));
    auto late = page(Slot(s, kSecondSplit).id);
    std::vector<std::string> order;
    // Reads the label of every row in the right column's second child, in page order.
    for (const auto& row : late->Find("td", "class", "rightCol")->children[1]->children)
        order.push_back(Trim(row->children[0]->ownText));
    const auto text = std::find(order.begin(), order.end(), "Card Text:");
    ASSERT_NE(text, order.end());
    // Searching from "Card Text:" onwards proves that "Types:" comes after it.
    EXPECT_NE(std::find(text, order.end(), "Types:"), order.end());
    EXPECT_EQ(BoxTexts(*Labels(*late->Find("table", "class", "cardDetails"), false).at("Card Text:"))[1],
              "//");

    // No label the reader knows.
    auto unknownDoc = page(Slot(s, kNoKnownLabel).id);
    auto unknown = Labels(*unknownDoc->Find("table", "class", "cardDetails"), false);
    EXPECT_FALSE(unknown.empty());
    // The page has labels, but none of those the reader looks for.
    for (const char* l : {"Types:", "Card Text:", "Flavor Text:", "Watermark:", "Card #:", "Artist:"})
        EXPECT_EQ(unknown.count(l), 0u) << l;

    // A rulings row without its post container, and one whose container has no table.
    for (int slot : {kRulingsNoContainer, kRulingsNoTable})
    {
        auto d = page(Slot(s, slot).id);
        const Element* row = nullptr;
        // Tries the three id forms in turn and keeps the first row found.
        for (const char* form : {"", "ctl05_", "ctl06_"})
            if (!row)
                row = d->Find("tr", "id",
                              std::string("ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_") + form +
                                  "rulingsRow");
        ASSERT_TRUE(row) << slot;
        const Element* post = row->Find("div", "class", "postContainer");
        // The post container is missing only for the first of the two slots; the other has a
        // container with no table.
        EXPECT_EQ(post == nullptr, slot == kRulingsNoContainer);
        if (post)
        {
            EXPECT_EQ(post->Child("table"), nullptr);
        }
    }

    // A translated printing's page is translated in every text it shows; a two-faced one keeps both faces.
    const SimCard& plain = Slot(s, 50);
    const tsim::SimTranslation* japanese = nullptr;
    // Takes the first translation with language 6.
    for (const auto& t : plain.translations)
        if (t.language == 6 && !japanese)
            japanese = &t;
    ASSERT_TRUE(japanese);
    auto jp = page(japanese->id);
    EXPECT_EQ(jp->Find("div", "class", "contentTitle")->Child("span")->ownText, japanese->printedName);
    auto jpLabels = Labels(*jp->Find("table", "class", "cardDetails"), false);
    EXPECT_EQ(Trim(jpLabels.at("Types:")->ownText), japanese->printedType);
    const auto jpText = BoxTexts(*jpLabels.at("Card Text:"));
    ASSERT_FALSE(jpText.empty());
    // The first text box must contain no ASCII lower-case vowel, which shows that the English text
    // was not kept.
    EXPECT_EQ(jpText[0].find_first_of("aeiou"), std::string::npos) << jpText[0];

    const SimCard& front = Slot(s, kTwoFacedFront);
    const SimCard& back = Slot(s, kTwoFacedBack);
    // The fourth translation must have language 4; the ASSERT guards that assumption.
    const tsim::SimTranslation& frontDe = front.translations[3];
    ASSERT_EQ(frontDe.language, 4);
    auto de = page(frontDe.id);
    const Element* dfc = de->Find("div", "class", "contentcontainer")->Child("div")->Child("table");
    ASSERT_TRUE(dfc && dfc->children.size() >= 2);
    std::vector<std::string> faces;
    for (const auto& cell : dfc->children[1]->children)
        faces.push_back(
            Param(cell->Find("td", "class", "leftCol")->Child("img")->Attr("src"), "multiverseid"));
    // The translated front's page pairs its own id with the back's translation at the same index.
    EXPECT_EQ(faces, (std::vector<std::string>{std::to_string(frontDe.id),
                                               std::to_string(back.translations[3].id)}));
}

TEST_F(SimTest, ItalicShapesParseOnlyWhenMended)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    // Returns each label's box texts. It uses EXPECT rather than ASSERT, so a failed parse gives
    // an empty map and the comparisons below fail.
    auto labels = [&](int slot)
    {
        Response r =
            Site("/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(s, slot).id));
        auto doc = ParseXml(MendItalics(r.body));
        EXPECT_TRUE(doc) << slot;
        std::map<std::string, std::vector<std::string>> boxes;
        if (doc)
            for (const auto& [l, cell] : Labels(*doc->Find("table", "class", "cardDetails"), false))
                boxes[l] = BoxTexts(*cell);
        return boxes;
    };
    // An "<i>" with no "</i>" after it: the first line-box break after it goes, anywhere in the page.
    EXPECT_EQ(labels(kStrayOpen)["Card Text:"],
              std::vector<std::string>{"FlyingWhenever this creature attacks, scry 1."});
    // Two breaks in one italic span: only the first goes.
    EXPECT_EQ(labels(kItalicSpanTwoBreaks)["Flavor Text:"],
              (std::vector<std::string>{"The first line,the second,", "and the third."}));
}

TEST_F(SimTest, ImageShapes)
{
    using namespace tsim::slot;
    const SimSet& s = Marrow();
    auto card = [&](int slot)
    { return Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(Slot(s, slot).id) + "&type=card"); };
    // By default every listed card has its picture.
    for (int slot : {kOddSpoilerRows, kNoVariationsDiv, kShortFold})
    {
        const Response picture = card(slot);
        EXPECT_EQ(picture.status, 200) << slot;
        // Card pictures come out at 223 by 310 pixels.
        EXPECT_EQ(Decode(picture.body).size(), QSize(223, 310)) << slot;
    }
    // Picture faults stay on until ClearFaults. One card then gets 404, one an empty 200 body, and
    // one a body that is not a JPEG.
    m_server.SetPictureFaults(true);
    EXPECT_EQ(card(kOddSpoilerRows).status, 404) << "a listed card without a picture";
    Response empty = card(kNoVariationsDiv);
    EXPECT_EQ(empty.status, 200);
    // A Content-Length of 0 counts as complete with an empty body.
    EXPECT_TRUE(empty.complete && empty.body.empty());
    Response text = card(kShortFold);
    EXPECT_EQ(text.status, 200);
    EXPECT_FALSE(text.body.empty());
    // A JPEG starts with the bytes FF D8.
    EXPECT_NE(text.body.substr(0, 2), "\xFF\xD8") << "no JPEG";
    m_server.ClearFaults();
    EXPECT_EQ(card(kOddSpoilerRows).status, 200) << "the picture faults end with the other faults";
    const SimCard& tall = Slot(s, kNoKnownLabel);
    // The image server is untouched by picture faults, which ClearFaults has already ended here.
    // Its picture of this card is 480 by 700.
    Response alt = ImageServer(ImageUrl(s, tall, tall.id));
    ASSERT_EQ(alt.status, 200);
    EXPECT_EQ(Decode(alt.body).size(), QSize(480, 700));
}

// A shape takes the place of the pictures its rule selects, and of no others.
TEST_F(SimTest, PictureShapesReplaceTheChosenPictures)
{
    using tsim::PictureShape;
    using namespace tsim::slot;
    // Checks that each shape rule replaces exactly the pictures it targets. Pictures served before
    // any rule are compared after ClearFaults, to show that shapes end with the faults.
    const SimSet& s = Marrow();
    const SimSet& wa1 = *SimModel::Get().FindSetByCode("WA1");
    auto picture = [&](int id)
    { return Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(id) + "&type=card"); };
    const int chosen = Slot(s, 40).id, beside = Slot(s, 41).id;
    const std::string chosenPicture = picture(chosen).body, besidePicture = picture(beside).body;
    int translated = 0, cardBack = 0;
    // The ternary yields a reference, so each translation updates one of the two: the last with an
    // image becomes translated, and the last without becomes cardBack.
    for (const auto& t : Slot(wa1, kSomeLanguages).translations)
        (t.hasImage ? translated : cardBack) = t.id;
    // Zero means no translation of that kind was found.
    ASSERT_TRUE(translated && cardBack);
    const std::vector<int>& printings = Slot(wa1, kAltABCCard).printings;
    ASSERT_GE(printings.size(), 2u);

    // Three rules: one card of this set, one card of WA1, and every picture of WA1 selected by its
    // code.
    m_server.AddPictureShape({PictureShape::CutShort, chosen, ""});
    // The card rule is added before the set rule. The cases below expect this card to get the
    // many-scans picture, not its set's arithmetic one.
    m_server.AddPictureShape({PictureShape::ManyScans, Slot(wa1, 40).id, ""});
    m_server.AddPictureShape({PictureShape::Arithmetic, 0, wa1.code});
    // Faults are on as well, to show that shapes and faults combine: the odd-rows card of WA1
    // still gets 404.
    m_server.SetPictureFaults(true);
    const std::string cut = tsim::Server::PictureShapeJpeg(PictureShape::CutShort);
    const std::string arithmetic = tsim::Server::PictureShapeJpeg(PictureShape::Arithmetic);
    const std::string manyScans = tsim::Server::PictureShapeJpeg(PictureShape::ManyScans);
    // body refers to the strings above, which outlive the array.
    const struct
    {
        int id;
        const std::string& body;
        const char* what;
    } cases[] = {
        {chosen, cut, "the chosen card"},
        {beside, besidePicture, "the card beside it"},
        {Slot(wa1, 40).id, manyScans, "a card whose own rule comes before its set's"},
        {Slot(wa1, 41).id, arithmetic, "a card of the chosen set"},
        {printings.front(), arithmetic, "an alternate-art printing of the set"},
        {translated, arithmetic, "a translated printing"},
        {cardBack, arithmetic, "a printing served the card back"},
    };
    for (const auto& c : cases)
    {
        Response r = picture(c.id);
        EXPECT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.headers["content-type"], "image/jpeg") << c.what;
        // Compared with == inside EXPECT_TRUE, so a mismatch does not print the picture bytes.
        EXPECT_TRUE(r.body == c.body) << c.what;
    }
    EXPECT_EQ(picture(Slot(wa1, kOddSpoilerRows).id).status, 404) << "the picture faults keep their cards";
    m_server.ClearFaults();
    EXPECT_TRUE(picture(chosen).body == chosenPicture) << "the shapes end with the faults";
    EXPECT_EQ(Decode(picture(Slot(wa1, 41).id).body).size(), QSize(223, 310));
}

TEST_F(SimTest, OnlyTheExactRequestsGetAnAnswer)
{
    const SimSet& s = Marrow();
    const std::string id = std::to_string(Slot(s, 50).id), many = std::to_string(Slot(s, 13).id);
    const std::string spoiler = SetQuery("spoiler", s), compact = SetQuery("compact", s);
    // The text between "&set=" and "&special": the brackets and quotes around the encoded name.
    // set.substr(2, set.size() - 4) strips those four characters and leaves the bare name.
    const std::string set =
        spoiler.substr(spoiler.find("&set=") + 5, spoiler.find("&special") - spoiler.find("&set=") - 5);
    struct Case
    {
        std::string target;
        bool answered;
    };
    // Accepted targets fix the form of each request. Each rejected target changes one detail:
    // brackets or quotes dropped, a parameter missing, extra, repeated or with another value, a
    // leading zero, page 0, or the path's case. Some pages accept their parameters in either
    // order.
    const std::vector<Case> cases = {
        {spoiler, true},
        {compact, true},
        {"/Pages/Search/Default.aspx?output=spoiler&method=text&set=" + set.substr(2, set.size() - 4) +
             "&special=true",
         false},
        {"/Pages/Search/Default.aspx?output=spoiler&method=text&set=[" + set.substr(2, set.size() - 4) +
             "]&special=true",
         false},
        {"/Pages/Search/Default.aspx?output=spoiler&method=text&set=" + set, false},
        {"/Pages/Search/Default.aspx?output=spoiler&method=text&set=" + set + "&special=false", false},
        {"/Pages/Search/Default.aspx?output=spoiler&set=" + set + "&special=true", false},
        {"/Pages/Search/Default.aspx?output=compact&method=text&set=" + set + "&special=true", false},
        {spoiler + "&special=true", false},
        {spoiler + "&page=1", false},
        {"/pages/search/default.aspx" + spoiler.substr(spoiler.find('?')), false},
        {"/Pages/Card/Languages.aspx?multiverseid=" + many, true},
        {"/Pages/Card/Languages.aspx?page=1&multiverseid=" + many, true},
        {"/Pages/Card/Languages.aspx?multiverseid=" + many + "&page=2", true},
        {"/Pages/Card/Languages.aspx?page=0&multiverseid=" + many, false},
        {"/Pages/Card/Languages.aspx?page=01&multiverseid=" + many, false},
        {"/Pages/Card/Languages.aspx?multiverseid=0" + many, false},
        {"/Pages/Card/Languages.aspx?multiverseid=1", false},
        {"/Pages/Card/Details.aspx?printed=true&multiverseid=" + id, true},
        {"/Pages/Card/Details.aspx?multiverseid=" + id, false},
        {"/Pages/Card/Details.aspx?printed=1&multiverseid=" + id, false},
        {"/Pages/Card/Details.aspx?printed=true&multiverseid=" + id + "&printed=true", false},
        {"/Handlers/Image.ashx?multiverseid=" + id + "&type=card", true},
        {"/Handlers/Image.ashx?type=card&multiverseid=" + id, true},
        {"/Handlers/Image.ashx?multiverseid=" + id, false},
        {"/Handlers/Image.ashx?multiverseid=" + id + "&type=card&size=small", false},
        {"/Handlers/Image.ashx?type=symbol&set=MR&size=small&rarity=C", true},
        {"/Handlers/Image.ashx?type=symbol&set=MR&size=small", false},
        {"/Handlers/Image.ashx?type=symbol&set=MR&size=small&rarity=C&name=W", false},
        {"/Handlers/Image.ashx?size=small&name=W&type=symbol", true},
        {"/Handlers/Image.ashx?size=small&name=W", false},
        {"/Handlers/Image.ashx?size=small&name=W&type=card", false},
        {"/", false},
        // The name encoded as a form does and nothing else.
        {"/Pages/Search/Default.aspx?output=compact&set=[\"Warden%27s+Arsenal\"]&special=true", true},
        {"/Pages/Search/Default.aspx?output=compact&set=[\"Warden's+Arsenal\"]&special=true", false},
        {"/Pages/Search/Default.aspx?output=compact&set=[\"Warden%27s%20Arsenal\"]&special=true", false},
        {"/Pages/Search/Default.aspx?output=compact&set=%5B%22Warden%27s+Arsenal%22%5D&special=true", false},
    };
    // The body for an unknown path. Every rejected target must get these same bytes.
    const std::string unknown = Site("/nowhere").body;
    for (const Case& c : cases)
    {
        Response r = Site(c.target);
        EXPECT_EQ(r.status, c.answered ? 200 : 404) << c.target;
        if (!c.answered)
        {
            EXPECT_EQ(r.body, unknown) << "one answer for every unknown request: " << c.target;
        }
    }

    // Pages only with the cookie, exactly; files with or without it.
    for (const std::string& extra : {std::string(), std::string("Cookie: UzcuXxmtfqadCqrcfxxf=7=9&9=89\r\n"),
                                     CookieLine() + CookieLine()})
    {
        for (const std::string& page : {spoiler, compact, "/Pages/Card/Languages.aspx?multiverseid=" + many,
                                        "/Pages/Card/Details.aspx?printed=true&multiverseid=" + id})
        {
            Response r =
                Connection(m_server.Port()).Get("http://" + tsim::Server::SiteHost() + page, "x", extra);
            EXPECT_EQ(r.status, 404) << page << " with " << extra;
            EXPECT_EQ(r.body, unknown);
        }
    }
    // The card picture handler answers with no cookie at all.
    EXPECT_EQ(Connection(m_server.Port())
                  .Get("http://" + tsim::Server::SiteHost() + "/Handlers/Image.ashx?multiverseid=" + id +
                           "&type=card",
                       "x")
                  .status,
              200);
    // A test's own page wants the cookie as well.
    m_server.SetBody("output=spoiler", "<?xml version=\"1.0\"?><html/>");
    EXPECT_EQ(Connection(m_server.Port()).Get("http://" + tsim::Server::SiteHost() + spoiler, "x").status,
              404);
    EXPECT_EQ(Site(spoiler).status, 200);
    // The image server: its paths alone, without a query.
    const SimCard& c = Slot(s, tsim::slot::kNoKnownLabel);
    EXPECT_EQ(ImageServer(ImageUrl(s, c, c.id)).status, 200);
    // Any query on an image server path is refused.
    EXPECT_EQ(ImageServer(ImageUrl(s, c, c.id) + "?x=1").status, 404);
    // The same path with its first %20 turned into "+".
    std::string plus = ImageUrl(s, c, c.id);
    ASSERT_NE(plus.find("%20"), std::string::npos);
    plus.replace(plus.find("%20"), 3, "+");
    EXPECT_EQ(ImageServer(plus).status, 404) << "a space is %20 in a path";
}

TEST_F(SimTest, ImagesAndSymbols)
{
    const SimSet& s = Marrow();
    const SimCard& c = Slot(s, 50);
    Response card = Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(c.id) + "&type=card");
    ASSERT_EQ(card.status, 200);
    EXPECT_EQ(card.headers["content-type"], "image/jpeg");
    EXPECT_EQ(Decode(card.body).size(), QSize(223, 310));
    // A printing with a picture must not be served the card back.
    EXPECT_NE(Md5(card.body), tsim::Server::PlaceholderMd5Hex());

    // A printing without a picture gets the card back, whose digest is fixed.
    const SimCard& noPicture = Slot(s, 15);
    int french = 0;
    // Uses the last translation with language 3.
    for (const auto& t : noPicture.translations)
        if (t.language == 3)
            french = t.id;
    Response back = Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(french) + "&type=card");
    ASSERT_EQ(back.status, 200);
    // The card back's digest is pinned here and must also equal the server's own constant.
    EXPECT_EQ(Md5(back.body), "ee448c5540bae2814b9c4c64dffef5ef");
    EXPECT_EQ(Md5(back.body), tsim::Server::PlaceholderMd5Hex());
    EXPECT_EQ(Decode(back.body).size(), QSize(223, 310));
    // 5 is not the id of any printing, so the handler gives 404.
    EXPECT_EQ(Site("/Handlers/Image.ashx?multiverseid=5&type=card").status, 404);

    // An edge of 0 means the request must get 404.
    struct SymbolCase
    {
        std::string query;
        int edge;
    };
    // Set symbols come at 16, 24 and 36 pixels for small, medium and large, and named symbols at
    // 15, 25 and 40.
    for (const SymbolCase& sc : std::vector<SymbolCase>{
             {"type=symbol&set=MR&size=small&rarity=C", 16},
             {"type=symbol&set=MR&size=medium&rarity=M", 24},
             {"type=symbol&set=WA1&size=large&rarity=U", 36},
             {"size=small&name=tap&type=symbol", 15},
             {"size=medium&name=WU&type=symbol", 25},
             {"size=large&name=16&type=symbol", 40},
             {"type=symbol&set=ZZZ&size=small&rarity=C", 0},
             {"type=symbol&set=MR&size=huge&rarity=C", 0},
             {"size=small&name=Nope&type=symbol", 0},
         })
    {
        Response r = Site("/Handlers/Image.ashx?" + sc.query);
        if (sc.edge == 0)
        {
            EXPECT_EQ(r.status, 404) << sc.query;
            continue;
        }
        ASSERT_EQ(r.status, 200) << sc.query;
        // Symbols are served as GIF and must start with the GIF89a header.
        EXPECT_EQ(r.body.substr(0, 6), "GIF89a");
        EXPECT_EQ(Decode(r.body).size(), QSize(sc.edge, sc.edge)) << sc.query;
    }
}

TEST_F(SimTest, ImageServerPathsAndSizes)
{
    const SimSet& ww = *SimModel::Get().FindSetByCode("WW1");
    const auto url = ImageUrl;
    std::set<std::pair<int, int>> sizes;
    for (const SimCard& c : ww.cards)
    {
        // Only planes and schemes that the image server carries are fetched.
        if (!c.planeOrScheme || !c.onImageServer)
            continue;
        const std::string u = url(ww, c, c.id);
        // Their paths end in ".jpg" with no ".full" part.
        EXPECT_EQ(u.substr(u.size() - 4), ".jpg");
        EXPECT_EQ(u.find(".full"), std::string::npos);
        Response r = ImageServer(u);
        ASSERT_EQ(r.status, 200) << u;
        const QImage img = Decode(r.body);
        sizes.insert({img.width(), img.height()});
    }
    // The served pictures come in exactly these four sizes.
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{1490, 1040}, {445, 311}, {1040, 1490}, {300, 429}}));

    const SimSet& s = Marrow();
    const SimCard& alt = Slot(s, 8);
    Response r = ImageServer(url(s, alt, alt.printings[0]));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(Decode(r.body).size(), QSize(480, 680));
    // An alternate-art path carries the printing's number before ".full.jpg".
    EXPECT_NE(url(s, alt, alt.printings[0]).find("1.full.jpg"), std::string::npos);
    // Split names run together; accented letters fold to plain ones.
    EXPECT_EQ(SimModel::ImageServerRelPath(s, Slot(s, 0), Slot(s, 0).id).find("//"), std::string::npos);
    for (const SimCard& c : s.cards)
        if (c.name.find("\xC3\x86") != std::string::npos && c.onImageServer) // Æ
        {
            // The accented letter is written as "Ae" in the path, and the server answers that
            // path.
            EXPECT_NE(SimModel::ImageServerRelPath(s, c, c.id).find("Ae"), std::string::npos);
            EXPECT_EQ(ImageServer(url(s, c, c.id)).status, 200);
            break;
        }
    int missing = 0;
    // Counts every card missing from the image server, but only the first is fetched.
    for (const SimCard& c : s.cards)
        if (!c.onImageServer && ++missing == 1)
        {
            EXPECT_EQ(ImageServer(url(s, c, c.id)).status, 404);
        }
    EXPECT_GT(missing, 0);
    // The image server serves only its own paths, and the site none of them.
    EXPECT_EQ(ImageServer("/Pages/Card/Details.aspx?multiverseid=" + std::to_string(alt.id)).status, 404);
    EXPECT_EQ(Site(url(s, alt, alt.printings[0])).status, 404);
}

TEST_F(SimTest, DirectAndProxyRequestsForBothHostsAreLogged)
{
    const std::string path =
        "/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(Marrow(), 50).id);
    Connection c(m_server.Port());
    const std::string cookie = CookieLine();
    Response proxied = c.Get("http://" + tsim::Server::SiteHost() + path, tsim::Server::SiteHost(), cookie);
    // A direct request on the same connection; the site must answer it with the same page.
    Response direct =
        c.Get(path, "127.0.0.1:" + std::to_string(m_server.Port()), cookie); // same connection: keep-alive
    ASSERT_EQ(proxied.status, 200);
    EXPECT_EQ(proxied.body, direct.body);
    // The proxied answer left the connection open for the second request.
    EXPECT_FALSE(proxied.closed);

    const SimSet& s = Marrow();
    const std::string img = ImageUrl(s, Slot(s, 50), Slot(s, 50).id);
    Response viaProxy = ImageServer(img);
    // A direct image request with a plain Host header.
    Response viaDirect = Connection(m_server.Port()).Get(img, "127.0.0.1");
    ASSERT_EQ(viaProxy.status, Slot(s, 50).onImageServer ? 200 : 404);
    EXPECT_EQ(viaProxy.body, viaDirect.body);
    // An unknown host in proxy form gets 404.
    EXPECT_EQ(Connection(m_server.Port()).Get("http://elsewhere.test/", "elsewhere.test").status, 404);

    // The log holds requests in arrival order: proxied page, direct page, proxied image, direct
    // image, unknown host.
    const auto log = m_server.Requests();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].target, "http://" + tsim::Server::SiteHost() + path);
    // path is the target with the scheme and host removed.
    EXPECT_EQ(log[0].path, path);
    EXPECT_EQ(log[0].host, tsim::Server::SiteHost());
    EXPECT_EQ(log[0].headers.at("Cookie"), tsim::Server::DisplaySettingsCookie());
    EXPECT_EQ(log[1].target, path);
    EXPECT_EQ(log[2].headers.count("Cookie"), 0u);
    // Equal client ports show that the first two requests shared one connection.
    EXPECT_EQ(log[0].remotePort, log[1].remotePort) << "one keep-alive connection";
    EXPECT_NE(log[1].remotePort, log[2].remotePort);
    m_server.ClearRequests();
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SimTest, FaultsMisbehaveAsAsked)
{
    using tsim::Fault;
    // A bench page whose size parameter sets the body length, here 51200 bytes.
    const std::string page = "/bench/page?n=1&size=51200";
    const std::string full = Site(page).body;
    ASSERT_EQ(full.size(), 51200u);

    struct Case
    {
        Fault fault;
        int status;
        bool complete;
        bool closed;
        bool sameBody;
    };
    for (const Case& k : std::vector<Case>{
             {Fault::NotFound, 404, true, false, false},
             {Fault::ServerError, 500, true, false, false},
             {Fault::Redirect, 302, true, false, false},
             {Fault::NoContentLength, 200, true, false, true},
             {Fault::CutBody, 200, false, true, false},
             {Fault::ConnectionClose, 200, true, true, true},
         })
    {
        m_server.ClearFaults();
        // A rule matches targets containing its text. The count 1 ends it after one request, while
        // -1 below keeps it on.
        m_server.AddFault({"size=51200", k.fault, 1, 0});
        Connection c(m_server.Port());
        const auto start = std::chrono::steady_clock::now();
        Response r = c.Get("http://" + tsim::Server::SiteHost() + page, tsim::Server::SiteHost());
        const int f = static_cast<int>(k.fault);
        // Closed by the fault itself, before the server's one-second idle time-out would close it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << "closed at once, " << f;
        EXPECT_EQ(r.status, k.status) << f;
        EXPECT_EQ(r.complete, k.complete) << f;
        EXPECT_EQ(r.closed, k.closed) << f;
        // Only the responses without Content-Length and with a closed connection still carry the
        // whole page.
        EXPECT_EQ(r.body == full, k.sameBody) << f;
        if (k.fault == Fault::NoContentLength)
        {
            EXPECT_EQ(r.headers.count("content-length"), 0u);
        }
        if (k.fault == Fault::Redirect)
        {
            EXPECT_EQ(r.headers["location"], "http://" + tsim::Server::SiteHost() + "/");
        }
        if (k.fault == Fault::CutBody)
        {
            // The cut body is exactly the first half of the page.
            EXPECT_EQ(r.body, full.substr(0, full.size() / 2));
        }
        // The rule was for one request only.
        EXPECT_EQ(Site(page).body, full) << f;
    }

    m_server.ClearFaults();
    for (Fault f : {Fault::DelayHeaders, Fault::StallBody})
    {
        const int delayMs = 300;
        m_server.AddFault({"size=51200", f, 1, delayMs});
        const auto start = std::chrono::steady_clock::now();
        Response r = Site(page);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(r.body, full);
        // The response must take at least the delay, less a 10 ms margin, and less than ten times
        // the delay.
        EXPECT_GE(ms, delayMs - 10);
        EXPECT_LT(ms, 10 * delayMs);
    }
    // A body put in place by a test; faults apply on top of it.
    m_server.SetBody("Default.aspx?output=spoiler", "<?xml version=\"1.0\"?><html/>", 200);
    EXPECT_EQ(Site(SetQuery("spoiler", Marrow())).body, "<?xml version=\"1.0\"?><html/>");
    m_server.AddFault({"output=spoiler", Fault::ServerError, 1, 0});
    // A fault applies on top of a body set by the test.
    EXPECT_EQ(Site(SetQuery("spoiler", Marrow())).status, 500);
    // ClearBodies restores the generated spoiler page.
    m_server.ClearBodies();
    EXPECT_NE(Site(SetQuery("spoiler", Marrow())).body.find("textspoiler"), std::string::npos);

    // Other paths are untouched by a rule for one path.
    m_server.AddFault({"size=51200", Fault::ServerError, -1, 0});
    // The same path with another size does not match "size=51200".
    EXPECT_EQ(Site("/bench/page?n=1&size=100").status, 200);
    EXPECT_EQ(Site(page).status, 500);
    EXPECT_EQ(Site(page).status, 500);
}

TEST_F(SimTest, StopRightAfterStartDoesNotHang)
{
    // Twenty stop and start cycles in a row. SetUp started the server once already, and TearDown
    // stops the last one.
    for (int k = 0; k < 20; ++k)
    {
        m_server.Stop();
        ASSERT_TRUE(m_server.Start());
    }
}

TEST_F(SimTest, StopIsPromptWhileABodyStalls)
{
    const auto stall = std::chrono::seconds(60);
    // An empty match text with count -1 puts the 60-second stall on every request.
    m_server.AddFault({"", tsim::Fault::StallBody, -1, int(std::chrono::milliseconds(stall).count())});
    // The client runs on its own thread because its Get blocks inside the stall.
    std::thread client([port = m_server.Port()]
                       { Connection(port).Get("/bench/page?size=1000", "127.0.0.1"); });
    // Gives the client time to get its request into the stall before Stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    m_server.Stop();
    client.join();
    // Stop must return in under 6 seconds, a tenth of the stall.
    EXPECT_LT(std::chrono::steady_clock::now() - start, stall / 10);
}

TEST_F(SimTest, SameRequestSameBytesOnEveryRun)
{
    const SimSet& s = Marrow();
    const std::vector<std::string> paths = {
        SetQuery("spoiler", s),
        SetQuery("compact", s),
        "/Pages/Card/Languages.aspx?multiverseid=" + std::to_string(Slot(s, 13).id),
        "/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(s, 11).id),
        "/Handlers/Image.ashx?multiverseid=" + std::to_string(Slot(s, 40).id) + "&type=card",
        "/Handlers/Image.ashx?size=large&name=WU&type=symbol",
    };
    std::vector<std::string> first;
    for (const auto& p : paths)
        first.push_back(Md5(Site(p).body));
    // The fixture's server is stopped so that a second, fresh server builds everything anew.
    m_server.Stop();
    tsim::Server other; // a fresh server with nothing cached
    ASSERT_TRUE(other.Start());
    // A proxy-form target with a dummy Host header and the cookie, sent to the new server's port.
    for (size_t k = 0; k < paths.size(); ++k)
        EXPECT_EQ(Md5(Connection(other.Port())
                          .Get("http://" + tsim::Server::SiteHost() + paths[k], "x", CookieLine())
                          .body),
                  first[k])
            << paths[k];
    // Restarted so that TearDown's Stop finds a running server.
    ASSERT_TRUE(m_server.Start());
}

// The program the run command starts: its switches make the site fail on demand.
TEST(SimProgram, FaultSwitchesFromTheCommandLine)
{
    // The program's path is fixed by the build.
    const QString program = QStringLiteral(TESSARIL_SIM_PROGRAM);
    ASSERT_TRUE(QFile::exists(program)) << "the tessaril-sim program is not built";
    // Bounds only: the program builds the whole site before it answers, which takes long under the
    // sanitizers.
    constexpr int kWaitMs = 180000;
    QProcess help;
    help.start(program, {"--help"});
    ASSERT_TRUE(help.waitForFinished(kWaitMs));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    // The usage text must list every fault switch and every shape name.
    for (const char* sw : {"--not-found=", "--server-error=", "--redirect=", "--no-content-length=",
                           "--connection-close=", "--cut-body=", "--stall-body=", "--delay-headers=",
                           "--delay-ms=", "--picture-faults", "--picture-shape=", "comments", "arithmetic",
                           "many-scans", "hidden-scans", "hidden-arithmetic", "cut-short", "huge"})
        EXPECT_TRUE(usage.contains(sw)) << sw;

    // Each argument names a shape, a set or a rule the program rejects, and each must make it exit
    // with code 2.
    for (const char* arg : {"--server-error=set:No Such Set", "--picture-shape=round:set:WA1",
                            "--picture-shape=huge:set:No Such Set", "--picture-shape=huge:card:5",
                            "--picture-shape=huge:output=compact", "--picture-shape=huge"})
    {
        QProcess bad;
        bad.start(program, {arg});
        ASSERT_TRUE(bad.waitForFinished(kWaitMs)) << arg;
        EXPECT_EQ(bad.exitCode(), 2) << arg;
    }

    QProcess sim;
    const SimSet& wa1 = *SimModel::Get().FindSetByCode("WA1");
    const int cutShort = wa1.cards[40].id;
    // "@1" limits the server error on WA1 to one request. The stall applies to compact spoilers,
    // with a delay of 200 ms.
    sim.start(program, {"--server-error=set:WA1@1", "--delay-ms=200", "--stall-body=output=compact",
                        "--picture-faults", "--picture-shape=cut-short:card:" + QString::number(cutShort),
                        "--picture-shape=arithmetic:set:Warden's Arsenal", "--not-found=set:Sandspire Tales",
                        "--picture-shape=many-scans:set:Clash Decks: Knights vs. Wolves", "0"});
    int port = 0;
    QByteArray out;
    // Reads standard output until a whole line with the listening address has arrived; 23 is the
    // length of that prefix.
    while (port == 0 && sim.waitForReadyRead(kWaitMs))
    {
        out += sim.readAllStandardOutput();
        const qsizetype at = out.indexOf("listening on 127.0.0.1:");
        if (at >= 0 && out.indexOf('\n', at) > at)
            port = out.mid(at + 23).trimmed().toInt();
    }
    ASSERT_GT(port, 0) << out.toStdString();
    const std::string host = tsim::Server::SiteHost();
    const std::string cookie = "Cookie: " + tsim::Server::DisplaySettingsCookie() + "\r\n";
    const std::string set = "set=[\"Warden%27s+Arsenal\"]&special=true";
    auto get = [&](const std::string& page)
    { return Connection(port).Get("http://" + host + "/Pages/Search/Default.aspx?" + page, host, cookie); };
    EXPECT_EQ(get("output=spoiler&method=text&" + set).status, 500);
    // The second identical request gets 200 because the rule was limited to one.
    EXPECT_EQ(get("output=spoiler&method=text&" + set).status, 200) << "once only";
    const auto start = std::chrono::steady_clock::now();
    Response stalled = get("output=compact&" + set);
    EXPECT_EQ(stalled.status, 200);
    EXPECT_TRUE(stalled.complete);
    // 190 ms leaves a small margin under the 200 ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    auto picture = [&](int id)
    {
        return Connection(port).Get(
            "http://" + host + "/Handlers/Image.ashx?multiverseid=" + std::to_string(id) + "&type=card", host,
            "");
    };
    EXPECT_EQ(picture(wa1.cards[tsim::slot::kOddSpoilerRows].id).status, 404);
    EXPECT_TRUE(picture(cutShort).body == tsim::Server::PictureShapeJpeg(tsim::PictureShape::CutShort));
    // The arithmetic shape was chosen by the set's name with its apostrophe; it selects WA1's
    // pictures.
    EXPECT_TRUE(picture(wa1.cards[41].id).body ==
                tsim::Server::PictureShapeJpeg(tsim::PictureShape::Arithmetic));
    // Set names with spaces, and one with a colon after the shape's own, each in one argument.
    EXPECT_EQ(get("output=spoiler&method=text&set=[\"Sandspire+Tales\"]&special=true").status, 404);
    EXPECT_TRUE(picture(SimModel::Get().FindSetByCode("KVW")->cards[41].id).body ==
                tsim::Server::PictureShapeJpeg(tsim::PictureShape::ManyScans));
    // The shapes stay on the Tessaril site: the image server sends its own picture of a shaped set.
    const SimCard& tall = wa1.cards[tsim::slot::kNoKnownLabel];
    const std::string imageHost = tsim::Server::ImageHost();
    Response alt = Connection(port).Get("http://" + imageHost + ImageUrl(wa1, tall, tall.id), imageHost, "");
    ASSERT_EQ(alt.status, 200);
    EXPECT_EQ(Decode(alt.body).size(), QSize(480, 700));
    // Terminated, because the program serves until it is stopped.
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(kWaitMs));
}

// The program tells the card back by a digest fixed at build time; by default it is this picture's.
TEST(SimPlaceholder, TheBuildSettingIsTheDigestOfTheCardBack)
{
    const std::string back = tsim::Server::PlaceholderImage();
    ASSERT_FALSE(back.empty());
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(back), QCryptographicHash::Md5);
    // The build setting may be in either case, so it is lower-cased before comparing.
    EXPECT_EQ(digest.toHex().toStdString(), QByteArray(KESTRELON_PLACEHOLDER_MD5).toLower().toStdString());
    const unsigned char bytes[16] = KESTRELON_PLACEHOLDER_DIGEST;
    // The same digest as 16 raw bytes must match the binary hash.
    EXPECT_EQ(digest, QByteArray(reinterpret_cast<const char*>(bytes), 16));
}

namespace
{
// The segment of the first marker code in a picture's head (tables hold no FF), from its FF; empty if none.
std::string HeadSegment(const std::string& jpeg, unsigned char code)
{
    // Searches for FF followed by the code. The length field in bytes 2 and 3 is big-endian and
    // counts itself but not the marker, hence the added 2: FF E0 00 10 gives an 18-byte segment.
    const size_t at = jpeg.find(std::string("\xFF") + char(code));
    // At least the marker and its two length bytes must be present. substr clamps a length that
    // runs past the end.
    if (at == std::string::npos || at + 4 > jpeg.size())
        return {};
    return jpeg.substr(at, 2 + ((size_t(uint8_t(jpeg[at + 2])) << 8) | uint8_t(jpeg[at + 3])));
}

// libjpeg reading a picture through: its warnings, and those that a scan's data ran out or ran into a
// marker (the data is out of step with the scan it belongs to).
struct JpegReader
{
    // Field order matters: ReadWarnings fills every member and hands libjpeg the address of this
    // struct as client_data.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    // Number of warnings libjpeg emitted.
    int warnings;
    // How many of those warnings say scan data ran out or hit a marker.
    int cutShort;
};

void ReaderError(j_common_ptr cinfo)
{
    // Replaces libjpeg's default error_exit, which ends the process. This jumps back to the setjmp
    // in ReadThrough instead.
    std::longjmp(static_cast<JpegReader*>(cinfo->client_data)->jump, 1);
}

void ReaderMessage(j_common_ptr cinfo, int level)
{
    // Replaces emit_message. Level below zero is a warning in libjpeg, trace messages are ignored,
    // and nothing is printed.
    auto& r = *static_cast<JpegReader*>(cinfo->client_data);
    const int code = cinfo->err->msg_code;
    if (level < 0)
    {
        ++r.warnings;
        r.cutShort += code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF;
    }
}

// Nothing with a destructor here: an error comes back by longjmp.
bool ReadThrough(JpegReader& r, const std::string& jpeg)
{
    // setjmp returns 0 first and nonzero after ReaderError's longjmp, which turns any libjpeg
    // error into false.
    if (setjmp(r.jump))
        return false;
    jpeg_create_decompress(&r.cinfo);
    // libjpeg reads straight from the string's buffer, so jpeg must outlive the read.
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&r.cinfo, TRUE);
    jpeg_start_decompress(&r.cinfo);
    // A one-row buffer from the image pool, released by libjpeg when the object is finished or
    // destroyed.
    JSAMPARRAY row = (*r.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r.cinfo), JPOOL_IMAGE,
                                                  r.cinfo.output_width * r.cinfo.output_components, 1);
    // Every row is read, so all scan data is decoded and any warning in it is seen.
    while (r.cinfo.output_scanline < r.cinfo.output_height)
        jpeg_read_scanlines(&r.cinfo, row, 1);
    jpeg_finish_decompress(&r.cinfo);
    return true;
}

struct Warnings
{
    // -1 in both counts also marks a read that ended in an error.
    int all = -1; // -1: libjpeg gave up on the picture
    int cutShort = -1;
};

Warnings ReadWarnings(const std::string& jpeg)
{
    // Zero-initialised so both counters start at 0. The handlers are installed before the first
    // libjpeg call.
    JpegReader r{};
    r.cinfo.err = jpeg_std_error(&r.err);
    r.err.error_exit = ReaderError;
    r.err.emit_message = ReaderMessage;
    r.cinfo.client_data = &r;
    const bool read = ReadThrough(r, jpeg);
    // Destroy runs whether or not the read finished, which also frees what an aborted
    // decompression left behind.
    jpeg_destroy_decompress(&r.cinfo);
    return read ? Warnings{r.warnings, r.cutShort} : Warnings{};
}
} // namespace

// Each set of options writes the coding it names, as a picture libjpeg and Qt read at its size.
TEST(SimJpegShapes, PicturesCarryTheCodingsTheyAskFor)
{
    using tsim::JpegOptions;
    // Each case names the SOF marker and component layout its options must produce, plus markers
    // that must or must not appear.
    constexpr auto Noise = tsim::JpegPixels::Noise;
    const struct
    {
        const char* what;
        JpegOptions options;
        unsigned char frame;   // the SOF marker
        int components;        // as the frame declares them
        uint8_t firstSampling; // the first component's H and V factors
        std::vector<unsigned char> with, without;
    } cases[] = {
        {"baseline", {}, 0xC0, 3, 0x22, {0xE0}, {0xDD, 0xEE, 0xFE}},
        {"progressive", {.progressive = true}, 0xC2, 3, 0x22, {}, {}},
        {"arithmetic", {.arithmetic = true}, 0xC9, 3, 0x22, {}, {0xC4}},
        {"arith. prog.", {.progressive = true, .arithmetic = true}, 0xCA, 3, 0x22, {}, {0xC4}},
        {"4:4:4, restarts", {.full444 = true, .restartRows = 2}, 0xC0, 3, 0x11, {0xDD}, {}},
        {"grey noise", {.components = 1, .pixels = Noise}, 0xC0, 1, 0x11, {0xE0}, {}},
        {"CMYK", {.components = 4}, 0xC0, 4, 0x11, {0xEE}, {0xE0}},
        {"YCCK", {.components = 4, .ycck = true}, 0xC0, 4, 0x22, {0xEE}, {0xE0}},
        {"32 scans", {.scans = 32}, 0xC2, 3, 0x22, {}, {}},
        {"CMYK, 253 scans", {.components = 4, .scans = 253}, 0xC2, 4, 0x11, {0xEE}, {}},
        {"grey, 100 scans", {.components = 1, .scans = 100}, 0xC2, 1, 0x11, {}, {}},
    };
    std::vector<std::string> written;
    for (const auto& c : cases)
    {
        const JpegOptions& options = c.options;
        const std::string jpeg = tsim::EncodeJpeg(options);
        written.push_back(jpeg);
        const std::vector<unsigned char> markers = tsim::JpegMarkers(jpeg);
        ASSERT_GE(markers.size(), 2u) << c.what;
        EXPECT_EQ(markers.front(), 0xD8) << c.what;
        EXPECT_EQ(markers.back(), 0xD9) << c.what;
        auto has = [&](unsigned char m)
        { return std::find(markers.begin(), markers.end(), m) != markers.end(); };
        EXPECT_TRUE(has(c.frame)) << c.what;
        for (unsigned char m : c.with)
            EXPECT_TRUE(has(m)) << c.what << " " << int(m);
        for (unsigned char m : c.without)
            EXPECT_FALSE(has(m)) << c.what << " " << int(m);
        const std::string frame = HeadSegment(jpeg, c.frame);
        ASSERT_GE(frame.size(), 13u) << c.what;
        // Offsets follow the SOF layout: marker 2 bytes, length 2, precision 1, height 2, width 2,
        // component count at 9, then the first component's id at 10 and its sampling byte at 11.
        EXPECT_EQ(int(uint8_t(frame[9])), c.components) << c.what;
        EXPECT_EQ(uint8_t(frame[11]), c.firstSampling) << c.what;
        // Expected scan count: the explicit number when set, else 10 for progressive
        // three-component pictures or 6 for others, else 1 for sequential ones.
        const int scans = options.scans         ? options.scans
                          : options.progressive ? (c.components == 3 ? 10 : 6)
                                                : 1;
        EXPECT_EQ(tsim::CountScans(jpeg), scans) << c.what;
        EXPECT_EQ(ReadWarnings(jpeg).all, 0) << c.what;
        // Qt must decode each picture at the asked size.
        EXPECT_EQ(Decode(jpeg).size(), QSize(options.width, options.height)) << c.what;
    }
    // The Adobe segment's transform tells CMYK (0) from YCCK (2).
    const std::string cmyk = HeadSegment(written[6], 0xEE);
    const std::string ycck = HeadSegment(written[7], 0xEE);
    // An Adobe segment is 16 bytes: marker, length, "Adobe", three two-byte fields, and the
    // transform byte last at index 15.
    ASSERT_EQ(cmyk.size(), 16u);
    ASSERT_EQ(ycck.size(), 16u);
    EXPECT_EQ(cmyk.substr(4, 5), "Adobe");
    EXPECT_EQ(int(cmyk[15]), 0);
    EXPECT_EQ(int(ycck[15]), 2);

    // The density and the comment are written as asked.
    const std::string dense = tsim::EncodeJpeg(
        {.components = 1, .densityUnit = 2, .xDensity = 118, .yDensity = 300, .comment = "scanned"});
    const std::string jfif = HeadSegment(dense, 0xE0);
    ASSERT_EQ(jfif.size(), 18u);
    // The identifier "JFIF" with its terminating null occupies bytes 4 to 8.
    EXPECT_EQ(jfif.substr(4, 5), std::string("JFIF", 5));
    // Bytes 11 to 15 are the density unit and the two big-endian densities that were asked for.
    EXPECT_EQ(jfif.substr(11, 5), std::string("\x02\x00\x76\x01\x2C", 5));
    // The comment segment's length is 2 plus the 7 letters, giving 11 bytes with the marker.
    EXPECT_EQ(HeadSegment(dense, 0xFE), std::string("\xFF\xFE\x00\x09scanned", 11));
}

TEST(SimJpegShapes, HostileShapesAreBuiltAsNamed)
{
    tsim::JpegOptions options;
    const std::string card = tsim::EncodeJpeg(options);
    // Encoding is deterministic for equal options.
    EXPECT_EQ(tsim::EncodeJpeg(options), card) << "the same options, the same bytes";
    options.pixels = tsim::JpegPixels::Noise;
    const std::string noise = tsim::EncodeJpeg(options);
    options.seed = 2;
    EXPECT_NE(tsim::EncodeJpeg(options), noise) << "the seed changes the noise";
    options.width = 0;
    // A zero width makes the encoder return an empty string.
    EXPECT_EQ(tsim::EncodeJpeg(options), "") << "libjpeg refuses an empty picture";

    // Three empty segments, each only a marker and a length of 2, go in right after the first two
    // bytes.
    const std::string padded = tsim::WithEmptySegments(card, 0xE1, 3);
    EXPECT_EQ(padded, card.substr(0, 2) +
                          std::string("\xFF\xE1\x00\x02\xFF\xE1\x00\x02\xFF\xE1\x00\x02", 12) +
                          card.substr(2));
    // The start marker followed by 1000001 empty comment segments: 2 + 4 × 1000001 bytes, with no
    // end marker.
    const std::string only = tsim::EmptySegmentsOnly(0xFE, 1000001);
    ASSERT_EQ(only.size(), 2 + 4 * 1000001u);
    EXPECT_EQ(only.substr(0, 6), std::string("\xFF\xD8\xFF\xFE\x00\x02", 6));
    EXPECT_EQ(only.substr(only.size() - 4), std::string("\xFF\xFE\x00\x02", 4))
        << "the last segment is whole";
    EXPECT_EQ(tsim::JpegMarkers(only).back(), 0xFE) << "no end marker";

    const std::string half = tsim::CutInHalfWithEnd(card);
    // The first half of the picture with an end marker appended, which libjpeg reads as a scan cut
    // short.
    EXPECT_EQ(half, card.substr(0, card.size() / 2) + "\xFF\xD9");
    EXPECT_EQ(ReadWarnings(card).cutShort, 0);
    EXPECT_GT(ReadWarnings(half).cutShort, 0);

    options = {};
    options.progressive = true;
    const std::string progressive = tsim::EncodeJpeg(options);
    // 10 is the encoder's own scan count for a progressive colour picture; 32 and 33 go beyond it.
    for (int scans : {10, 32, 33})
    {
        const std::string many = tsim::WithScans(progressive, scans);
        EXPECT_EQ(tsim::CountScans(many), scans);
        EXPECT_EQ(tsim::JpegMarkers(many).back(), 0xD9);
        // A refinement scan read twice would run out of step with its data.
        EXPECT_EQ(ReadWarnings(many).cutShort, 0) << scans;
    }
}

// Each shape the server serves is the hostile picture it is named after, and otherwise a sound one. A
// reader that skips segments by their length sees what the columns say.
TEST(SimJpegShapes, ServedShapesAreThePicturesTheyName)
{
    using tsim::PictureShape;
    // Each served shape must have its markers, scan count, frame size and padding segments as
    // listed, and libjpeg must read it as the last column says.
    enum Read
    {
        Sound,    // libjpeg reads it through without a warning
        CutShort, // libjpeg finds a scan cut short
        Unread,   // what libjpeg makes of a hidden piece is the decoder's business, not the shape's
    };
    const struct
    {
        PictureShape shape;
        const char* what;
        unsigned char frame;   // the SOF marker; 0: none in sight
        int side;              // width and height; 0: a card picture's 223 x 310
        int scans;             // scans in sight
        unsigned char padding; // the marker code of the segments the shape adds
        size_t paddings;
        Read read;
    } cases[] = {
        {PictureShape::Comments, "comments", 0xC0, 0, 1, 0xFE, 160000, Sound},
        {PictureShape::Arithmetic, "arithmetic", 0xC9, 0, 1, 0xF0, 0, Sound},
        {PictureShape::ManyScans, "many scans", 0xC2, 0, 33, 0xF0, 0, Sound},
        {PictureShape::HiddenScans, "hidden scans", 0xC2, 4096, 6, 0xF0, 4000 - 6, Unread},
        {PictureShape::HiddenArithmetic, "hidden arithmetic", 0, 0, 1, 0xF0, 2, Unread},
        {PictureShape::CutShort, "cut short", 0xC0, 0, 1, 0xF0, 0, CutShort},
        {PictureShape::Huge, "huge", 0xC2, 4096, 10, 0xF0, 0, Sound},
    };
    for (const auto& c : cases)
    {
        const std::string& jpeg = tsim::Server::PictureShapeJpeg(c.shape);
        // Each shape must stay under 16 MiB.
        EXPECT_LT(jpeg.size(), 16u << 20) << c.what;
        const std::vector<unsigned char> markers = tsim::JpegMarkers(jpeg);
        ASSERT_GE(markers.size(), 2u) << c.what;
        EXPECT_EQ(markers.front(), 0xD8) << c.what;
        EXPECT_EQ(markers.back(), 0xD9) << c.what;
        // Counts the added padding segments by their marker code.
        EXPECT_EQ(size_t(std::count(markers.begin(), markers.end(), c.padding)), c.paddings) << c.what;
        EXPECT_EQ(tsim::CountScans(jpeg), c.scans) << c.what;
        // The first frame marker among C0 to CF. C4, C8 and CC are excluded because they are not
        // frame markers.
        const auto sof = std::find_if(
            markers.begin(), markers.end(),
            [](unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; });
        EXPECT_EQ(sof == markers.end() ? 0 : *sof, c.frame) << c.what;
        if (c.frame != 0)
        {
            const std::string frame = HeadSegment(jpeg, c.frame);
            ASSERT_GE(frame.size(), 9u) << c.what;
            // Height sits at bytes 5 and 6 and width at 7 and 8, both big-endian.
            const int height = uint8_t(frame[5]) << 8 | uint8_t(frame[6]);
            const int width = uint8_t(frame[7]) << 8 | uint8_t(frame[8]);
            EXPECT_EQ(width, c.side ? c.side : 223) << c.what;
            EXPECT_EQ(height, c.side ? c.side : 310) << c.what;
        }
        // Unread shapes are not given to libjpeg at all.
        if (c.read == Sound)
        {
            EXPECT_EQ(ReadWarnings(jpeg).all, 0) << c.what;
        }
        else if (c.read == CutShort)
        {
            EXPECT_GT(ReadWarnings(jpeg).cutShort, 0) << c.what;
        }
    }
}
