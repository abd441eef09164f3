/*
 * Tests the Qt string helpers: UTF-8 conversion both ways, replacement of malformed input, XML
 * escaping, two URL encoders, thousands grouping, splitting, wtoi-style parsing, trimming and
 * slicing, and ReplaceAll. Each test walks a table of inputs with their expected outputs, and the
 * tables serve as the rules these helpers keep. U builds a QString straight from UTF-16 code
 * units, so a byte-order mark or an embedded NUL stays in the expected value exactly as written.
 */
#include "util/StringUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>

namespace
{
// Unlike QString::fromUtf16, keeps a leading U+FEFF.
QString U(const char16_t* s, qsizetype size = -1)
{
    // A size of -1 reads up to the terminating null; an explicit size keeps embedded nulls, as in
    // U(u"ab\0cd", 5).
    return QString(reinterpret_cast<const QChar*>(s), size);
}
} // namespace

TEST(Strings, Utf8RoundTrip)
{
    struct Case
    {
        std::string utf8;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"abc", "abc"},
        {"\xC3\xA9", U(u"\u00E9")},
        {"\xE2\x80\x94 \xE6\x97\xA5", U(u"\u2014 \u65E5")},
        {"\xF0\x9F\x82\xA1", U(u"\U0001F0A1")}, // outside the BMP: a surrogate pair
        {"\xEF\xBB\xBFx", U(u"\uFEFFx")},       // a byte-order mark is kept as a character
        {std::string("ab\0cd", 5), "ab"},       // stops at the first NUL
    };
    for (const Case& c : cases)
    {
        // The std::string overload and the C-string call must agree, so even with the full 5 bytes
        // of "ab\0cd" conversion stops at the NUL and gives "ab".
        EXPECT_EQ(Utf8ToString(c.utf8), c.text) << c.utf8;
        EXPECT_EQ(Utf8ToString(c.utf8.c_str()), c.text) << c.utf8;
        // The way back is checked only without a NUL, because "ab" encodes to 2 bytes, not to the
        // original 5.
        if (c.utf8.find('\0') == std::string::npos)
        {
            EXPECT_EQ(StringToUtf8(c.text), c.utf8) << c.utf8;
        }
    }
    EXPECT_EQ(StringToUtf8(U(u"ab\0cd", 5)), "ab");
}

TEST(Strings, MalformedInputBecomesReplacementCharacter)
{
    // The literal is split so that b is not read as part of the \xFF escape. 0xFF cannot start a
    // UTF-8 sequence, so it becomes one U+FFFD and its neighbours are kept.
    EXPECT_EQ(Utf8ToString("a\xFF"
                           "b"),
              U(u"a\uFFFDb"));
    // 0xC3 announces a two-byte sequence, but the input ends after it.
    EXPECT_EQ(Utf8ToString("\xC3"), U(u"\uFFFD")); // cut-off sequence
    QString lone;
    // A lone high surrogate is encoded as EF BF BD, the UTF-8 form of U+FFFD, and the x after it
    // is kept.
    lone += QChar(0xD800);
    lone += QLatin1Char('x');
    EXPECT_EQ(StringToUtf8(lone), "\xEF\xBF\xBDx");
}

TEST(Strings, XmlEscapeAndUnescape)
{
    struct Case
    {
        QString plain, escaped;
    };
    // "&lt;" becomes "&amp;lt;", so an existing entity is escaped again rather than kept.
    // Non-ASCII characters, CR, LF and tab pass through both ways unchanged.
    const Case cases[] = {
        {"a & b < c > d ' e \" f", "a &amp; b &lt; c &gt; d &apos; e &quot; f"},
        {"&lt;", "&amp;lt;"},
        {U(u"\u00E9\r\n\t"), U(u"\u00E9\r\n\t")},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(XmlEscape(c.plain), c.escaped);
        EXPECT_EQ(XmlUnescape(c.escaped), c.plain);
    }
    // One decoding only; other entities and upper case stay as written.
    EXPECT_EQ(XmlUnescape("&amp;amp; &#233; &nbsp; &LT; &amp"), "&amp; &#233; &nbsp; &LT; &amp");
}

TEST(Strings, UrlEncoders)
{
    struct Case
    {
        QString text, form, path;
    };
    // The form encoder writes a space as '+' and escapes '~', while the path encoder writes %20
    // and keeps '~'. Characters below U+0100 become one %XX of their code, as U+00E9 gives %E9;
    // higher characters become their UTF-8 bytes.
    const Case cases[] = {
        {"Az09-_.", "Az09-_.", "Az09-_."},
        {" ", "+", "%20"},
        {"~", "%7E", "~"},
        {"a&b=c/d+e%", "a%26b%3Dc%2Fd%2Be%25", "a%26b%3Dc%2Fd%2Be%25"},
        {U(u"\u00E9"), "%E9", "%E9"},
        {U(u"\u00FF\u0001"), "%FF%01", "%FF%01"},
        // At U+0100 and above: the UTF-8 bytes, never a lone low byte that names another character.
        {U(u"\u0141\u00F3d\u017A"), "%C5%81%F3d%C5%BA", "%C5%81%F3d%C5%BA"},
        {U(u"\u65E5 \u672C"), "%E6%97%A5+%E6%9C%AC", "%E6%97%A5%20%E6%9C%AC"},
        {U(u"\U0001F0A1"), "%F0%9F%82%A1", "%F0%9F%82%A1"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UrlEncodeForm(c.text), c.form) << c.text.toStdString();
        EXPECT_EQ(UrlEncode(c.text), c.path) << c.text.toStdString();
    }
}

