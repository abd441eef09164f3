#include "SimPages.h"

#include <cstdio>

namespace tsim
{

namespace
{
const char* const kNativeLanguageNames[kLanguageCount] = {
    "English",
    "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87",
    "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87",
    "Fran\xC3\xA7"
    "ais",
    "Deutsch",
    "Italiano",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
    "Portugu\xC3\xAA"
    "s",
    "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9",
    "Espa\xC3\xB1ol",
};
const char* const kPrefix = "ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_";

std::string Attr(const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Id(int id)
{
    return std::to_string(id);
}

std::string Head(const std::string& title)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n<title>\r\n\t" +
           title +
           "\r\n</title>\r\n<script type=\"text/javascript\">\r\n//<![CDATA[\r\nvar site = { root: '/' "
           "};\r\n//]]>\r\n"
           "</script>\r\n</head>\r\n<body>\r\n<!-- Tessaril card database -->\r\n"
           "<div id=\"header\"><div class=\"nav\"><a href=\"/Pages/Default.aspx\">Home</a> | "
           "<a href=\"/Pages/Search/Default.aspx\">Search</a> | <a "
           "href=\"/Pages/Help.aspx\">Help</a></div></div>\r\n"
           "<form method=\"post\" action=\"Default.aspx\" id=\"aspnetForm\">\r\n"
           "<div id=\"ctl00_ctl00_ctl00_MainContent\">\r\n";
}

std::string Tail()
{
    return "</div>\r\n</form>\r\n<div id=\"footer\">Card texts and pictures: invented sample data.</div>\r\n"
           "</body>\r\n</html>\r\n";
}

std::string ImageHandler(const std::string& query)
{
    return "../../Handlers/Image.ashx?" + query;
}

std::string CardImageSrc(int id)
{
    return ImageHandler("multiverseid=" + Id(id) + "&amp;type=card");
}

std::string SetSymbolImg(const std::string& code, const std::string& setName, const std::string& rarity)
{
    return "<img src=\"" +
           ImageHandler("type=symbol&amp;set=" + code + "&amp;size=small&amp;rarity=" + rarity) +
           "\" alt=\"" + Attr(setName) + "\" />";
}

std::string RarityLetter(const std::string& setRarity, const std::string& setName)
{
    const std::string rest = setRarity.substr(std::min(setRarity.size(), setName.size() + 1));
    if (rest.rfind("Mythic", 0) == 0)
        return "M";
    if (rest.rfind("Rare", 0) == 0)
        return "R";
    if (rest.rfind("Uncommon", 0) == 0)
        return "U";
    return "C";
}

std::string CostSymbols(const std::string& cost)
{
    if (cost == "500")
        return ExpandSymbols("{sym:HalfW}");
    std::string out, digits;
    for (char c : cost)
    {
        if (c >= '0' && c <= '9')
        {
            digits += c;
            continue;
        }
        if (!digits.empty())
            out += "{sym:" + digits + "}", digits.clear();
        out += std::string("{sym:") + c + "}";
    }
    if (!digits.empty())
        out += "{sym:" + digits + "}";
    return ExpandSymbols(out);
}

std::string StripParens(const std::string& s)
{
    return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

// One label row of the details page's right column.
std::string LabelRow(const std::string& idPart, const std::string& label, const std::string& value)
{
    return "<div class=\"row\" id=\"" + std::string(kPrefix) + idPart +
           "Row\">\r\n"
           "<div class=\"label\">\r\n                            " +
           label + "</div>\r\n<div class=\"value\">\r\n                            " + value +
           "</div>\r\n</div>\r\n";
}

// Line boxes follow each other with nothing between them: the site's italics faults depend on it.
std::string Boxes(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += "<div class=\"cardtextbox\">" + ExpandSymbols(l) + "</div>";
    return out;
}

struct Face
{
    const SimSet* set;
    const SimCard* card;
    const SimTranslation* translation;
    int id;
};

std::string RowsDiv(const Face& f)
{
    const SimCard& c = *f.card;
    const SimTranslation* t = f.translation;
    std::string rows;
    rows += LabelRow("name", "Card Name:", t ? t->printedName : c.name);
    if (!c.cost.empty())
    {
        rows += LabelRow("mana", "Mana Cost:", CostSymbols(c.cost));
        int cmc = 0;
        for (char ch : c.cost)
            cmc += (ch >= '0' && ch <= '9') ? 0 : 1;
        rows += LabelRow("cmc", "Converted Mana Cost:", std::to_string(cmc));
    }
    rows += LabelRow("type", "Types:", t ? t->printedType : c.typeLine);
    if (!c.textLines.empty())
        rows += LabelRow("text", "Card Text:", Boxes(c.textLines));
    if (!c.flavorLines.empty())
    {
        if (t && t->language == 3)
            rows += LabelRow("flavor", "Flavor Text:", Boxes({"<i><<Pour la couronne !>></i>"}));
        else
            rows += LabelRow("flavor", "Flavor Text:", Boxes(c.flavorLines));
    }
    if (!c.watermark.empty())
        rows += LabelRow("mark", "Watermark:", Boxes({c.watermark}));
    if (!c.loyalty.empty())
        rows += LabelRow("pt", "Loyalty:", StripParens(c.loyalty));
    else if (!c.powTgh.empty())
        rows += LabelRow("pt", "P/T:", StripParens(c.powTgh));
    rows += LabelRow("currentSet", "Expansion:",
                     "<a href=\"/Pages/Search/Default.aspx?action=advanced&amp;set=[&quot;" +
                         Attr(f.set->name) + "&quot;]\">" +
                         SetSymbolImg(f.set->code, f.set->name, RarityLetter(c.setRarity, f.set->name)) +
                         "</a><a href=\"/Pages/Search/Default.aspx?action=advanced&amp;set=[&quot;" +
                         Attr(f.set->name) + "&quot;]\">" + f.set->name + "</a>");
    rows += LabelRow("rarity", "Rarity:", "<span class=\"rarity\">" + c.rarity + "</span>");
    rows += LabelRow("number", "Card #:", c.cardNumber);
    rows += LabelRow("artist", "Artist:",
                     "<a href=\"/Pages/Search/Default.aspx?action=advanced&amp;artist=[&quot;" +
                         Attr(c.artist) + "&quot;]\">" + c.artist + "</a>");
    rows += LabelRow("rating", "Community Rating:", "<span class=\"textRatingValue\">3.5</span>");
    return "<div>\r\n" + rows + "</div>\r\n";
}

std::string RulingsRow(const SimCard& c)
{
    static const char* const forms[3] = {"rulingsRow", "ctl05_rulingsRow", "ctl06_rulingsRow"};
    if (c.rulings.empty() && c.rulingsRowForm == 0)
        return {};
    std::string out = "<tr id=\"" + std::string(kPrefix) + forms[c.rulingsRowForm] +
                      "\">\r\n<td colspan=\"2\"><div class=\"rulingsContainer\">\r\n"
                      "<div class=\"postContainer\">\r\n<table cellpadding=\"0\" cellspacing=\"0\">\r\n";
    for (size_t k = 0; k < c.rulings.size(); ++k)
        out += "<tr class=\"post\"><td id=\"rulingDate_" + std::to_string(k) + "\">\r\n" + c.rulings[k].date +
               "</td><td id=\"rulingText_" + std::to_string(k) + "\">" + ExpandSymbols(c.rulings[k].html) +
               "</td></tr>\r\n";
    return out + "</table>\r\n</div>\r\n</div></td>\r\n</tr>\r\n";
}

std::string Variations(const Face& f)
{
    const SimCard& c = *f.card;
    std::string links;
    if (f.translation)
        links = "<a href=\"Details.aspx?multiverseid=" + Id(f.id) + "\" id=\"" + Id(f.id) + "\">1</a>";
    else if (c.printings.size() >= 2 || c.variationsListSelf)
        for (size_t k = 0; k < c.printings.size(); ++k)
            links += "<a href=\"Details.aspx?multiverseid=" + Id(c.printings[k]) + "\" id=\"" +
                     Id(c.printings[k]) + "\" class=\"variationLink\"><img src=\"" +
                     CardImageSrc(c.printings[k]) + "\" alt=\"" + std::to_string(k + 1) + "\" /></a>\r\n";
    return "<div class=\"variations\">\r\n<div>" + links + "</div>\r\n</div>\r\n";
}

std::string OneFaced(const Face& f, const std::string& title)
{
    return "<div class=\"contentcontainer\">\r\n<div class=\"contentTitle\"><span id=\"" +
           std::string(kPrefix) + "subtitleDisplay\">" + title +
           "</span></div>\r\n<table class=\"cardDetails\" cellspacing=\"0\" cellpadding=\"0\">\r\n<tr>\r\n"
           "<td class=\"leftCol\">\r\n<div class=\"cardImage\"><img src=\"" +
           CardImageSrc(f.id) + "\" alt=\"" + Attr(title) + "\" /></div>\r\n" + Variations(f) +
           "</td>\r\n<td class=\"rightCol\">\r\n<div class=\"smallGreyMono\">Card Details</div>\r\n" +
           RowsDiv(f) + "</td>\r\n</tr>\r\n" + RulingsRow(*f.card) + "</table>\r\n</div>\r\n";
}

std::string Component(const Face& f)
{
    return "<table class=\"cardDetails cardComponent\">\r\n<tr>\r\n<td class=\"leftCol\"><img src=\"" +
           CardImageSrc(f.id) + "\" alt=\"" + Attr(f.card->name) + "\" />\r\n" + Variations(f) +
           "</td>\r\n<td class=\"rightCol\">" + RowsDiv(f) + "</td>\r\n</tr>\r\n" + RulingsRow(*f.card) +
           "</table>\r\n";
}

std::string TwoFaced(const Face& front, const Face& back, const std::string& title)
{
    return "<div class=\"contentcontainer\">\r\n<div class=\"dfcWrapper\">\r\n<div "
           "class=\"contentTitle\"><span>" +
           title +
           "</span></div>\r\n<table class=\"dfcTable\">\r\n<tr><td colspan=\"2\">Both faces</td></tr>\r\n"
           "<tr>\r\n<td class=\"faceCell\">" +
           Component(front) + "</td>\r\n<td class=\"faceCell\">" + Component(back) +
           "</td>\r\n</tr>\r\n</table>\r\n</div>\r\n</div>\r\n";
}

void SpoilerRow(std::string& out, const char* label, const std::string& value)
{
    out += "<tr>\r\n<td>\r\n  " + std::string(label) + "\r\n</td>\r\n<td>\r\n  " + value +
           "\r\n</td>\r\n</tr>\r\n";
}

void SpoilerCard(std::string& out, const SimSet& set, int id, const std::string& nameCell,
                 const std::string& cost, const std::string& color, const std::string& type,
                 const std::string& powTgh, const std::string& loyalty, const std::string& rules,
                 const std::string& setRarity)
{
    out += "<tr>\r\n<td>\r\n  Name:\r\n</td>\r\n<td>\r\n  <a id=\"" + std::string(kPrefix) + "nameLink_" +
           Id(id) + "\" href=\"../Card/Details.aspx?multiverseid=" + Id(id) + "\" class=\"nameLink\">" +
           nameCell + "</a>\r\n</td>\r\n</tr>\r\n";
    SpoilerRow(out, "Cost:", cost);
    if (!color.empty())
        SpoilerRow(out, "Color:", color);
    SpoilerRow(out, "Type:", type);
    if (!loyalty.empty())
        SpoilerRow(out, "Loyalty:", loyalty);
    else
        SpoilerRow(out, "Pow/Tgh:", powTgh);
    SpoilerRow(out, "Rules Text:", rules);
    SpoilerRow(out, "Set/Rarity:", setRarity);
    out += "<tr><td colspan=\"2\"><br /></td></tr>\r\n";
    (void)set;
}
} // namespace

std::string ExpandSymbols(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    for (;;)
    {
        const size_t at = text.find("{sym:", pos);
        if (at == std::string::npos)
            break;
        const size_t end = text.find('}', at);
        if (end == std::string::npos)
            break;
        const std::string name = text.substr(at + 5, end - at - 5);
        out.append(text, pos, at - pos);
        out += "<img src=\"" + ImageHandler("size=medium&amp;name=" + name + "&amp;type=symbol") +
               "\" alt=\"" + name + "\" align=\"absbottom\" />";
        pos = end + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string TextSpoilerPage(const SimSet& set)
{
    std::string out = Head("Card Search - Search: +[&quot;" + Attr(set.name) + "&quot;] - Tessaril");
    out.reserve(set.cards.size() * 900 + 4096);
    out += "<div class=\"textspoiler\">\r\n<table>\r\n";
    const SimCard* flip = nullptr;
    for (const SimCard& c : set.cards)
    {
        SpoilerCard(out, set, c.id, c.nameCell, c.cost, c.color, c.type, c.powTgh, c.loyalty, c.rules,
                    c.setRarity);
        if (c.kind == CardKind::Split)
            SpoilerCard(out, set, c.id, c.second.nameCell, c.second.cost, "", c.second.type, c.second.powTgh,
                        "", c.second.rules, c.setRarity);
        if (c.kind == CardKind::Flip)
            flip = &c;
    }
    // The other face of a flip card comes last: the reader must hold it until the table is read.
    if (flip)
        SpoilerCard(out, set, flip->id, flip->second.nameCell, flip->second.cost, "", flip->second.type,
                    flip->second.powTgh, "", flip->second.rules, flip->setRarity);
    out += "</table>\r\n</div>\r\n";
    return out + Tail();
}

std::string CompactSpoilerPage(const SimSet& set)
{
    std::string out = Head("Card Search - Search: +[&quot;" + Attr(set.name) + "&quot;] - Tessaril");
    out.reserve(set.cards.size() * 900 + 4096);
    out +=
        "<div class=\"compactSpoiler\">\r\n<table class=\"compact\">\r\n<tr class=\"headerRow\"><th>Name</th>"
        "<th>Cost</th><th>Type</th><th>P/T</th><th>Rarity</th><th>Printings</th></tr>\r\n";
    int n = 0;
    for (const SimCard& c : set.cards)
    {
        std::string links;
        for (const auto& [code, id] : c.otherPrintings)
        {
            const SimSet* other = SimModel::Get().FindSetByCode(code);
            links += "<a href=\"../Card/Details.aspx?multiverseid=" + Id(id) + "\">" +
                     SetSymbolImg(code, other ? other->name : code, "C") + "</a>";
        }
        for (int p : c.printings)
            links += "<a href=\"../Card/Details.aspx?multiverseid=" + Id(p) + "\">" +
                     SetSymbolImg(set.code, set.name, RarityLetter(c.setRarity, set.name)) + "</a>";
        out += std::string("<tr class=\"cardItem ") + (n++ % 2 ? "evenItem" : "oddItem") +
               "\">\r\n<td class=\"name\"><a href=\"../Card/Details.aspx?multiverseid=" + Id(c.id) + "\">" +
               c.name + "</a></td>\r\n<td class=\"cost\">" + c.cost + "</td>\r\n<td class=\"type\">" +
               c.type + "</td>\r\n<td class=\"numerical\">" + StripParens(c.powTgh) +
               "</td>\r\n<td class=\"rarity\">" + RarityLetter(c.setRarity, set.name) +
               "</td>\r\n<td class=\"printings\"><div>" + links + "</div></td>\r\n</tr>\r\n";
    }
    out += "</table>\r\n</div>\r\n";
    return out + Tail();
}

std::string LanguagePage(int id, int page)
{
    SimModel::IdInfo info;
    if (!SimModel::Get().FindId(id, info))
        return {};
    const SimCard& c = *info.card;
    struct Row
    {
        int id;
        int language;
        std::string name;
    };
    std::vector<Row> rows{{c.id, 0, c.name}};
    for (const SimTranslation& t : c.translations)
        rows.push_back({t.id, t.language, t.printedName});
    const int pages = static_cast<int>((rows.size() + kLanguageRowsPerPage - 1) / kLanguageRowsPerPage);

    std::string out = Head(c.name + " - Languages - Tessaril");
    out += "<div class=\"contentcontainer\">\r\n<div class=\"contentTitle\"><span>" + c.name +
           "</span></div>\r\n<table class=\"cardList\" cellspacing=\"0\" cellpadding=\"2\">\r\n"
           "<tr class=\"headerRow\">\r\n<td><b>Translated Card Name</b></td>\r\n<td><b>Language</b></td>\r\n"
           "<td><b>Translated Language</b></td>\r\n</tr>\r\n";
    const size_t first = static_cast<size_t>(page) * kLanguageRowsPerPage;
    for (size_t k = first; k < rows.size() && k < first + kLanguageRowsPerPage; ++k)
    {
        const Row& r = rows[k];
        out += std::string("<tr class=\"cardItem ") + (k % 2 ? "evenItem" : "oddItem") +
               "\">\r\n<td class=\"fullWidth\" style=\"text-align: center;\">\r\n<a id=\"" +
               std::string(kPrefix) + "languageList_" + std::to_string(k) +
               "\" href=\"Details.aspx?multiverseid=" + Id(r.id) + "\">" + r.name +
               "</a>\r\n</td>\r\n<td style=\"text-align: center;\">\r\n  " + kLanguageCells[r.language] +
               "\r\n</td>\r\n<td style=\"text-align: center;\">\r\n  " + kNativeLanguageNames[r.language] +
               "\r\n</td>\r\n</tr>\r\n";
    }
    if (pages > 1)
    {
        out += "<tr>\r\n<td colspan=\"3\"><div class=\"pagingControls\">";
        auto link = [&](int p, const std::string& text)
        {
            return "<a href=\"/Pages/Card/Languages.aspx?page=" + std::to_string(p) +
                   "&amp;multiverseid=" + Id(id) + "\">" + text + "</a> ";
        };
        if (page > 0)
            out += link(page - 1, "&lt;");
        for (int p = 0; p < pages; ++p)
            out += p == page ? "<span>" + std::to_string(p + 1) + "</span> " : link(p, std::to_string(p + 1));
        if (page + 1 < pages)
            out += link(page + 1, "&gt;");
        out += "</div></td>\r\n</tr>\r\n";
    }
    out += "</table>\r\n</div>\r\n";
    return out + Tail();
}

std::string DetailsPage(int id)
{
    SimModel::IdInfo info;
    if (!SimModel::Get().FindId(id, info))
        return {};
    const SimCard& c = *info.card;
    Face face{info.set, &c, info.translation, id};
    const std::string title = info.translation ? info.translation->printedName : c.name;
    std::string out = Head(title + " - Card Details - Tessaril");
    if (!info.translation && (c.kind == CardKind::TwoFacedFront || c.kind == CardKind::TwoFacedBack))
    {
        SimModel::IdInfo other;
        SimModel::Get().FindId(c.otherFaceId, other);
        Face otherFace{other.set, other.card, nullptr, c.otherFaceId};
        out += c.kind == CardKind::TwoFacedFront ? TwoFaced(face, otherFace, title)
                                                 : TwoFaced(otherFace, face, title);
    }
    else
        out += OneFaced(face, title);
    return out + Tail();
}

std::string NoResultsPage(const std::string& query)
{
    return Head("Card Search - Tessaril") + "<div class=\"noResults\">Your search " + Attr(query) +
           " returned zero results.</div>\r\n" + Tail();
}

std::string BenchPage(int n, size_t size)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<page n=\"" + std::to_string(n) + "\">\r\n";
    static const std::string line =
        "<p>Lorem tessaril dolor sit amet, cards and pictures for the bench, line of filler text.</p>\r\n";
    while (out.size() + line.size() + 9 < size)
        out += line;
    while (out.size() + 9 < size)
        out += ' ';
    out += "</page>\r\n";
    if (out.size() > size)
        out.resize(size);
    return out;
}

} // namespace tsim
