/*
 * Tests the card-text helpers against fixed expectations and against a plain reference.
 * NormalizeCardText is checked three ways, each time against reference::NormalizeCardText, which
 * applies each replacement row as one whole pass: hand-picked edge cases, 30000 random strings
 * built from table fragments, and every text the simulator's spoiler pages and data hold.
 * GetUrlParam is checked for key lookup. GetNodeText is checked for how it turns symbol images,
 * nested divs, CDATA and comments into text, and one case passes its output on to the normaliser.
 */
#include "download/CardText.h"

#include "download/DownloadJob.h"
#include "util/XmlDocument.h"

#include "NormalizeReference.h"
#include "SimModel.h"
#include "SpoilerCellTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

// One input and the exact text both normalisers must return; expected is UTF-16 so cases can hold
// characters such as ½ and ∞ directly.
struct NormalizeCase
{
    const char* input; // UTF-8, as a page cell holds it
    const char16_t* expected;
};

TEST(NormalizeCardText, EdgeCases)
{
    // Covered here: empty and all-whitespace input trimmed to nothing, CRLF turned into LF, runs
    // of three or four spaces cut to two, "o"-spellings of symbols rewritten into braces, hybrid
    // and Phyrexian mana, stray or missing braces, the em dash, one more round of entity decoding,
    // and an invalid byte turned into U+FFFD.
    const NormalizeCase cases[] = {
        {"", u""},
        {" \t\r\n\v\f ", u""},
        {"\r\nA\r\nB\r\n", u"A\nB"},
        {"a   b", u"a  b"},
        {"a    b", u"a  b"},
        {"o20", u"{20}"},
        {"o10", u"{10}"},
        {"o1o0", u"{1}{0}"},
        {"ooX", u"{X}:"},
        {"ocT", u"{T}"},
        {"SnoWy", u"Sn{W}y"},
        {"ooWoU", u"{W}:{U}"},
        {"{(w/u)", u"{(W/U)}"},
        {"(w/u)", u"{(W/U)}"},
        {"{W/U}", u"{(W/U)}"},
        {"{(W/U)}", u"{(W/U)}"},
        {"{(w/u)}", u"{(W/U)}"},
        {"(2/g)}", u"{(2/G)}}"},
        {"(w/u)(b/g)", u"{(W/U)}{(B/G)}"},
        {"{GP}{2/W}", u"{(G/P)}{(2/W)}"},
        {"{o{1/2}}", u"{\u00BD}"},
        {"{{3}o{1/2}}", u"{3}{\u00BD}"},
        {"{o{1/2*R}}", u"{HalfR}"},
        {"{1/2}", u"\u00BD"},
        {"{^2}", u"\u00B2"},
        {"{Infinity}", u"{\u221E}"},
        {"{2R}", u"{2}{R}"},
        {"{1W}{WW}", u"{1}{W}{W}{W}"},
        {"{S}i}", u"{S}"},
        {"{1}5}", u"{15}"},
        {"{2}0}", u"{20}"},
        {"Kicker\xE2\x80\x94{1}", u"Kicker-{1}"},
        {"{T}: - Draw", u"{T}: Draw"},
        {"Spend only with p in its mana cost.", u"Spend only with {P} in its mana cost."},
        // The page reader decoded the entities once; an entity the site escaped twice ends as its character.
        {"a &lt; b &amp;gt; c", u"a < b &gt; c"},
        {"&quot;x&quot; &apos;y&apos;", u"\"x\" 'y'"},
        {"  &amp;  ", u"&"},
        {"\xC3\xA9t\xFF", u"\u00E9t\uFFFD"},
    };
    // Each case is checked against both implementations, so a wrong expectation also shows up
    // against the reference.
    for (const NormalizeCase& c : cases)
    {
        // The loop otherwise gives no hint which case failed; the trace prints the raw input.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(NormalizeCardText(c.input), QString::fromUtf16(c.expected));
        EXPECT_EQ(reference::NormalizeCardText(c.input), QString::fromUtf16(c.expected));
    }
}

