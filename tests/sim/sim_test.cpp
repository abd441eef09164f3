#include "SimTestSupport.h"
#include "TessarilSim.h"

#include <QCryptographicHash>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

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
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    void TearDown() override { m_server.Stop(); }

    // A proxy-form request for the Tessaril site, as a client behind http_proxy sends it.
    Response Site(const std::string& pathAndQuery)
    {
        Connection c(m_server.Port());
        return c.Get("http://" + tsim::Server::SiteHost() + pathAndQuery, tsim::Server::SiteHost());
    }
    Response ImageServer(const std::string& pathAndQuery)
    {
        Connection c(m_server.Port());
        return c.Get("http://" + tsim::Server::ImageHost() + pathAndQuery, tsim::Server::ImageHost());
    }
    std::unique_ptr<Element> SitePage(const std::string& pathAndQuery)
    {
        Response r = Site(pathAndQuery);
        EXPECT_EQ(r.status, 200) << pathAndQuery;
        std::string error;
        auto doc = ParseXml(MendItalics(r.body), &error);
        EXPECT_TRUE(doc) << pathAndQuery << ": " << error;
        return doc;
    }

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
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                encoded += hex;
            }
        }
        return "/Pages/Search/Default.aspx?output=" + output + (output == "spoiler" ? "&method=text" : "") +
               "&set=[\"" + encoded + "\"]&special=true";
    }

    static const SimSet& Marrow() { return *SimModel::Get().FindSet("Marrow"); }

    tsim::Server m_server;
};

struct SpoilerCard
{
    std::string id, name;
    std::map<std::string, std::string> cells;
};

// The card runs of a text spoiler: label and value rows, each run opened by "Name:".
std::vector<SpoilerCard> ReadSpoiler(const Element& doc)
{
    std::vector<SpoilerCard> cards;
    const Element* div = doc.Find("div", "class", "textspoiler");
    const Element* table = div ? div->Child("table") : nullptr;
    if (!table)
        return cards;
    for (const auto& tr : table->children)
    {
        if (tr->name != "tr" || tr->children.size() < 2 || tr->children[0]->name != "td" ||
            tr->children[1]->name != "td")
            continue;
        const std::string label = Trim(tr->children[0]->ownText);
        if (label == "Name:")
        {
            const Element* a = tr->children[1]->Child("a");
            cards.push_back({a ? Param(a->Attr("href"), "multiverseid") : "", a ? a->ownText : "", {}});
        }
        else if (!cards.empty())
            cards.back().cells[label] = Trim(tr->children[1]->ownText);
    }
    return cards;
}

const SimCard& Slot(const SimSet& s, int i)
{
    return s.cards.at(static_cast<size_t>(i));
}

std::string Md5(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The image server's path of a printing, encoded as a client sends it.
std::string ImageUrl(const SimSet& s, const SimCard& c, int id)
{
    std::string enc;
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
    return QImage::fromData(QByteArray::fromStdString(bytes));
}

} // namespace

