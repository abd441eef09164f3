#include "util/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Throws of the queries are a pointer to a constant text.
template <typename F> std::string ThrownText(F f)
{
    try
    {
        f();
    }
    catch (const char* text)
    {
        return text;
    }
    return "(nothing thrown)";
}

std::string Nested(int depth)
{
    std::string s = "<?xml?>";
    s.reserve(size_t(depth) * 7 + 8);
    for (int i = 0; i < depth; ++i)
        s += "<d>";
    for (int i = 0; i < depth; ++i)
        s += "</d>";
    return s;
}
} // namespace

TEST(XmlParse, ResultCodes)
{
    struct Case
    {
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"<root/>", 202},
        {" <?xml version=\"1.0\"?><root/>", 202},
        {"<?xml version=\"1.0\"", 202},
        {"", 202},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><root/>", 0},
        {"\xEF\xBB\xBF<root/>", 202},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 0},
        {"<?xml?><!-- c --><?pi x?><!DOCTYPE a [<!ENTITY e \"v\">]><a>t</a>junk <<<", 0},
        {"<?xml?><!><a/>", 0},
        {"<?xml?><![IGNORE[ x ]]><a/>", 0},
        {"<?xml?>junk<a/>", 203},
        {"<?xml?><![CDATA[x]]><a/>", 203},
        {"<?xml?><a><b></a>", 203},
        {"<?xml?><a>", 203},
        {"<?xml?><a><!-- x", 203},
        {"<?xml?><a", 203},
        {"<?xml?><a x=\"1\"", 203},
        {"<?xml?><a x=", 203},
        {"<?xml?>", 203},
        {"<?xml?><!-- x", 203},
        {"<?xml?><?pi", 203},
        {"<?xml?><!DOCTYPE a [", 203},
        {"<?xml?><!DOCTYPE a", 203},
        {"<?xml?><a/ x>", 203},
        {"<?xml?><a></A>", 203},
        {"<?xml?><a></a x>", 203},
        {"<?xml?><a>text", 203},
        {"<?xml?><a><![CDATA[x</a>", 203},
        {"<?xml?><a><![X[ y </a>", 203},
        {"<?xml?><a><?pi?>text</a>", 203},
        {"<?xml?><a><?pi?><![CDATA[x]]></a>", 203},
        {"<?xml?><a></a  >", 0},
        {"<?xml?><a><br/><br /><br / ></a>", 0},
        {"<?xml?><a><?pi?> <!--c--> <b/></a>", 0},
        {"<?xml?><a><", 203},
        {"<?xml?><a></", 203},
    };
    for (const Case& c : cases)
    {
        CXmlDocument doc;
        EXPECT_EQ(doc.Parse(c.text), c.result) << c.text;
    }
}

TEST(XmlParse, EmptyRootElement)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml version=\"1.0\"?><a/>"), 0);
    EXPECT_EQ(doc.m_name, "a");
    EXPECT_TRUE(doc.m_text.empty());
    EXPECT_TRUE(doc.m_attributes.m_values.empty());
    EXPECT_EQ(doc.GetChildCount(), 0);
    EXPECT_TRUE(doc.m_content.empty());
}

TEST(XmlParse, DeclarationsCommentsAndTrailingJunk)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><!-- c --><?pi x?><!DOCTYPE a [<!ENTITY e \"v\">]><a>t</a>junk"), 0);
    EXPECT_EQ(doc.m_name, "a");
    EXPECT_EQ(doc.m_text, "t");
}

TEST(XmlParse, ContentInDocumentOrder)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><a>x<!--c-->y<![CDATA[<z>&amp;]]><b/>\n</a>"), 0);
    EXPECT_EQ(doc.m_text, "xy<z>&amp;\n");
    const CXmlContentList content = {{3, 0}, {3, 1}, {4, 0}, {1, 0}, {3, 2}};
    EXPECT_EQ(doc.m_content, content);
    const char* names[] = {"#text", "#text", "#cdata-section", "b", "#text"};
    const char* texts[] = {"x", "y", "<z>&amp;", "", "\n"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(doc.GetChildNode(i)->m_name, names[i]);
        EXPECT_EQ(doc.GetChildNode(i)->m_text, texts[i]);
    }
    EXPECT_EQ(ThrownText([&] { doc.GetChildNode(5); }), "invalid index");
    EXPECT_EQ(ThrownText([&] { doc.GetChildNode(-1); }), "invalid index");
}