// Fragments that make rows match, half match, and interact with each other: every "from" and "to" text of
// the table, their pieces, and characters around them.
std::vector<std::string> Fragments()
{
    // For each table row, the from and to texts whole, plus both halves of any text longer than
    // two characters. For example, a five-character text gives left(2) and mid(2) of three
    // characters, so half matches and matches that only form when pieces join are tried.
    std::vector<std::string> out;
    for (const ReplacementRow& row : kNormalizeRows)
    {
        for (const char16_t* s : {row.from, row.to})
        {
            const QString text = QString::fromUtf16(s);
            out.push_back(StringToUtf8(text));
            if (text.size() > 2)
            {
                out.push_back(StringToUtf8(text.left(text.size() / 2)));
                out.push_back(StringToUtf8(text.mid(text.size() / 2)));
            }
        }
    }
    // Short pieces that border the table's patterns: whitespace, braces, entity parts with and
    // without "&", a whole and a cut-off multi-byte sequence, and an invalid byte.
    for (const char* s :
         {"o",        "oo",   "oc",       "{",    "}",    "(",   ")",     "/",    ":",      "-",
          " ",        "  ",   "\r",       "\n",   "\t",   "a",   "W",     "w",    "p",      "P",
          "1",        "2",    "0",        "&",    "amp;", "lt;", "&amp;", "&lt;", "&quot;", "\xE2\x80\x94",
          "\xC2\xBD", "\xFF", "\xE2\x80", "Add ", "mana"})
        out.push_back(s);
    return out;
}

TEST(NormalizeCardText, MatchesReferenceOnRandomText)
{
    const std::vector<std::string> fragments = Fragments();
    // A fixed seed draws the same strings on every run, so a failure can be reproduced.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
    // Zero fragments gives the empty string; the most is 24.
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 30000; ++i)
    {
        std::string text;
        for (int n = length(rng); n > 0; --n)
            text += fragments[pick(rng)];
        const QString expected = reference::NormalizeCardText(text.c_str());
        const QString actual = NormalizeCardText(text.c_str());
        // FAIL stops at the first mismatch and prints the input with both outputs, instead of one
        // message per failing string.
        if (actual != expected)
            FAIL() << "input: " << text << "\nexpected: " << expected.toStdString()
                   << "\nactual: " << actual.toStdString();
    }
}

// Every text the simulator serves in its text spoilers, read from the pages as the set download reads them,
// and every text its data holds for them.
TEST(NormalizeCardText, MatchesReferenceOnEverySimulatorText)
{
    // The server is stopped as soon as the pages are read, because the rest of the test only needs
    // the collected texts.
    tsim::Server server;
    ASSERT_TRUE(server.Start());
    SpoilerCellTexts cells = CollectSpoilerCellTexts(server);
    server.Stop();
    EXPECT_EQ(cells.pagesFailed, 0);
    // Every set in the set list must have served a readable page, so no set's texts drop out
    // unnoticed.
    EXPECT_EQ(cells.pagesRead, ReadSetListFile().names.size());

    // The set removes texts that appear both on the pages and in the model, so each distinct text
    // is normalised once.
    std::unordered_set<std::string> texts(cells.texts.begin(), cells.texts.end());
    for (const std::string& text : tsim::SimModel::Get().AllSpoilerTexts())
        texts.insert(text);
    // The lower bound catches a collection that quietly returns too few texts to prove anything.
    ASSERT_GT(texts.size(), 1000u);
    size_t changed = 0;
    for (const std::string& text : texts)
    {
        const QString expected = reference::NormalizeCardText(text.c_str());
        ASSERT_EQ(NormalizeCardText(text.c_str()), expected) << text;
        // Counts only texts that the table changes beyond plain UTF-8 decoding.
        changed += expected != Utf8ToString(text);
    }
    // The data exercises the table, not only clean text.
    EXPECT_GT(changed, 100u);
}

struct UrlCase
{
    const char* url;
    const char* name;
    const char16_t* expected;
};

TEST(GetUrlParam, FindsTheFirstKey)
{
    // The lookup is a plain text search. "id" matches the end of "multiverseid". The value stops
    // at "&" and is not percent-decoded, but it is UTF-8 decoded. A missing key, a key without "="
    // and an empty url all give "".
    const UrlCase cases[] = {
        {"../Card/Details.aspx?multiverseid=123&x=1", "multiverseid", u"123"},
        {"../Card/Details.aspx?multiverseid=123&x=1", "x", u"1"},
        {"../Card/Details.aspx?multiverseid=123&x=1", "set", u""},
        // The key can match the end of a longer parameter name.
        {"../Card/Details.aspx?multiverseid=123&x=1", "id", u"123"},
        {"Image.ashx?name=a%20b+c&type=symbol", "name", u"a%20b+c"},
        {"Image.ashx?type=symbol&name=", "name", u""},
        {"?name=caf\xC3\xA9", "name", u"caf\u00E9"},
        // A name that no "=" follows is passed over.
        {"?sets&setx=1&set=HI&set=TM", "set", u"HI"},
        {"?a=1&set", "set", u""},
        {"", "name", u""},
    };
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " / " + c.name);
        EXPECT_EQ(GetUrlParam(c.url, c.name), QString::fromUtf16(c.expected));
    }
}