TEST_F(SimTest, EverySetHasASpoilerWithItsCards)
{
    const auto& sets = SimModel::Get().Sets();
    ASSERT_EQ(sets.size(), 108u);
    size_t total = 0, smallest = SIZE_MAX, largest = 0;
    for (const SimSet& s : sets)
    {
        auto doc = SitePage(SetQuery("spoiler", s));
        ASSERT_TRUE(doc) << s.name;
        const auto cards = ReadSpoiler(*doc);
        // One run per card, a second one for the split card and the flip card.
        ASSERT_EQ(cards.size(), s.cards.size() + 2) << s.name;
        for (const auto& c : cards)
            EXPECT_FALSE(c.id.empty() || c.cells.at("Set/Rarity:").find(s.name) == std::string::npos)
                << s.name;
        total += s.cards.size();
        smallest = std::min(smallest, s.cards.size());
        largest = std::max(largest, s.cards.size());
    }
    EXPECT_NEAR(static_cast<double>(total) / sets.size(), 250.0, 30.0);
    EXPECT_LE(smallest, 60u);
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
    std::map<std::string, std::vector<const SpoilerCard*>> byId;
    for (const auto& c : cards)
        byId[c.id].push_back(&c);

    const SimCard& split = Slot(s, 0);
    ASSERT_EQ(split.kind, CardKind::Split);
    ASSERT_EQ(byId[std::to_string(split.id)].size(), 2u);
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
    EXPECT_EQ(byId[std::to_string(Slot(s, 4).id)][0]->name.rfind("XX" + Slot(s, 4).name + " (", 0), 0u);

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
    const Element* table = doc->Find("table", "class", "compact");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->children.size(), s.cards.size() + 1);
    std::map<std::string, std::vector<std::string>> printings; // card id -> this set's printing ids
    for (size_t k = 1; k < table->children.size(); ++k)
    {
        const Element& tr = *table->children[k];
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
    EXPECT_EQ(printings[std::to_string(Slot(s, 15).id)].size(), 1u);
    const auto rows = SimModel::Get().ExpectedEnglishRows(s);
    EXPECT_EQ(rows.size(), s.cards.size() + 2 + 1 + 2);
}