TEST(XmlParse, WhitespaceRunsAreKept)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><a>\n  <b/>\n</a>"), 0);
    EXPECT_EQ(doc.m_text, "\n  \n");
    const CXmlContentList content = {{3, 0}, {1, 0}, {3, 1}};
    EXPECT_EQ(doc.m_content, content);
}

TEST(XmlParse, EntitiesDecodedOnce)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><a v=\"&quot;&apos;&lt;&gt;&amp;amp;&AMP;\">a &amp;lt; b &#233; &nbsp;&</a>"),
              0);
    EXPECT_EQ(doc.m_text, "a &lt; b &#233; &nbsp;&");
    EXPECT_STREQ(doc.GetAttribute("v"), "\"'<>&amp;&AMP;");
}

TEST(XmlParse, Attributes)
{
    struct Case
    {
        const char* text;
        const char* name;              // element name
        CXmlVector<CXmlString> values; // m_values
        size_t names;                  // entries of the name map
        const char* firstName;         // looked up by name, if any
        const char* firstValue;
        const char* elementText;
    };
    const Case cases[] = {
        {"<?xml?><a x=\"1\" x='2'/>", "a", {"1", "2"}, 1, "x", "1", ""},
        {"<?xml?><a b=\"1\" c d=\"2\"/>", "a", {"1"}, 1, "b", "1", ""},
        {"<?xml?><img src=x.gif/>", "img", {}, 0, nullptr, nullptr, ""},
        {"<?xml?><a href=\"x>y</a>", "a", {}, 0, nullptr, nullptr, "y"},
        {"<?xml?><td nowrap>z</td>", "td", {}, 0, nullptr, nullptr, "z"},
        {"<?xml?><a x='say \"hi\" <b>\n'y=\"2\"/>", "a", {"say \"hi\" <b>\n", "2"}, 2, "y", "2", ""},
        {"<?xml?><a x = \"1\"\t/>", "a", {"1"}, 1, "x", "1", ""},
        {"<?xml?><a e=\"\"/>", "a", {""}, 1, "e", "", ""},
        {"<?xml?><a b=\"1\" c=\"2/>", "a", {"1"}, 1, "b", "1", ""},
        {"<?xml?><p:a x:y=\"1\"></p:a>", "p:a", {"1"}, 1, "x:y", "1", ""},
    };
    for (const Case& c : cases)
    {
        CXmlDocument doc;
        ASSERT_EQ(doc.Parse(c.text), 0) << c.text;
        EXPECT_EQ(doc.m_name, c.name) << c.text;
        EXPECT_EQ(doc.m_attributes.m_values, c.values) << c.text;
        EXPECT_EQ(doc.m_attributes.m_nameToIndex.size(), c.names) << c.text;
        if (c.firstName)
        {
            EXPECT_TRUE(doc.HasAttribute(c.firstName));
            EXPECT_STREQ(doc.GetAttribute(c.firstName), c.firstValue) << c.text;
            EXPECT_EQ(doc.m_attributes[c.firstName], c.firstValue) << c.text;
        }
        EXPECT_EQ(doc.m_text, c.elementText) << c.text;
    }
}

TEST(XmlParse, UnreadableAttributeAtEndOfText)
{
    CXmlDocument doc;
    EXPECT_EQ(doc.Parse("<?xml?><a b=\"1\" c"), 203);
}

