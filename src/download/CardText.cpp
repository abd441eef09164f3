#include "download/CardText.h"
#include "download/NormalizeTable.h"

#include "download/DownloadJob.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

// Two-part symbols whose image names carry no separator.
constexpr ReplacementRow kHybridRows[] = {
    {u"{WU}", u"{(W/U)}"}, {u"{UB}", u"{(U/B)}"}, {u"{BR}", u"{(B/R)}"}, {u"{RG}", u"{(R/G)}"},
    {u"{GW}", u"{(G/W)}"}, {u"{WB}", u"{(W/B)}"}, {u"{UR}", u"{(U/R)}"}, {u"{BG}", u"{(B/G)}"},
    {u"{RW}", u"{(R/W)}"}, {u"{GU}", u"{(G/U)}"}, {u"{2W}", u"{(2/W)}"}, {u"{2U}", u"{(2/U)}"},
    {u"{2B}", u"{(2/B)}"}, {u"{2R}", u"{(2/R)}"}, {u"{2G}", u"{(2/G)}"},
};

constexpr size_t kRowCount = sizeof(kNormalizeRows) / sizeof(kNormalizeRows[0]);

// A row can match only when every pair of adjacent characters of its "from" text occurs in the text. The
// pairs that occur in some "from" text get a bit each; a text keeps the set of those bits it contains, and
// a row whose pairs are not all in the set is passed over without a scan. Every "from" text is ASCII but
// the one-character em dash, which is simply searched for.
struct PairSet
{
    uint64_t bits[4] = {};

    void Add(unsigned id) { bits[id >> 6] |= uint64_t(1) << (id & 63); }
    bool Contains(const PairSet& need) const
    {
        return (bits[0] & need.bits[0]) == need.bits[0] && (bits[1] & need.bits[1]) == need.bits[1] &&
               (bits[2] & need.bits[2]) == need.bits[2] && (bits[3] & need.bits[3]) == need.bits[3];
    }
};

// A set of rows of the table, by index.
struct RowSet
{
    static constexpr size_t kWords = (kRowCount + 63) / 64;
    uint64_t bits[kWords] = {};

    void Add(size_t row) { bits[row >> 6] |= uint64_t(1) << (row & 63); }
    void Join(const RowSet& other)
    {
        for (size_t w = 0; w < kWords; ++w)
            bits[w] |= other.bits[w];
    }
    // The first row in the set at or after row; kRowCount when there is none.
    size_t Next(size_t row) const
    {
        for (size_t w = row >> 6; w < kWords; ++w)
        {
            const uint64_t rest = w == (row >> 6) ? bits[w] & (~uint64_t(0) << (row & 63)) : bits[w];
            if (rest)
                return std::min(kRowCount, w * 64 + size_t(std::countr_zero(rest)));
        }
        return kRowCount;
    }
};

struct CompiledRow
{
    std::u16string_view from;
    std::u16string_view to;
    PairSet need;
    bool searchAlways; // "from" has no pair to test
};

struct CompiledTables
{
    uint8_t pairId[128][128] = {}; // 0: the pair occurs in no "from" text
    CompiledRow rows[kRowCount];
    // Each row that has pairs is listed under its first one; the others are always candidates. A text
    // then looks at the rows listed under the pairs it holds instead of testing all of them.
    RowSet rowsByPair[256];
    RowSet alwaysRows;

    CompiledTables()
    {
        unsigned next = 1;
        for (size_t r = 0; r < kRowCount; ++r)
        {
            CompiledRow& row = rows[r];
            row.from = kNormalizeRows[r].from;
            row.to = kNormalizeRows[r].to;
            row.searchAlways = row.from.size() < 2;
            for (size_t i = 0; i + 1 < row.from.size(); ++i)
            {
                char16_t a = row.from[i], b = row.from[i + 1];
                if (a >= 128 || b >= 128)
                {
                    row.searchAlways = true;
                    continue;
                }
                if (!pairId[a][b])
                    pairId[a][b] = uint8_t(next++);
                row.need.Add(pairId[a][b]);
            }
            if (row.searchAlways)
                alwaysRows.Add(r);
            else
                rowsByPair[pairId[row.from[0]][row.from[1]]].Add(r);
        }
        // 255 pair bits at most; the table holds far fewer.
        if (next > 256)
            std::abort();
    }

    PairSet Collect(std::u16string_view text) const
    {
        PairSet set;
        if (text.size() < 2)
            return set;
        const char16_t* p = text.data();
        const char16_t* end = p + text.size() - 1;
        for (; p < end; ++p)
            if ((p[0] | p[1]) < 128)
                set.Add(pairId[p[0]][p[1]]); // id 0 sets an unused bit
        return set;
    }

    // The rows that may match a text holding the pairs present, in table order.
    RowSet Candidates(const PairSet& present) const
    {
        RowSet candidates = alwaysRows;
        for (size_t w = 0; w < 4; ++w)
            for (uint64_t b = present.bits[w]; b; b &= b - 1)
                candidates.Join(rowsByPair[w * 64 + size_t(std::countr_zero(b))]);
        return candidates;
    }
};

const CompiledTables& Tables()
{
    static const CompiledTables tables;
    return tables;
}