TEST(Strings, FormatThousands)
{
    // Only non-negative numbers are grouped by threes; negative ones, INT_MIN included, are
    // printed without separators.
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1005, "1,005"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-1234, "-1234"},
        {INT_MIN, "-2147483648"},
    };
    for (auto [n, text] : cases)
        EXPECT_EQ(FormatThousands(n), text) << n;
}

TEST(Strings, SplitString)
{
    struct Case
    {
        QString text, delimiters;
        QStringList pieces;
    };
    // Every character in the delimiter set splits, and empty pieces between delimiters are kept.
    // Only one trailing empty piece is dropped: "a,b," gives a and b, "a,," gives a and "", and
    // "," gives one empty piece. Empty text gives no pieces, and '\r' is not removed.
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"a,,", ",", {"a", ""}},
        {"", ",", {}},
        {"a/b,c", "/,", {"a", "b", "c"}},
        {"a/,b", "/,", {"a", "", "b"}},
        {"x\ny\r\n", "\n", {"x", "y\r"}},
        {"abc", ",", {"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, c.delimiters), c.pieces) << c.text.toStdString();
}

TEST(Strings, StrToIntReadsLikeWtoi)
{
    // Leading whitespace, including U+00A0, is skipped, then an optional sign is read, then digits
    // up to the first non-digit. No digits gives 0, and values out of range saturate at INT_MAX or
    // INT_MIN.
    const std::pair<const char16_t*, int> cases[] = {
        {u"123", 123},
        {u"  -42x", -42},
        {u"+7", 7},
        {u"\u00A0\t12", 12},
        {u"00123", 123},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"4294967419", INT_MAX}, // saturates, never wraps to 123
        {u"-2147483648", INT_MIN},
        {u"-99999999999999999999", INT_MIN},
        {u"1 2", 1},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(StrToInt(U(text)), value) << U(text).toStdString();
}

TEST(Strings, TrimAndCStringSlices)
{
    // Both ends lose U+00A0, U+3000, CR, LF and U+2029, while the inner space is kept.
    EXPECT_EQ(TrimWhiteSpace(U(u"\u00A0\u3000 a b\r\n\u2029")), "a b");
    EXPECT_EQ(TrimWhiteSpace(" \t "), "");
    EXPECT_TRUE(IsWhiteSpace(QChar(0x0B)));
    EXPECT_FALSE(IsWhiteSpace(QChar(0x200B)));

    const QString s = "abcdef";
    // Counts are clamped: beyond the size gives the whole string, and a negative count gives an
    // empty one.
    EXPECT_EQ(StrLeft(s, 2), "ab");
    EXPECT_EQ(StrLeft(s, 10), "abcdef");
    EXPECT_EQ(StrLeft(s, -1), "");
    EXPECT_EQ(StrMid(s, 2), "cdef");
    // A negative start counts as 0, so StrMid(s, -1, 2) is "ab". A start past the end is empty,
    // and a count running past the end is cut at the end.
    EXPECT_EQ(StrMid(s, -3), "abcdef");
    EXPECT_EQ(StrMid(s, 9), "");
    EXPECT_EQ(StrMid(s, 2, 3), "cde");
    EXPECT_EQ(StrMid(s, 4, 10), "ef");
    EXPECT_EQ(StrMid(s, -1, 2), "ab");
    for (qsizetype count : {-1, -2, -3})
        EXPECT_EQ(StrMid(s, 1, count), "") << count; // a computed negative count is empty, never "to the end"
}

TEST(Strings, ReplaceAllMatchesQtReplace)
{
    // Left to right, matches never overlap, the replacement is not searched again.
    const std::tuple<QString, QString, QString> cases[] = {
        {"a, b, c", ", ", ","},  {"aaaa", "aa", "b"},    {"aaa", "aa", "aaa"}, {"x", "x", ""},
        {"Mythic Rare", "Mythic Rare", "Mythic"}, {"no match", "zz", "y"}, {"", "a", "b"}, {"&&", "&", "&amp;"},
    };
    // Each case must equal QString::replace on a copy. For example, "aaa" with "aa" replaced by
    // "aaa" gives "aaaa", because the inserted text is not searched again.
    for (const auto& [text, from, to] : cases)
        EXPECT_EQ(ReplaceAll(text, from, to), QString(text).replace(from, to)) << text.toStdString();
    // An empty search string leaves the text unchanged.
    EXPECT_EQ(ReplaceAll("abc", u"", u"x"), "abc");

    // Many matches: the result is the same, built in one pass.
    const QString commas(200000, QLatin1Char(','));
    // 200000 commas become 400000 characters.
    EXPECT_EQ(ReplaceAll(commas, u",", u", "), QString(commas).replace(",", ", "));
}