TEST(XmlParse, PartialTreeAfterError)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><r k=\"v\"><b>1</b><c><d/><e></c></r>"), 203);
    EXPECT_EQ(doc.m_name, "r");
    EXPECT_STREQ(doc.GetAttribute("k"), "v");
    ASSERT_EQ(doc.GetChildCount(), 1); // b only; the partly read c is gone
    EXPECT_EQ(doc.GetChild(0)->m_text, "1");
    EXPECT_EQ(doc.GetChild("b"), doc.GetChild(0));
    EXPECT_FALSE(doc.HasChild("c")); // nor does its name lead anywhere
}

TEST(XmlParse, NestingLimit)
{
    for (auto [depth, result] : {std::pair{XML_MAX_DEPTH, 0}, {XML_MAX_DEPTH + 1, 203}, {100000, 203}})
    {
        CXmlDocument doc;
        EXPECT_EQ(doc.Parse(Nested(depth).c_str()), result) << depth;
    }
    // An unclosed deep document fails on depth before it fails on the missing end tags.
    std::string open = "<?xml?>";
    for (int i = 0; i < 100000; ++i)
        open += "<d>";
    CXmlDocument doc;
    EXPECT_EQ(doc.Parse(open.c_str()), 203);
    EXPECT_EQ(doc.GetChildCount(), 0);
}

TEST(XmlParse, DeepTreeCopiesSearchesAndDestroysWithoutRecursion)
{
    // Built by hand: far deeper than the reader accepts, to show that no walk recurses.
    auto root = std::make_unique<CXmlNode>();
    root->m_name = "d";
    CXmlNode* n = root.get();
    for (int i = 0; i < 200000; ++i)
    {
        CXmlNode* c = new CXmlNode;
        c->m_name = "d";
        n->m_children.Add(c, c->m_name);
        n->m_content.emplace_back(XML_CONTENT_ELEMENT, 0);
        n = c;
    }
    n->m_attributes.Add("x", "id");
    CXmlNode copy(*root);
    EXPECT_EQ(FindXmlElement(&copy, "d", "id", "x")->m_attributes.m_values[0], "x");
    *root = *root->GetChild(0); // from its own subtree
    EXPECT_NE(FindXmlElement(root.get(), "d", "id", "x"), nullptr);
}

// One long element name, attribute name or text run of every size around the sizes of the reader's
// storage: 16 KiB, above which a piece gets a chunk of its own (a string's piece is its text and 5 bytes,
// so 16 KiB - 4 is the first such text), 64 KiB segments, chunks growing from 64 KiB to 1 MiB (that one give
// or take a few bytes more), and on to 4 MiB; first in the document or after enough small elements to have
// used up the first pieces.
TEST(XmlParse, LongNamesAndTextsAroundStorageSizes)
{
    std::vector<size_t> sizes;
    for (int d : {-21, -5, -4, 0, 1})
        sizes.push_back(size_t((16L << 10) + d));
    for (size_t b = size_t(64) << 10; b <= size_t(4) << 20; b *= 2)
        for (int d : {-21, -4, 0, 1})
            sizes.push_back(size_t(long(b) + d));
    for (int d : {-3, -2, 2, 3})
        sizes.push_back(size_t((1L << 20) + d));
    std::string filler;
    for (int i = 0; i < 4000; ++i)
        filler += "<e>" + std::to_string(i) + "</e>";

    enum Kind
    {
        kName,
        kAttributeName,
        kText
    };
    for (size_t size : sizes)
    {
        const std::string piece(size, 'a');
        for (Kind kind : {kName, kAttributeName, kText})
            for (bool after : {false, true})
            {
                std::string text = "<?xml?><r>";
                if (after)
                    text += filler;
                if (kind == kName)
                    text += "<" + piece + " x=\"1\">t</" + piece + ">";
                else if (kind == kAttributeName)
                    text += "<b " + piece + "=\"v\">t</b>";
                else
                    text += "<b>" + piece + "</b>";
                text += "<z/></r>";
                const std::string what = std::to_string(size) + " kind " + std::to_string(kind) +
                                         (after ? " after filler" : " first");
                CXmlDocument doc;
                ASSERT_EQ(doc.Parse(text.c_str()), 0) << what;
                ASSERT_EQ(doc.GetChildCount(), (after ? 4000 : 0) + 2) << what;
                const CXmlNode* b = doc.GetChild(doc.GetChildCount() - 2);
                EXPECT_EQ(doc.GetChild(doc.GetChildCount() - 1)->m_name, "z") << what;
                if (kind == kName)
                {
                    EXPECT_EQ(b->m_name, piece) << what;
                    EXPECT_STREQ(b->GetAttribute("x"), "1") << what;
                    EXPECT_TRUE(doc.HasChild(piece.c_str())) << what;
                }
                else if (kind == kAttributeName)
                {
                    EXPECT_STREQ(b->GetAttribute(piece.c_str()), "v") << what;
                    EXPECT_EQ(b->m_text, "t") << what;
                }
                else
                {
                    EXPECT_EQ(b->m_text, piece) << what;
                    EXPECT_EQ(b->GetChildNode(0)->m_text, piece) << what;
                }
            }
    }
}