// The five XML entities decoded in one pass. They cannot overlap and a decoded character never starts a
// new one, so this equals a replace-all pass per entity in the order "&lt;", "&gt;", "&apos;", "&quot;",
// "&amp;"; a replace-all with many matches is not linear in Qt.
QString DecodeXmlEntities(const QString& text)
{
    struct Entity
    {
        QLatin1StringView name;
        char16_t ch;
    };
    static const Entity kEntities[] = {{QLatin1StringView("&lt;"), u'<'},
                                       {QLatin1StringView("&gt;"), u'>'},
                                       {QLatin1StringView("&apos;"), u'\''},
                                       {QLatin1StringView("&quot;"), u'"'},
                                       {QLatin1StringView("&amp;"), u'&'}};
    QString out;
    out.reserve(text.size());
    const QStringView in(text);
    qsizetype i = 0;
    while (i < in.size())
    {
        const qsizetype amp = in.indexOf(QLatin1Char('&'), i);
        if (amp < 0)
            break;
        out.append(in.mid(i, amp - i));
        i = amp;
        const Entity* hit = nullptr;
        for (const Entity& e : kEntities)
            if (in.mid(i, e.name.size()) == e.name)
            {
                hit = &e;
                break;
            }
        if (hit)
        {
            out.append(QChar(hit->ch));
            i += hit->name.size();
        }
        else
        {
            out.append(QLatin1Char('&'));
            ++i;
        }
    }
    out.append(in.mid(i));
    return out;
}

} // namespace

QString NormalizeCardText(const char* utf8)
{
    QString text = Utf8ToString(utf8);
    if (text.contains(QLatin1Char('&'))) // no entity without one
        text = DecodeXmlEntities(text);
    text = TrimWhiteSpace(text);

    const CompiledTables& tables = Tables();
    // Most texts need no row at all: read the QString in place until a row really replaces something.
    std::u16string_view cur(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    std::u16string buffers[2];
    int spare = 0;
    PairSet present = tables.Collect(cur);
    RowSet candidates = tables.Candidates(present);
    for (size_t r = candidates.Next(0); r < kRowCount; r = candidates.Next(r + 1))
    {
        const CompiledRow& row = tables.rows[r];
        if (!row.searchAlways && !present.Contains(row.need))
            continue;
        size_t pos = cur.find(row.from);
        if (pos == std::u16string_view::npos)
            continue;
        std::u16string& next = buffers[spare];
        next.clear();
        size_t last = 0;
        do
        {
            next.append(cur.substr(last, pos - last));
            next.append(row.to);
            last = pos + row.from.size();
            pos = cur.find(row.from, last);
        } while (pos != std::u16string_view::npos);
        next.append(cur.substr(last));
        cur = next;
        spare ^= 1;
        present = tables.Collect(cur);
        candidates = tables.Candidates(present);
    }
    if (cur.data() == reinterpret_cast<const char16_t*>(text.utf16()))
        return text;
    return QString(reinterpret_cast<const QChar*>(cur.data()), qsizetype(cur.size()));
}

std::string GetNodeText(const CDownloadJob* pJob, const CXmlNode* pNode)
{
    return GetNodeText(pJob->m_symbols, pJob->m_symbolNames, pNode);
}

namespace
{

// "{" + the symbol text of the image + "}", with the two-part symbols put into their parenthesised form.
std::string SymbolImageText(const QStringList& symbols, const QStringList& symbolNames,
                            const CXmlNode* pImage)
{
    const QString name = GetUrlParam(pImage->GetAttribute("src"), "name");
    QString text = name;
    const qsizetype index = symbols.indexOf(name);
    if (index >= 0 && index < symbolNames.size())
        text = symbolNames.at(index);
    QString braced = QLatin1Char('{') + text + QLatin1Char('}');
    for (const ReplacementRow& row : kHybridRows)
        braced = ReplaceAll(braced, row.from, row.to);
    return StringToUtf8(braced);
}

} // namespace

std::string GetNodeText(const QStringList& symbols, const QStringList& symbolNames, const CXmlNode* pNode)
{
    // Walked with an explicit stack: pages may nest as deep as the reader allows.
    struct Level
    {
        const CXmlNode* node;
        size_t next; // index into m_content
    };
    std::string result;
    std::vector<Level> stack;
    auto enter = [&](const CXmlNode* node)
    {
        if (node->m_name == "img")
            result += SymbolImageText(symbols, symbolNames, node);
        stack.push_back({node, 0});
    };
    enter(pNode);
    while (!stack.empty())
    {
        Level& level = stack.back();
        const CXmlNode* node = level.node;
        if (level.next < node->m_content.size())
        {
            const int index = int(level.next++);
            const CXmlNode* item = node->GetChildNode(index);
            if (node->m_content[size_t(index)].first == XML_CONTENT_ELEMENT)
                enter(item);
            else
                result += item->m_text;
            continue;
        }
        if (node->m_name == "div")
            result += "\r\n";
        stack.pop_back();
    }
    return result;
}

QString GetUrlParam(const char* url, const char* name)
{
    const std::string_view text(url);
    const std::string_view key(name);
    // The first "name=": the first occurrence of the name that an "=" follows.
    size_t found = text.find(key);
    while (found != std::string_view::npos &&
           (found + key.size() >= text.size() || text[found + key.size()] != '='))
        found = text.find(key, found + 1);
    if (found == std::string_view::npos)
        return QString();
    const size_t start = found + key.size() + 1;
    size_t end = text.find('&', start);
    if (end == std::string_view::npos)
        end = text.size();
    const std::string_view value = text.substr(start, end - start);
    if (value.empty())
        return QString();
    // Ids and codes are ASCII, which reads the same in every one of these encodings.
    if (std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(value.data(), qsizetype(value.size()));
    return Utf8ToString(std::string(value));
}