TEST_F(SimTest, LanguagePagesPageThroughManyPrintings)
{
    const SimSet& s = Marrow();
    const SimCard& many = Slot(s, 13);
    ASSERT_EQ(many.translations.size(), 40u);
    const std::string base = "/Pages/Card/Languages.aspx?";
    auto first = SitePage(base + "multiverseid=" + std::to_string(many.id));
    ASSERT_TRUE(first);
    std::vector<std::string> ids;
    std::vector<int> followed;
    auto readRows = [&](const Element& doc, bool followPaging)
    {
        const Element* table = doc.Find("table", "class", "cardList");
        ASSERT_TRUE(table);
        for (size_t k = 1; k < table->children.size(); ++k)
        {
            const Element& tr = *table->children[k];
            if (tr.children.size() == 1)
            {
                const Element* div = tr.children[0]->Child("div");
                ASSERT_TRUE(div && div->Attr("class") == "pagingControls");
                for (const auto& a : div->children)
                {
                    const int p = std::atoi(Param(a->Attr("href"), "page").c_str());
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
    ASSERT_EQ(followed, (std::vector<int>{1, 2}));
    for (int p : followed)
    {
        auto page = SitePage(base + "page=" + std::to_string(p) + "&multiverseid=" + std::to_string(many.id));
        ASSERT_TRUE(page);
        readRows(*page, false);
    }
    ASSERT_EQ(ids.size(), 41u);
    EXPECT_EQ(ids[0], std::to_string(many.id));
    EXPECT_EQ(ids[40], std::to_string(many.translations.back().id));

    // Never translated: the English row alone. Portuguese carries a region.
    auto lone = SitePage(base + "multiverseid=" + std::to_string(Slot(s, 14).id));
    ASSERT_TRUE(lone);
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
        if (c.printings.size() > 1)
        {
            EXPECT_EQ(listed, c.printings);
        }
        const Element* right = details->Find("td", "class", "rightCol");
        ASSERT_GE(right->children.size(), 2u);
        std::map<std::string, const Element*> labels;
        for (const auto& row : right->children[1]->children)
            if (row->children.size() >= 2)
                labels[Trim(row->children[0]->ownText)] = row->children[1].get();
        for (const char* l : {"Types:", "Card #:", "Artist:"})
            EXPECT_TRUE(labels.count(l)) << l << " " << c.name;
        EXPECT_TRUE(labels["Artist:"]->Child("a"));
        for (const char* form : {"", "ctl05_", "ctl06_"})
        {
            const std::string id =
                std::string("ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_") + form + "rulingsRow";
            if (const Element* row = details->Find("tr", "id", id))
            {
                rulingRows.insert(form);
                const Element* post = row->Find("div", "class", "postContainer");
                ASSERT_TRUE(post && post->Child("table"));
                EXPECT_EQ(post->Child("table")->children.size(), c.rulings.size());
            }
        }
    }
    EXPECT_EQ(rulingRows.size(), 3u) << "all three row ids occur";

    // The split card's text folds the second half after "//".
    auto split = SitePage(base + std::to_string(Slot(s, 0).id));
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
        EXPECT_EQ(container->Find("table", "class", "cardDetails"), nullptr);
        const Element* table = container->Child("div")->Child("table");
        ASSERT_TRUE(table);
        ASSERT_GE(table->children.size(), 2u);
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
        boxes +=
            e.Attr("class") == "cardtextbox" && e.AllText().find("counter it unless") != std::string::npos;
        for (const auto& c : e.children)
            count(*c);
    };
    count(*doc);
    EXPECT_EQ(boxes, 1);
}

TEST_F(SimTest, ImagesAndSymbols)
{
    const SimSet& s = Marrow();
    const SimCard& c = Slot(s, 30);
    Response card = Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(c.id) + "&type=card");
    ASSERT_EQ(card.status, 200);
    EXPECT_EQ(card.headers["content-type"], "image/jpeg");
    EXPECT_EQ(Decode(card.body).size(), QSize(223, 310));
    EXPECT_NE(Md5(card.body), tsim::Server::PlaceholderMd5Hex());

    // A printing without a picture gets the card back, whose digest is fixed.
    const SimCard& noPicture = Slot(s, 15);
    int french = 0;
    for (const auto& t : noPicture.translations)
        if (t.language == 3)
            french = t.id;
    Response back = Site("/Handlers/Image.ashx?multiverseid=" + std::to_string(french) + "&type=card");
    ASSERT_EQ(back.status, 200);
    EXPECT_EQ(Md5(back.body), "ee448c5540bae2814b9c4c64dffef5ef");
    EXPECT_EQ(Md5(back.body), tsim::Server::PlaceholderMd5Hex());
    EXPECT_EQ(Decode(back.body).size(), QSize(223, 310));
    EXPECT_EQ(Site("/Handlers/Image.ashx?multiverseid=5&type=card").status, 404);

    struct SymbolCase
    {
        std::string query;
        int edge;
    };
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
        if (!c.planeOrScheme || !c.onImageServer)
            continue;
        const std::string u = url(ww, c, c.id);
        EXPECT_EQ(u.substr(u.size() - 4), ".jpg");
        EXPECT_EQ(u.find(".full"), std::string::npos);
        Response r = ImageServer(u);
        ASSERT_EQ(r.status, 200) << u;
        const QImage img = Decode(r.body);
        sizes.insert({img.width(), img.height()});
    }
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{1490, 1040}, {445, 311}, {1040, 1490}, {300, 429}}));

    const SimSet& s = Marrow();
    const SimCard& alt = Slot(s, 8);
    Response r = ImageServer(url(s, alt, alt.printings[0]));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(Decode(r.body).size(), QSize(480, 680));
    EXPECT_NE(url(s, alt, alt.printings[0]).find("1.full.jpg"), std::string::npos);
    // Split names run together; accented letters fold to plain ones.
    EXPECT_EQ(SimModel::ImageServerRelPath(s, Slot(s, 0), Slot(s, 0).id).find("//"), std::string::npos);
    for (const SimCard& c : s.cards)
        if (c.name.find("\xC3\x86") != std::string::npos && c.onImageServer) // Æ
        {
            EXPECT_NE(SimModel::ImageServerRelPath(s, c, c.id).find("Ae"), std::string::npos);
            EXPECT_EQ(ImageServer(url(s, c, c.id)).status, 200);
            break;
        }
    int missing = 0;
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
        "/Pages/Card/Details.aspx?printed=true&multiverseid=" + std::to_string(Slot(Marrow(), 30).id);
    Connection c(m_server.Port());
    const std::string cookie = "Cookie: UzcuXxmtfqadCqrcfxxf=7=9&9=89\r\n";
    Response proxied = c.Get("http://" + tsim::Server::SiteHost() + path, tsim::Server::SiteHost(), cookie);
    Response direct =
        c.Get(path, "127.0.0.1:" + std::to_string(m_server.Port())); // same connection: keep-alive
    ASSERT_EQ(proxied.status, 200);
    EXPECT_EQ(proxied.body, direct.body);
    EXPECT_FALSE(proxied.closed);

    const SimSet& s = Marrow();
    const std::string img = ImageUrl(s, Slot(s, 30), Slot(s, 30).id);
    Response viaProxy = ImageServer(img);
    Response viaDirect = Connection(m_server.Port()).Get(img, "127.0.0.1");
    ASSERT_EQ(viaProxy.status, Slot(s, 30).onImageServer ? 200 : 404);
    EXPECT_EQ(viaProxy.body, viaDirect.body);
    EXPECT_EQ(Connection(m_server.Port()).Get("http://elsewhere.test/", "elsewhere.test").status, 404);

    const auto log = m_server.Requests();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].target, "http://" + tsim::Server::SiteHost() + path);
    EXPECT_EQ(log[0].path, path);
    EXPECT_EQ(log[0].host, tsim::Server::SiteHost());
    EXPECT_EQ(log[0].headers.at("Cookie"), "UzcuXxmtfqadCqrcfxxf=7=9&9=89");
    EXPECT_EQ(log[1].target, path);
    EXPECT_EQ(log[1].headers.count("Cookie"), 0u);
    EXPECT_EQ(log[0].remotePort, log[1].remotePort) << "one keep-alive connection";
    EXPECT_NE(log[1].remotePort, log[2].remotePort);
    m_server.ClearRequests();
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SimTest, FaultsMisbehaveAsAsked)
{
    using tsim::Fault;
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
        EXPECT_GE(ms, delayMs - 10);
        EXPECT_LT(ms, 10 * delayMs);
    }
    // A body put in place by a test; faults apply on top of it.
    m_server.SetBody("Default.aspx?output=spoiler", "<?xml version=\"1.0\"?><html/>", 200);
    EXPECT_EQ(Site(SetQuery("spoiler", Marrow())).body, "<?xml version=\"1.0\"?><html/>");
    m_server.AddFault({"output=spoiler", Fault::ServerError, 1, 0});
    EXPECT_EQ(Site(SetQuery("spoiler", Marrow())).status, 500);
    m_server.ClearBodies();
    EXPECT_NE(Site(SetQuery("spoiler", Marrow())).body.find("textspoiler"), std::string::npos);

    // Other paths are untouched by a rule for one path.
    m_server.AddFault({"size=51200", Fault::ServerError, -1, 0});
    EXPECT_EQ(Site("/bench/page?n=1&size=100").status, 200);
    EXPECT_EQ(Site(page).status, 500);
    EXPECT_EQ(Site(page).status, 500);
}

TEST_F(SimTest, StopRightAfterStartDoesNotHang)
{
    for (int k = 0; k < 20; ++k)
    {
        m_server.Stop();
        ASSERT_TRUE(m_server.Start());
    }
}

TEST_F(SimTest, StopIsPromptWhileABodyStalls)
{
    const auto stall = std::chrono::seconds(60);
    m_server.AddFault({"", tsim::Fault::StallBody, -1, int(std::chrono::milliseconds(stall).count())});
    std::thread client([port = m_server.Port()]
                       { Connection(port).Get("/bench/page?size=1000", "127.0.0.1"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    m_server.Stop();
    client.join();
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
    m_server.Stop();
    tsim::Server other; // a fresh server with nothing cached
    ASSERT_TRUE(other.Start());
    for (size_t k = 0; k < paths.size(); ++k)
        EXPECT_EQ(
            Md5(Connection(other.Port()).Get("http://" + tsim::Server::SiteHost() + paths[k], "x").body),
            first[k])
            << paths[k];
    ASSERT_TRUE(m_server.Start());
}