TEST(XmlQueries, ChildrenByIndexAndName)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><a><tr i=\"1\"/><td/><tr i=\"2\"/></a>"), 0);
    EXPECT_EQ(doc.GetChildCount(), 3);
    EXPECT_STREQ(doc.GetChild("tr")->GetAttribute("i"), "1");
    EXPECT_STREQ(doc.GetChild(2)->GetAttribute("i"), "2");
    EXPECT_TRUE(doc.HasChild("td"));
    EXPECT_FALSE(doc.HasChild("TR"));
    const CXmlDocument& c = doc;
    EXPECT_EQ(c.GetChild("td"), doc.GetChild(1));
    EXPECT_EQ(ThrownText([&] { doc.GetChild(3); }), "invalid index");
    EXPECT_EQ(ThrownText([&] { doc.GetChild(-1); }), "invalid index");
    EXPECT_EQ(ThrownText([&] { doc.GetChild("th"); }), "invalid key");
    EXPECT_EQ(ThrownText([&] { c.GetChild("th"); }), "invalid key");
    EXPECT_EQ(ThrownText([&] { doc.m_attributes["x"]; }), "invalid key");

    const CXmlNode* leaf = doc.GetChild(1);
    EXPECT_EQ(leaf->GetChildCount(), 0);
    EXPECT_EQ(ThrownText([&] { leaf->GetChild(0); }), "invalid index");
    EXPECT_FALSE(leaf->HasChild("tr"));
    EXPECT_FALSE(leaf->HasAttribute("i"));
    EXPECT_STREQ(leaf->GetAttribute("i"), "");
}

TEST(XmlQueries, ManyDistinctNames)
{
    std::string text = "<?xml?><a";
    for (int i = 0; i < 50; ++i)
        text += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += " n7=\"dup\">";
    for (int i = 0; i < 50; ++i)
        text += "<c" + std::to_string(i % 30) + " i=\"" + std::to_string(i) + "\"/>";
    text += "</a>";
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), 0);
    EXPECT_EQ(doc.m_attributes.m_values.size(), 51u);
    EXPECT_EQ(doc.m_attributes.m_nameToIndex.size(), 50u);
    EXPECT_STREQ(doc.GetAttribute("n7"), "7");
    EXPECT_STREQ(doc.GetAttribute("n49"), "49");
    EXPECT_EQ(doc.m_children.m_nameToIndex.size(), 30u);
    EXPECT_STREQ(doc.GetChild("c5")->GetAttribute("i"), "5"); // first of two c5
    EXPECT_FALSE(doc.HasChild("c30"));
    CXmlNode copy(doc);
    EXPECT_STREQ(copy.GetChild("c29")->GetAttribute("i"), "29");
    EXPECT_STREQ(copy.GetAttribute("n40"), "40");
}