// The symbol list as built in: every image names itself but for snow, tap and untap.
CDownloadJob BuiltInSymbolJob()
{
    // Most images are named by their own symbol text. The three appended below are not, so the
    // mapping from image name to symbol is tested both ways.
    CDownloadJob job;
    for (const char* name :
         {"W",  "U",  "B",  "R",  "G",  "WU", "UB", "BR", "RG", "GW", "WB", "UR", "BG", "RW", "GU",
          "2W", "2U", "2B", "2R", "2G", "WP", "UP", "BP", "RP", "GP", "P",  "0",  "1",  "2",  "3",
          "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "X"})
    {
        job.m_symbols << QString::fromLatin1(name);
        job.m_symbolNames << QString::fromLatin1(name);
    }
    // m_symbols and m_symbolNames are kept in step: the expectations below have "tap" give {T}, so
    // the three names must go to both lists in the same order.
    job.m_symbols << "snow"
                  << "tap"
                  << "untap";
    job.m_symbolNames << "S"
                      << "T"
                      << "Q";
    return job;
}

std::string Symbol(const char* name)
{
    // The ampersands are escaped the way the site writes them. The name parameter is what picks
    // the symbol.
    return std::string("<img src=\"/Handlers/Image.ashx?size=small&amp;name=") + name +
           "&amp;type=symbol\" alt=\"x\"/>";
}

struct NodeTextCase
{
    std::string xml; // the element whose text is taken
    const char* expected;
};

TEST(GetNodeText, SymbolsDivsAndContentInOrder)
{
    // Each div ends its text with CRLF, and an outer div adds one more. An unknown image name (Z)
    // and GP keep their spelling, while pair names take the (a/b) form. An image without a usable
    // name gives "{}". CDATA is kept and comments are dropped. Entities are decoded once only.
    const NodeTextCase cases[] = {
        {"<div>Add " + Symbol("G") + ".</div>", "Add {G}.\r\n"},
        {"<span>" + Symbol("tap") + Symbol("snow") + Symbol("12") + Symbol("Z") + "</span>", "{T}{S}{12}{Z}"},
        {"<span>" + Symbol("WU") + Symbol("2R") + Symbol("GP") + "</span>", "{(W/U)}{(2/R)}{GP}"},
        {"<span><img alt=\"none\"/><img src=\"/x.gif\"/></span>", "{}{}"},
        {"<div><div>a</div><div>b</div></div>", "a\r\nb\r\n\r\n"},
        {"<p>x<![CDATA[<y>]]><i>z<!-- c --></i>w</p>", "x<y>zw"},
        {"<DIV>a &amp;lt; b</DIV>", "a &lt; b"},
    };
    const CDownloadJob job = BuiltInSymbolJob();
    for (const NodeTextCase& c : cases)
    {
        SCOPED_TRACE(c.xml);
        CXmlDocument doc;
        ASSERT_EQ(doc.Parse(("<?xml version=\"1.0\"?>" + c.xml).c_str()), 0);
        EXPECT_EQ(GetNodeText(&job, &doc), c.expected);
    }
}

TEST(GetNodeText, FeedsTheNormaliser)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse(("<?xml version=\"1.0\"?><td>\r\n <div>" + Symbol("2R") + ": 5 &amp;lt; " +
                         Symbol("tap") + "</div><div>{2R}\xE2\x80\x94" + Symbol("untap") + "</div></td>")
                            .c_str()),
              0);
    const CDownloadJob job = BuiltInSymbolJob();
    // The two stages chain: the typed "{2R}" splits, the doubly escaped "&lt;" decodes, the
    // leading whitespace and final CRLF go, and the em dash becomes "-".
    EXPECT_EQ(NormalizeCardText(GetNodeText(&job, &doc)), QString("{(2/R)}: 5 < {T}\n{2}{R}-{Q}"));
}

} // namespace
