// The italics repair on a table of known faults. It walks the page once: it must give exactly what the
// plain walk below gives (search from every tag, delete in place), on random pages built from the pieces
// the repair looks at and on pages built to hurt it, and it must finish a page of repeated open tags at
// once.
#include "download/ItalicsRepair.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace
{
const std::string kBreak = "</div><div class=\"cardtextbox\">";

// The next "<i>" or "</i>" at or after p, in one pass over the text; npos when there is none.
size_t NextItalicTag(const std::string& text, size_t p, bool& open)
{
    const char* s = text.data();
    const size_t n = text.size();
    while (p < n)
    {
        const void* hit = std::memchr(s + p, '<', n - p);
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char*>(hit) - s);
        if (at + 2 < n && s[at + 1] == 'i' && s[at + 2] == '>')
        {
            open = true;
            return at;
        }
        if (at + 3 < n && s[at + 1] == '/' && s[at + 2] == 'i' && s[at + 3] == '>')
        {
            open = false;
            return at;
        }
        p = at + 1;
    }
    return std::string::npos;
}

// The repair as first written: a forward search from every tag and in-place deletes.
void PlainRepair(std::string& text)
{
    static const std::string kOpen = "<i>";
    static const std::string kClose = "</i>";

    size_t p = 0;
    int depth = 0;
    bool open = false;
    for (size_t t; (t = NextItalicTag(text, p, open)) != std::string::npos;)
    {
        if (open)
        {
            p = t + kOpen.size();
            // Only the first break of the span (up to the next closing tag, or the end); the site splits an
            // italic line at most once.
            const size_t c = std::min(text.find(kClose, p), text.size());
            const size_t b = std::string_view(text.data() + p, c - p).find(kBreak);
            if (b != std::string_view::npos)
                text.erase(p + b, kBreak.size());
            ++depth;
        }
        else if (depth > 0)
        {
            p = t + kClose.size();
            --depth;
        }
        else
        {
            // A stray closing tag opens an italic instead.
            text.erase(t + 1, 1);
            p = t + kOpen.size();
            ++depth;
        }
    }

    auto replaceAll = [&text](const std::string& from, const std::string& to)
    {
        std::string out;
        size_t pos = 0;
        size_t hit = text.find(from);
        if (hit == std::string::npos)
            return;
        out.reserve(text.size());
        while (hit != std::string::npos)
        {
            out.append(text, pos, hit - pos);
            out += to;
            pos = hit + from.size();
            hit = text.find(from, pos);
        }
        out.append(text, pos, std::string::npos);
        text.swap(out);
    };
    // Both patterns hold "<<": one look settles the common page without either.
    if (text.find("<<") == std::string::npos)
        return;
    replaceAll("<</i>", "&lt;</i>");
    replaceAll("<<", "\xC2\xAB");
}

std::string Repaired(std::string text, void (*repair)(std::string&))
{
    repair(text);
    return text;
}
} // namespace

TEST(RepairItalics, Cases)
{
    const std::string brk = "</div><div class=\"cardtextbox\">";
    const std::pair<std::string, std::string> cases[] = {
        {"<i>a" + brk + "b</i>", "<i>ab</i>"},
        {"<i>a" + brk + "b" + brk + "c</i>", "<i>ab" + brk + "c</i>"},
        {"x</i>y</i>", "x<i>y</i>"},
        {"<i>a<</i>", "<i>a&lt;</i>"},
        {"a<<b", "a\xC2\xAB"
                 "b"},
        {"a<<<b", "a\xC2\xAB<b"},
        // No closing tag: the first break anywhere after the tag goes.
        {"<i>a</div>" + brk + "b" + brk, "<i>a</div>b" + brk},
        // A break outside italics stays; nested spans close in turn.
        {"a" + brk + "<i>b<i>c</i>d</i>" + brk, "a" + brk + "<i>b<i>c</i>d</i>" + brk},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
    {
        std::string text = in;
        RepairItalics(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(RepairItalics, SameAsThePlainWalkOnRandomPages)
{
    // Whole tags and breaks, and the pieces that a deletion can join into new ones.
    const std::vector<std::string> pieces = {
        "<i>",
        "</i>",
        kBreak,
        kBreak,
        "x",
        "yz",
        "<",
        "/",
        "i",
        ">",
        "</",
        "i>",
        "/i>",
        "</i",
        "<<",
        "</div>",
        "<div class=\"cardtextbox\">",
        "</div><div class=\"card",
        "textbox\">",
        "</div><div",
        " class=\"cardtextbox\">",
        "<i",
        "\xC2\xAB",
        "<</i>",
    };
    std::mt19937 random(20261214);
    for (int round = 0; round < 30000; ++round)
    {
        std::string page;
        const int count = int(random() % 40);
        for (int k = 0; k < count; ++k)
            page += pieces[random() % pieces.size()];
        ASSERT_EQ(Repaired(page, RepairItalics), Repaired(page, PlainRepair)) << page;
    }
}

TEST(RepairItalics, SameAsThePlainWalkOnHostilePages)
{
    const std::string half1 = "</div><div class=\"card", half2 = "textbox\">";
    std::vector<std::string> pages = {
        // Deleting a break joins its neighbours into a closing tag, an opening tag or another break.
        "<i>a</" + kBreak + "i>b" + kBreak + "c</i>",
        "<i>a<" + kBreak + "i>b" + kBreak + "</i>",
        "<i>a" + half1 + kBreak + half2 + "b" + kBreak + "c</i>",
        "<i><i>a" + half1 + kBreak + half2 + "b</i>" + kBreak + "</i>",
        "<i>a<" + kBreak + "/i>" + kBreak + "</i></i>",
        "</i></i><i>" + kBreak + "</i>" + kBreak,
        "<i>" + half1 + half1 + kBreak + half2 + half2 + "x</i>",
    };
    std::string nested;
    for (int k = 0; k < 200; ++k)
        nested += "<i>" + half1;
    for (int k = 0; k < 200; ++k)
        nested += kBreak + half2 + "</i>";
    pages.push_back(nested);
    std::string stray;
    for (int k = 0; k < 300; ++k)
        stray += "</i>" + kBreak + "x<";
    pages.push_back(stray);
    for (const std::string& page : pages)
        EXPECT_EQ(Repaired(page, RepairItalics), Repaired(page, PlainRepair)) << page;
}

// Pages that made the plain walk quadratic: every tag searching to the end, and a delete per tag.
TEST(RepairItalics, LargeHostilePagesInOnePass)
{
    std::string opens;
    for (int k = 0; k < 250000; ++k)
        opens += "<i>x";
    EXPECT_EQ(Repaired(opens, RepairItalics), opens);

    std::string strays, expected;
    for (int k = 0; k < 250000; ++k)
    {
        strays += "x</i>";
        expected += k % 2 == 0 ? "x<i>" : "x</i>";
    }
    EXPECT_EQ(Repaired(strays, RepairItalics), expected);

    std::string breaks, fewer;
    for (int k = 0; k < 50000; ++k)
    {
        breaks += "<i>" + kBreak;
        fewer += "<i>";
    }
    EXPECT_EQ(Repaired(breaks, RepairItalics), fewer);
}