// Thousands of names: the index grows many times; every name still leads to its first occurrence, a
// single-quoted value that never closes drops the rest of its tag only.
TEST(XmlQueries, ThousandsOfNamesKeepTheFirstOfEach)
{
    std::string text = "<?xml?><a";
    for (int i = 0; i < 5000; ++i)
        text += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    for (int i = 0; i < 5000; i += 7)
        text += " n" + std::to_string(i) + "=\"again\"";
    text += ">";
    for (int i = 0; i < 3000; ++i)
        text += "<c" + std::to_string(i % 2000) + " i=\"" + std::to_string(i) + "\"/>";
    text += "<q x='open/></a>";
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), 0);
    EXPECT_EQ(doc.m_attributes.m_nameToIndex.size(), 5000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_STREQ(doc.GetAttribute(("n" + std::to_string(i)).c_str()), std::to_string(i).c_str());
    EXPECT_FALSE(doc.HasAttribute("n5000"));
    EXPECT_EQ(doc.GetChildCount(), 3001);
    EXPECT_EQ(doc.m_children.m_nameToIndex.size(), 2001u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_STREQ(doc.GetChild(("c" + std::to_string(i)).c_str())->GetAttribute("i"),
                     std::to_string(i).c_str());
    EXPECT_FALSE(doc.GetChild("q")->HasAttribute("x"));
    EXPECT_FALSE(doc.HasChild("c2000"));
}

TEST(XmlQueries, FindXmlElement)
{
    CXmlDocument doc;
    ASSERT_EQ(
        doc.Parse("<?xml?><div class=\"x\"><p><table class=\"cardDetails cardComponent\" id=\"1\"/>"
                  "<table class=\"CardDetails\" id=\"2\"/><table class=\"cardDetails\" id=\"3\"/></p>"
                  "<table class=\"cardDetails\" id=\"4\"/><td class=\"cardDetails\" class=\"y\"/></div>"),
        0);
    EXPECT_EQ(FindXmlElement(&doc, "div", "class", "x"), &doc);
    // Pre-order: the deeper match that starts first wins over the shallower later one.
    const CXmlNode* t = FindXmlElement(&doc, "table", "class", "cardDetails");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetAttribute("id"), "3");
    EXPECT_EQ(FindXmlElement(&doc, "td", "class", "y"), nullptr); // only the first class counts
    EXPECT_EQ(FindXmlElement(&doc, "table", "id", "5"), nullptr);
    EXPECT_EQ(FindXmlElement(static_cast<CXmlNode*>(nullptr), "a", "b", "c"), nullptr);
    const CXmlNode* leaf = doc.GetChild(1);
    EXPECT_EQ(FindXmlElement(leaf, "table", "id", "4"), leaf);
    EXPECT_EQ(FindXmlElement(leaf, "table", "id", "3"), nullptr);
}

TEST(XmlCopy, DeepCopyAndAssignment)
{
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><t a=\"1\">x<tr><td>1<![CDATA[c]]></td><td>2</td></tr>y<tr/></t>"), 0);
    CXmlNode copy(doc);
    doc.GetChild(0)->GetChild(0)->m_text = "changed";
    EXPECT_EQ(copy.m_name, "t");
    EXPECT_EQ(copy.m_text, "xy");
    EXPECT_EQ(copy.m_content, doc.m_content);
    EXPECT_STREQ(copy.GetAttribute("a"), "1");
    ASSERT_EQ(copy.GetChildCount(), 2);
    const CXmlNode* td = copy.GetChild("tr")->GetChild(0);
    EXPECT_EQ(td->m_text, "1c");
    EXPECT_EQ(td->GetChildNode(1)->m_name, "#cdata-section");
    EXPECT_NE(td, doc.GetChild(0)->GetChild(0));

    CXmlNode& same = copy;
    copy = same; // unchanged
    EXPECT_EQ(copy.GetChildCount(), 2);

    // From one of its own children: equal to a copy of that child.
    CXmlNode* tr = copy.GetChild(0);
    copy = *tr;
    EXPECT_EQ(copy.m_name, "tr");
    EXPECT_TRUE(copy.m_text.empty());
    EXPECT_TRUE(copy.m_attributes.m_values.empty());
    ASSERT_EQ(copy.GetChildCount(), 2);
    EXPECT_EQ(copy.GetChild(1)->m_text, "2");
    EXPECT_EQ(copy.GetChild("td")->m_text, "1c");
    EXPECT_EQ(copy.m_content.size(), 2u);

    // From a text node of its own subtree.
    copy = *copy.GetChild(1)->GetChildNode(0);
    EXPECT_EQ(copy.m_name, "#text");
    EXPECT_EQ(copy.m_text, "2");
    EXPECT_EQ(copy.GetChildCount(), 0);
}

