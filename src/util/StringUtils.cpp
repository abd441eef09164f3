/*
 * Converts between UTF-8 bytes and Qt's UTF-16 strings and supplies small text helpers that follow
 * Windows runtime rules for white space, integer parsing and substring bounds. The NUL-stopping
 * conversions cut the text at its first NUL and pass the rest to the Whole variants. UTF-16 to
 * UTF-8 goes through AppendUtf8 one character at a time, which Encode also reaches through
 * StringToUtf8. ReplaceAll is the single-pass replacement used by both XML functions, whose call
 * order decides how entities nest.
 */
#include "util/StringUtils.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <climits>
#include <cstring>

QString Utf8ToString(const char* utf8)
{
    // strlen needs a non-null, NUL-terminated pointer; the std::string overload then finds no
    // earlier NUL.
    return Utf8ToString(std::string(utf8, std::strlen(utf8)));
}

QString Utf8ToString(const std::string& utf8)
{
    // find returns npos when there is no NUL, and min turns that into the whole size.
    return Utf8ToStringWhole(std::string_view(utf8.data(), std::min(utf8.find('\0'), utf8.size())));
}

QString Utf8ToStringWhole(std::string_view utf8)
{
    // Empty input gives a null QString without running the decoder.
    if (utf8.empty())
        return QString();
    // Keep a leading byte-order mark as U+FEFF, as the Windows converter does.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless: the decoder carries no partial sequence over to a later call.
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// A high surrogate followed by a low one is joined into one code point, and i is stepped onto the
// low unit so the caller's ++i moves past the pair. The code point is then written in 1 to 4 bytes
// by range: U+20AC is below 0x10000 and gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, const char16_t* p, qsizetype n, qsizetype& i)
{
    char32_t c = p[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
        c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
    else if (QChar::isSurrogate(c))
        c = 0xFFFD;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string StringToUtf8(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return StringToUtf8Whole(nul < 0 ? QStringView(text) : QStringView(text).first(nul));
}

std::string StringToUtf8Whole(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return std::string();
    const char16_t* p = text.utf16();
    std::string out;
    // Room for one and a half bytes per unit; text beyond that simply grows the string.
    out.reserve(size_t(n) + size_t(n) / 2);
    for (qsizetype i = 0; i < n; ++i)
        AppendUtf8(out, p, n, i);
    return out;
}

QString ReplaceAll(const QString& text, QStringView from, QStringView to)
{
    // An empty from would match at every position, so it counts as no match and text is returned
    // as it is.
    qsizetype pos = from.isEmpty() ? -1 : text.indexOf(from);
    if (pos < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (pos >= 0)
    {
        out.append(QStringView(text).mid(start, pos - start));
        out.append(to);
        // Searching resumes after the match, so matches never overlap and inserted text is not
        // searched again: "aaa" with from "aa" and to "b" gives "ba".
        start = pos + from.size();
        pos = text.indexOf(from, start);
    }
    out.append(QStringView(text).mid(start));
    return out;
}

QString XmlEscape(QString text)
{
    // & goes first so that the & of the entities written below is not escaped a second time.
    text = ReplaceAll(text, u"&", u"&amp;");
    text = ReplaceAll(text, u"<", u"&lt;");
    text = ReplaceAll(text, u">", u"&gt;");
    text = ReplaceAll(text, u"'", u"&apos;");
    return ReplaceAll(text, u"\"", u"&quot;");
}

QString XmlUnescape(QString text)
{
    text = ReplaceAll(text, u"&lt;", u"<");
    text = ReplaceAll(text, u"&gt;", u">");
    text = ReplaceAll(text, u"&apos;", u"'");
    text = ReplaceAll(text, u"&quot;", u"\"");
    // &amp; goes last so that "&amp;lt;" becomes "&lt;" and not "<".
    return ReplaceAll(text, u"&amp;", u"&");
}

namespace
{
const char kHex[] = "0123456789ABCDEF";

// Writes one byte as % and two uppercase hex digits: 0xE9 gives %E9.
void AppendPercent(QString& out, unsigned byte)
{
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[(byte >> 4) & 15]);
    out += QLatin1Char(kHex[byte & 15]);
}

bool IsUnreserved(char16_t c, bool tilde)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.' || (tilde && c == '~');
}

// form chooses the query rules: ~ is escaped and a space becomes +, while otherwise ~ stays and a
// space becomes %20. A unit from 0x80 to 0xFF is written as that one byte, so é gives %E9. A unit
// at 0x100 or above goes out as its UTF-8 bytes, so U+20AC gives %E2%82%AC. A high surrogate with
// no low one after it is converted alone and comes out as U+FFFD, %EF%BF%BD.
QString Encode(const QString& text, bool form)
{
    QString out;
    out.reserve(text.size() * 3);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        char16_t c = p[i];
        if (IsUnreserved(c, !form))
            out += QChar(c);
        else if (form && c == ' ')
            out += QLatin1Char('+');
        else if (c < 0x100)
            AppendPercent(out, c);
        else
        {
            // The UTF-8 bytes of the whole character (a surrogate pair stays together).
            qsizetype len =
                (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) ? 2 : 1;
            for (char b : StringToUtf8(text.mid(i, len)))
                AppendPercent(out, static_cast<unsigned char>(b));
            // Skips the low surrogate of a pair; for a single unit len - 1 is 0.
            i += len - 1;
        }
    }
    return out;
}
} // namespace

QString UrlEncodeForm(const QString& text)
{
    return Encode(text, true);
}

QString UrlEncode(const QString& text)
{
    return Encode(text, false);
}

// Takes three zero-padded digits at a time from the right: 1234007 gives ",007", then ",234", then
// the leading "1", making "1,234,007". Values below 1000 are written as they are.
QString FormatThousands(int n)
{
    QString result;
    while (n >= 1000)
    {
        result.prepend(QString::asprintf(",%03d", n % 1000));
        n /= 1000;
    }
    result.prepend(QString::number(n));
    return result;
}

// Each delimiter ends the current piece, so a leading delimiter or two delimiters in a row give an
// empty piece, while the loop stops once pos passes the end. Splitting "a,,b," on "," gives "a",
// "", "b", and an empty text gives no pieces.
QStringList SplitString(QString text, const QString& delimiters)
{
    QStringList pieces;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n)
    {
        qsizetype end = pos;
        while (end < n && !delimiters.contains(text.at(end)))
            ++end;
        pieces.append(text.mid(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

bool IsWhiteSpace(QChar c)
{
    // The characters iswspace accepts in the Windows C runtime.
    switch (c.unicode())
    {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

// Scans inward from both ends, so text that is all white space gives an empty string.
QString TrimWhiteSpace(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsWhiteSpace(text.at(b)))
        ++b;
    while (e > b && IsWhiteSpace(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

// value is capped at INT_MAX + 1 after each digit. This keeps a long run of digits from
// overflowing and still lets "-2147483648" reach INT_MIN. "  +12abc" gives 12, and a sign with no
// digits after it gives 0.
int StrToInt(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsWhiteSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    long long value = 0;
    for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
    {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX; // keep saturating without overflow
    }
    if (negative)
        return value > INT_MAX ? INT_MIN : int(-value);
    return value > INT_MAX ? INT_MAX : int(value);
}

QString StrLeft(const QString& text, qsizetype count)
{
    // QString::left already returns the whole text for a count past the end, so only counts of
    // zero or below need this branch.
    if (count <= 0)
        return QString();
    return text.left(count);
}

QString StrMid(const QString& text, qsizetype first)
{
    if (first < 0)
        first = 0;
    // A first at or past the end gives an empty string.
    return first >= text.size() ? QString() : text.mid(first);
}

// Any count, a computed negative one included, is a count: only the one-argument form reads to the end.
QString StrMid(const QString& text, qsizetype first, qsizetype count)
{
    if (first < 0)
        first = 0;
    // A count running past the end is left to mid, which stops at the end of the text.
    if (count <= 0 || first >= text.size())
        return QString();
    return text.mid(first, count);
}
