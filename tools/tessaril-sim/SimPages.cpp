/*
 * Builds the simulated site's XHTML pages from the SimModel: a set's text spoiler and compact
 * spoiler, a card's language pages and details page, a no-results page and bench filler pages.
 * Each page is Head() plus a body plus Tail(). Card texts go in as the model holds them, and
 * "{sym:X}" tokens become image-handler <img> tags through ExpandSymbols. A details page is built
 * from Face records: OneFaced, or TwoFaced with one Component per face, and each of these joins
 * the Variations links, the RowsDiv label rows and the RulingsRow. Data comes from
 * SimModel::Get(), and an id the model does not know gives an empty string.
 */
#include "SimPages.h"

#include <cstdio>

namespace tsim
{

namespace
{
// Third cell of a language row, indexed like kLanguageCells. The literals are split after a hex
// escape so that the compiler cannot read the following letters (such as the "a" in "ais") as more
// hex digits.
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
// Put in front of element ids (label rows, name links, language list links, rulings rows), so the
// ids the pages carry all share this start.
const char* const kPrefix = "ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_";

// Escapes only &, < and ", which is enough for values inside double-quoted attributes. For
// example, A & "B" becomes A &amp; &quot;B&quot;.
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

// The title is inserted as given, so the spoiler pages pass theirs with &quot; and Attr(set.name)
// already applied. Lines end in CRLF. The form and the MainContent div are left open, and Tail()
// closes them, so every page must end with Tail().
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

// The query must already use &amp; between its parameters, as every caller's query does.
std::string ImageHandler(const std::string& query)
{
    return "../../Handlers/Image.ashx?" + query;
}

std::string CardImageSrc(int id)
{
    return ImageHandler("multiverseid=" + Id(id) + "&amp;type=card");
}

// The set code goes into the URL unescaped, and only the alt text (the set name) is escaped.
std::string SetSymbolImg(const std::string& code, const std::string& setName, const std::string& rarity)
{
    return "<img src=\"" +
           ImageHandler("type=symbol&amp;set=" + code + "&amp;size=small&amp;rarity=" + rarity) +
           "\" alt=\"" + Attr(setName) + "\" />";
}

// The "Set/Rarity:" cell holds the set name, a space and the rarity, so the first setName.size()+1
// characters are skipped, and std::min keeps a shorter cell from throwing. For example, set
// "Alpha" with cell "Alpha Mythic Rare" gives rest "Mythic Rare" and so "M". Mythic is tested
// before Rare. An empty rest or any other text gives "C".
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

// A run of digits becomes one token and every other character becomes its own token, so "2WU"
// gives "{sym:2}{sym:W}{sym:U}" and "10G" gives "{sym:10}{sym:G}". Only the exact cost "500" is
// swapped for the single HalfW symbol.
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
    // A cost that ends in digits still needs its run flushed, so "G3" gives "{sym:G}{sym:3}".
    if (!digits.empty())
        out += "{sym:" + digits + "}";
    return ExpandSymbols(out);
}

// Drops the first and last characters without checking that they are parentheses, so "(2/3)" gives
// "2/3". A string shorter than two characters is returned unchanged.
std::string StripParens(const std::string& s)
{
    return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

// One label row of the details page's right column.
std::string LabelRow(const std::string& idPart, const std::string& label, const std::string& value)
{
    // The row id is kPrefix + idPart + "Row". The value is inserted as markup with no escaping.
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

// One printing shown on a details page. translation is null for English, and id is the printing's
// own id, which gives the picture URL and, for a translation, the single variations link.
struct Face
{
    const SimSet* set;
    const SimCard* card;
    const SimTranslation* translation;
    int id;
};

// A translated printing's page is translated in every text it shows; the English one as the model has it.
std::vector<std::string> Translated(const std::vector<std::string>& lines, const SimTranslation* t)
{
    if (!t)
        return lines;
    std::vector<std::string> out;
    for (const std::string& l : lines)
        out.push_back(LocaliseText(l, t->language));
    return out;
}

std::string RowsDiv(const Face& f)
{
    const SimCard& c = *f.card;
    const SimTranslation* t = f.translation;
    const bool known = !c.noKnownLabel; // without: only labels the reader passes over
    std::string rows;
    // Rows are written in the site's order. A translation supplies the name and type, and the cost
    // rows appear only for a non-empty cost. With noKnownLabel set, only the name, cost, P/T or
    // Loyalty, expansion, rarity and rating rows remain.
    rows += LabelRow("name", "Card Name:", t ? t->printedName : c.name);
    if (!c.cost.empty())
    {
        rows += LabelRow("mana", "Mana Cost:", CostSymbols(c.cost));
        // Each non-digit character counts one and digits count nothing, so "2WU" gives 2 and "500"
        // gives 0.
        int cmc = 0;
        for (char ch : c.cost)
            cmc += (ch >= '0' && ch <= '9') ? 0 : 1;
        rows += LabelRow("cmc", "Converted Mana Cost:", std::to_string(cmc));
    }
    // The Types row is built once and then placed either before or after Card Text according to
    // typesAfterText.
    const std::string types = known ? LabelRow("type", "Types:", t ? t->printedType : c.typeLine) : "";
    if (!c.typesAfterText)
        rows += types;
    if (!c.textLines.empty() && known)
        rows += LabelRow("text", "Card Text:", Boxes(Translated(c.textLines, t)));
    if (c.typesAfterText)
        rows += types;
    if (!c.flavorLines.empty() && known)
    {
        // A language-3 printing gets one fixed flavor box whose << and >> are raw characters in
        // the markup, unless the single-italic-span shape applies.
        if (t && t->language == 3 && !c.flavorOneItalicSpan)
            rows += LabelRow("flavor", "Flavor Text:", Boxes({"<i><<Pour la couronne !>></i>"}));
        else if (c.flavorOneItalicSpan) // the site's italic around all line boxes
            rows += LabelRow("flavor", "Flavor Text:", "<i>" + Boxes(Translated(c.flavorLines, t)) + "</i>");
        else
            rows += LabelRow("flavor", "Flavor Text:", Boxes(Translated(c.flavorLines, t)));
    }
    if (!c.watermark.empty() && known)
        rows += LabelRow("mark", "Watermark:", Boxes(Translated({c.watermark}, t)));
    // Loyalty takes precedence over P/T, and both use the "pt" row id. For example, "(2/3)" is
    // shown as 2/3.
    if (!c.loyalty.empty())
        rows += LabelRow("pt", "Loyalty:", StripParens(c.loyalty));
    else if (!c.powTgh.empty())
        rows += LabelRow("pt", "P/T:", StripParens(c.powTgh));
    // Two links run the same set search, the symbol first and then the name. The symbol's rarity
    // letter comes from the card's Set/Rarity cell.
    rows += LabelRow("currentSet", "Expansion:",
                     "<a href=\"/Pages/Search/Default.aspx?action=advanced&amp;set=[&quot;" +
                         Attr(f.set->name) + "&quot;]\">" +
                         SetSymbolImg(f.set->code, f.set->name, RarityLetter(c.setRarity, f.set->name)) +
                         "</a><a href=\"/Pages/Search/Default.aspx?action=advanced&amp;set=[&quot;" +
                         Attr(f.set->name) + "&quot;]\">" + f.set->name + "</a>");
    rows += LabelRow("rarity", "Rarity:", "<span class=\"rarity\">" + c.rarity + "</span>");
    if (known)
        rows += LabelRow("number", "Card #:", c.cardNumber);
    // With artistWithoutLink the artist name is written as plain text instead of a search link.
    if (known && c.artistWithoutLink)
        rows += LabelRow("artist", "Artist:", c.artist);
    else if (known)
        rows += LabelRow("artist", "Artist:",
                         "<a href=\"/Pages/Search/Default.aspx?action=advanced&amp;artist=[&quot;" +
                             Attr(c.artist) + "&quot;]\">" + c.artist + "</a>");
    rows += LabelRow("rating", "Community Rating:", "<span class=\"textRatingValue\">3.5</span>");
    return "<div>\r\n" + rows + "</div>\r\n";
}

// A row is left out only when there are no rulings and the form is 0. Forms 1 and 2 write the row
// even with an empty table, and rulingsRowForm indexes forms directly, so it must be 0, 1 or 2.
std::string RulingsRow(const SimCard& c)
{
    static const char* const forms[3] = {"rulingsRow", "ctl05_rulingsRow", "ctl06_rulingsRow"};
    if (c.rulings.empty() && c.rulingsRowForm == 0)
        return {};
    std::string posts;
    // The date and text cells of each post carry the index k, for example rulingDate_0 and
    // rulingText_0.
    for (size_t k = 0; k < c.rulings.size(); ++k)
        posts += "<tr class=\"post\"><td id=\"rulingDate_" + std::to_string(k) + "\">\r\n" +
                 c.rulings[k].date + "</td><td id=\"rulingText_" + std::to_string(k) + "\">" +
                 ExpandSymbols(c.rulings[k].html) + "</td></tr>\r\n";
    const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\">\r\n" + posts + "</table>\r\n";
    std::string inner;
    if (c.rulingsShape == SimCard::Rulings::NoContainer) // the table straight in the row
        inner = table;
    else if (c.rulingsShape == SimCard::Rulings::NoTable) // the posts as divs, no table
        inner = "<div class=\"postContainer\">\r\n<div class=\"post\">" + c.rulings[0].date + " " +
                ExpandSymbols(c.rulings[0].html) + "</div>\r\n</div>\r\n";
    else
        inner = "<div class=\"postContainer\">\r\n" + table + "</div>\r\n";
    return "<tr id=\"" + std::string(kPrefix) + forms[c.rulingsRowForm] +
           "\">\r\n<td colspan=\"2\"><div class=\"rulingsContainer\">\r\n" + inner +
           "</div></td>\r\n</tr>\r\n";
}

// A translated printing gets one text link "1" to its own id and no picture. An English printing
// gets one picture link per printing in link order, with a 1-based alt. A single printing with
// variationsListSelf false, or no printings, gives no links.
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
    if (c.noVariationsDiv) // the links straight in the variations div
        return "<div class=\"variations\">\r\n" + links + "</div>\r\n";
    return "<div class=\"variations\">\r\n<div>" + links + "</div>\r\n</div>\r\n";
}

// The title span holds the shown printing's name. The left column holds the picture of f.id and
// the variations, the right column holds the label rows, and the rulings row follows as a further
// table row.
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

// One face's table on a two-faced page. Its alt text is the English card name even when the face
// is a translated printing.
std::string Component(const Face& f)
{
    return "<table class=\"cardDetails cardComponent\">\r\n<tr>\r\n<td class=\"leftCol\"><img src=\"" +
           CardImageSrc(f.id) + "\" alt=\"" + Attr(f.card->name) + "\" />\r\n" + Variations(f) +
           "</td>\r\n<td class=\"rightCol\">" + RowsDiv(f) + "</td>\r\n</tr>\r\n" + RulingsRow(*f.card) +
           "</table>\r\n";
}

// The front is always placed first, whichever face was requested. The title comes from the
// requested face.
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

// Values go in as served, with no escaping and no symbol expansion, because text-spoiler cells
// keep the site's raw text.
void SpoilerRow(std::string& out, const char* label, const std::string& value)
{
    out += "<tr>\r\n<td>\r\n  " + std::string(label) + "\r\n</td>\r\n<td>\r\n  " + value +
           "\r\n</td>\r\n</tr>\r\n";
}

// One "Name:" run: a link with id nameLink_<id>, then Cost, Color (only when non-empty), Type, the
// extra rows, either Loyalty or Pow/Tgh, Rules Text and Set/Rarity. A split card's second run and
// a flip card's other face reuse the card's id.
void SpoilerCard(std::string& out, const SimSet& set, int id, const std::string& nameCell,
                 const std::string& cost, const std::string& color, const std::string& type,
                 const std::string& powTgh, const std::string& loyalty, const std::string& rules,
                 const std::string& setRarity,
                 const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    out += "<tr>\r\n<td>\r\n  Name:\r\n</td>\r\n<td>\r\n  <a id=\"" + std::string(kPrefix) + "nameLink_" +
           Id(id) + "\" href=\"../Card/Details.aspx?multiverseid=" + Id(id) + "\" class=\"nameLink\">" +
           nameCell + "</a>\r\n</td>\r\n</tr>\r\n";
    SpoilerRow(out, "Cost:", cost);
    if (!color.empty())
        SpoilerRow(out, "Color:", color);
    SpoilerRow(out, "Type:", type);
    for (const auto& [label, value] : extra)
        SpoilerRow(out, label.c_str(), value);
    if (!loyalty.empty())
        SpoilerRow(out, "Loyalty:", loyalty);
    else
        SpoilerRow(out, "Pow/Tgh:", powTgh);
    SpoilerRow(out, "Rules Text:", rules);
    SpoilerRow(out, "Set/Rarity:", setRarity);
    // A blank row closes each run.
    out += "<tr><td colspan=\"2\"><br /></td></tr>\r\n";
    (void)set;
}
} // namespace

// Each "{sym:X}" is replaced by an image tag whose name and alt are X, unescaped, and the text
// between tokens is copied. For example, "Pay {sym:2}." becomes "Pay <img ... alt="2" ... />.". At
// a "{sym:" with no closing brace the loop stops and the rest is copied unchanged.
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
    // The reserve is only a size estimate, about 900 bytes per card.
    out.reserve(set.cards.size() * 900 + 4096);
    out += "<div class=\"textspoiler\">\r\n<table>\r\n";
    // Only the last flip card seen is kept, and its other face's run is written once after the
    // loop.
    const SimCard* flip = nullptr;
    if (set.cards.empty()) // no card rows at all
        out += "<tr><td colspan=\"2\">\r\n  No cards.\r\n</td></tr>\r\n";
    for (const SimCard& c : set.cards)
    {
        SpoilerCard(out, set, c.id, c.nameCell, c.cost, c.color, c.type, c.powTgh, c.loyalty, c.rules,
                    c.setRarity, c.extraSpoilerRows);
        if (c.badNameRunsAfter)
        {
            // Runs that name no card: a "Name:" cell without a link, and a link without an id.
            out += "<tr>\r\n<td>\r\n  Name:\r\n</td>\r\n<td>\r\n  Nameless Wanderer\r\n</td>\r\n</tr>\r\n";
            SpoilerRow(out, "Cost:", "2");
            SpoilerRow(out, "Type:", "Artifact");
            SpoilerRow(out, "Pow/Tgh:", "");
            SpoilerRow(out, "Rules Text:", "Nameless rules.");
            SpoilerRow(out, "Set/Rarity:", set.name + " Common");
            out += "<tr><td colspan=\"2\"><br /></td></tr>\r\n";
            // This second run's link has no element id and points by name query, with no
            // multiverseid.
            out += "<tr>\r\n<td>\r\n  Name:\r\n</td>\r\n<td>\r\n  <a href=\"../Card/Details.aspx?name=Idless"
                   "%20Wanderer\" class=\"nameLink\">Idless Wanderer</a>\r\n</td>\r\n</tr>\r\n";
            SpoilerRow(out, "Cost:", "3");
            SpoilerRow(out, "Type:", "Artifact");
            SpoilerRow(out, "Pow/Tgh:", "");
            SpoilerRow(out, "Rules Text:", "Idless rules.");
            SpoilerRow(out, "Set/Rarity:", set.name + " Uncommon");
            out += "<tr><td colspan=\"2\"><br /></td></tr>\r\n";
        }
        // A split card's second run follows its first run directly and uses the same id and
        // Set/Rarity.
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

// One table row per card. The name links the card's id, and the rarity letter comes from its
// Set/Rarity cell. Rows alternate, starting with oddItem.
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
        // The first printing of this set, the printings of other sets, the rest of this set's.
        std::string links, others;
        for (const auto& [code, id] : c.otherPrintings)
        {
            // Another set's name is looked up by its code. An unknown code falls back to the code
            // itself as alt text, and other-set symbols always use rarity C.
            const SimSet* other = SimModel::Get().FindSetByCode(code);
            others += "<a href=\"../Card/Details.aspx?multiverseid=" + Id(id) + "\">" +
                      SetSymbolImg(code, other ? other->name : code, "C") + "</a>";
        }
        for (size_t k = 0; k < c.printings.size(); ++k)
            links += "<a href=\"../Card/Details.aspx?multiverseid=" + Id(c.printings[k]) + "\">" +
                     SetSymbolImg(set.code, set.name, RarityLetter(c.setRarity, set.name)) + "</a>" +
                     (k == 0 ? others : "");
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

// The English printing is row 0 with language 0, and the translations follow in model order. An id
// of any printing leads to the same card's list, but the paging links repeat the requested id. For
// example, 45 rows give (45+19)/20 = 3 pages, and page 2 shows rows 40 to 44.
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
           "</span></div>\r\n<table class=\"cardList\" cellspacing=\"0\" cellpadding=\"2\">\r\n";
    // The decoy heading links the card's English id and carries language cells shaped like a
    // printing row.
    if (c.firstRowDecoy) // a heading in the form of a French printing of the card's English id
        out += "<tr class=\"headerRow\">\r\n<td><a href=\"Details.aspx?multiverseid=" + Id(c.id) + "\">" +
               c.name +
               "</a></td>\r\n<td>\r\n  French\r\n</td>\r\n<td>Fran\xC3\xA7"
               "ais</td>\r\n</tr>\r\n";
    else
        out += "<tr class=\"headerRow\">\r\n<td><b>Translated Card Name</b></td>\r\n<td><b>Language</b></td>"
               "\r\n<td><b>Translated Language</b></td>\r\n</tr>\r\n";
    const size_t first = static_cast<size_t>(page) * kLanguageRowsPerPage;
    for (size_t k = first; k < rows.size() && k < first + kLanguageRowsPerPage; ++k)
    {
        const Row& r = rows[k];
        // Row parity follows the overall index k, so the alternation continues across pages.
        out += std::string("<tr class=\"cardItem ") + (k % 2 ? "evenItem" : "oddItem") +
               "\">\r\n<td class=\"fullWidth\" style=\"text-align: center;\">\r\n<a id=\"" +
               std::string(kPrefix) + "languageList_" + std::to_string(k) +
               "\" href=\"Details.aspx?multiverseid=" + Id(r.id) + "\">" + r.name +
               "</a>\r\n</td>\r\n<td style=\"text-align: center;\">\r\n  " + kLanguageCells[r.language] +
               "\r\n</td>\r\n<td style=\"text-align: center;\">\r\n  " + kNativeLanguageNames[r.language] +
               "\r\n</td>\r\n</tr>\r\n";
    }
    // Paging appears only with more than one page. "&lt;" is left out on the first page and "&gt;"
    // on the last, the current page is an unlinked span, and the page parameter is 0-based while
    // the labels shown are 1-based.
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
    // A translated printing's page is titled with its printed name, and every other page with the
    // card's English name.
    const std::string title = info.translation ? info.translation->printedName : c.name;
    std::string out = Head(title + " - Card Details - Tessaril");
    if (c.kind == CardKind::TwoFacedFront || c.kind == CardKind::TwoFacedBack)
    {
        // A translated face shows beside the other face's printing in the same language.
        SimModel::IdInfo other;
        // The other face is found through otherFaceId. For a translated face, the other face's
        // printing in the same language replaces it, and it stays English when none exists.
        SimModel::Get().FindId(c.otherFaceId, other);
        Face otherFace{other.set, other.card, nullptr, c.otherFaceId};
        if (info.translation)
            for (const SimTranslation& t : other.card->translations)
                if (t.language == info.translation->language)
                {
                    otherFace = Face{other.set, other.card, &t, t.id};
                    break;
                }
        out += c.kind == CardKind::TwoFacedFront ? TwoFaced(face, otherFace, title)
                                                 : TwoFaced(otherFace, face, title);
    }
    else
        out += OneFaced(face, title);
    return out + Tail();
}

std::string NoResultsPage(const std::string& query)
{
    // The query is escaped before it is shown.
    return Head("Card Search - Tessaril") + "<div class=\"noResults\">Your search " + Attr(query) +
           " returned zero results.</div>\r\n" + Tail();
}

// The result is exactly size bytes. Whole filler lines are added while they and the 9-byte
// "</page>\r\n" still fit, then spaces, then the closing tag. When size is too small for the
// header and closing tag, resize cuts into them.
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