TEST(XmlStorage, DocumentsOutliveAndCrossTheirThreads)
{
    // Made on one thread, read and destroyed on another, after the first has ended.
    std::unique_ptr<CXmlDocument> made;
    std::thread(
        [&made]
        {
            made = std::make_unique<CXmlDocument>();
            ASSERT_EQ(made->Parse("<?xml?><a><b x=\"1\">t</b><b/></a>"), 0);
        })
        .join();
    ASSERT_TRUE(made);
    CXmlDocument local;
    ASSERT_EQ(local.Parse("<?xml?><r><c>u</c></r>"), 0);
    EXPECT_STREQ(made->GetChild("b")->GetAttribute("x"), "1");
    made.reset(); // storage of the ended thread is not reused, never freed twice
    EXPECT_EQ(local.GetChild(0)->m_text, "u");

    // Several threads reading at once, each restarting its storage as its documents go.
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &ok]
            {
                for (int i = 0; i < 50; ++i)
                {
                    std::string text = "<?xml?><t>";
                    for (int r = 0; r < 200; ++r)
                        text += "<tr><td>" + std::to_string(t * 1000 + r) + "</td></tr>";
                    text += "</t>";
                    CXmlDocument doc;
                    CXmlNode keep;
                    if (doc.Parse(text.c_str()) == 0 && doc.GetChildCount() == 200)
                    {
                        keep = *doc.GetChild(199);
                        ok[size_t(t)] += keep.GetChild(0)->m_text == std::to_string(t * 1000 + 199);
                    }
                }
            });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(ok, std::vector<int>(4, 50));
}

TEST(XmlStorage, CompactListGrowsCopiesAndCompares)
{
    // Growing while the new element is a copy of one already in the list (it moves during growth).
    CXmlVector<std::string> list;
    list.push_back(std::string(40, 'x')); // long enough to live on the heap
    for (int i = 0; i < 40; ++i)
        list.push_back(list[0]);
    ASSERT_EQ(list.size(), 41u);
    for (const std::string& s : list)
        EXPECT_EQ(s, std::string(40, 'x'));

    CXmlVector<std::string> copy = list;
    EXPECT_TRUE(copy == list);
    copy.back() = "y";
    EXPECT_FALSE(copy == list);
    const CXmlVector<std::string>& self = copy;
    copy = self; // self-assignment keeps it
    EXPECT_EQ(copy.back(), "y");
    copy = CXmlVector<std::string>{"a", "b"};
    EXPECT_EQ(copy, (CXmlVector<std::string>{"a", "b"}));
    copy.assign(list.begin(), list.begin() + 3);
    EXPECT_EQ(copy.size(), 3u);
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy == CXmlVector<std::string>{});
}

// A read tree changed in place: new names, texts, attributes and children go with the tree (the leak check
// of the sanitizer build sees any that do not), and what was there before stays readable elsewhere.
TEST(XmlStorage, ChangesInsideAReadTreeGoWithIt)
{
    auto doc = std::make_unique<CXmlDocument>();
    ASSERT_EQ(doc->Parse("<?xml?><t><a x=\"1\">one</a><b>two<c/></b></t>"), 0);
    CXmlNode* a = doc->GetChild(0);
    a->m_text = std::string(100, 'y');
    a->m_name = "renamed";
    a->m_attributes.m_values[0] = "2";
    a->m_attributes.Add(std::string(64, 'v'), "z");
    CXmlNode* made = new CXmlNode;
    made->m_name = "hand";
    made->m_text = std::string(50, 'h');
    a->m_children.Add(made, made->m_name);
    CXmlString moved(std::string(40, 'm'));
    a->m_attributes.m_values.push_back(std::move(moved));
    EXPECT_EQ(a->m_text, std::string(100, 'y'));
    EXPECT_STREQ(a->GetAttribute("x"), "2");
    EXPECT_EQ(a->GetAttribute("z"), std::string(64, 'v'));
    EXPECT_EQ(a->GetChild("hand")->m_text, std::string(50, 'h'));
    EXPECT_EQ(a->m_attributes.m_values.back(), std::string(40, 'm'));

    *a = *doc->GetChild(1); // a node of the tree from another one
    EXPECT_EQ(a->m_name, "b");
    EXPECT_EQ(a->m_text, "two");
    EXPECT_TRUE(a->HasChild("c"));

    // Empty strings and lists of a tree, a name of a text node, lists and indexes given whole.
    CXmlNode* c = a->GetChild(0);
    c->m_attributes.Add("w", std::string(70, 'k'));
    c->m_text.clear();
    c->m_text = std::string(33, 'z');
    CXmlNode* leaf = a->GetChildNode(0);
    leaf->m_name = std::string(30, 'n');
    c->m_attributes.m_values = CXmlVector<CXmlString>{std::string(40, 'q')};
    c->m_children.m_nameToIndex = CXmlNameIndex();
    c->m_children.m_nameToIndex.insert(std::string(50, 'i'), 0);
    EXPECT_STREQ(c->GetAttribute(std::string(70, 'k').c_str()), std::string(40, 'q').c_str());
    EXPECT_EQ(c->m_text, std::string(33, 'z'));
    EXPECT_EQ(leaf->m_name, std::string(30, 'n'));
    EXPECT_EQ(c->m_children.m_nameToIndex.IndexOf(std::string(50, 'i')), 0);

    CXmlNode kept(*a); // a copy of its own outlives the document
    doc.reset();
    EXPECT_EQ(kept.m_text, "two");
    kept.m_text = "three";
    EXPECT_EQ(kept.m_text, "three");
    EXPECT_EQ(kept.GetChild(0)->m_name, "c");
}

// The poisoning is only there to see where the address sanitizer runs.
#if defined(__SANITIZE_ADDRESS__)
#define XML_TEST_POISON_SEEN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XML_TEST_POISON_SEEN 1
#endif
#endif
#ifdef XML_TEST_POISON_SEEN
// Memory of a tree that is not in use is poisoned: storage a list gave up as it grew, a freed document's
// memory kept for reuse, and the rest of a segment past the last piece handed out.
TEST(XmlStorageDeathTest, UnusedArenaMemoryIsPoisoned)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CXmlDocument doc;
    ASSERT_EQ(doc.Parse("<?xml?><a x=\"1\"/>"), 0);
    const CXmlString* first = &doc.m_attributes.m_values[0];
    EXPECT_EQ(first->view(), "1");
    doc.m_attributes.Add("2", "y"); // grows: the first value moves
    EXPECT_DEATH(std::printf("%zu\n", first->size()), "use-after-poison");

    // A document's memory kept for the next one.
    auto gone = std::make_unique<CXmlDocument>();
    ASSERT_EQ(gone->Parse("<?xml?><b>text</b>"), 0);
    const char* bytes = gone->m_text.c_str();
    gone.reset();
    EXPECT_DEATH(std::printf("%c\n", bytes[0]), "use-after-poison");

    CXmlArena arena;
    char* p = static_cast<char*>(arena.Allocate(24));
    p[23] = 'x';
    EXPECT_DEATH(static_cast<volatile char*>(p)[24] = 'x', "use-after-poison");
}
#endif
