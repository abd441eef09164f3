#include "download/CardText.h"

#include "download/DownloadJob.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

struct ReplacementRow
{
    const char16_t* from;
    const char16_t* to;
};

// Applied in this order, each as one left-to-right pass: later rows see what earlier rows wrote.
constexpr ReplacementRow kNormalizeRows[] = {
    {u"\r\n", u"\n"},                                           // 1
    {u"\u2014", u"-"},                                          // 2
    {u"  ", u" "},                                              // 3
    {u"{S}i}", u"{S}"},                                         // 4
    {u"{1}0}", u"{10}"},                                        // 5
    {u"{1}1}", u"{11}"},                                        // 6
    {u"{1}2}", u"{12}"},                                        // 7
    {u"{1}3}", u"{13}"},                                        // 8
    {u"{1}4}", u"{14}"},                                        // 9
    {u"{1}5}", u"{15}"},                                        // 10
    {u"{1}6}", u"{16}"},                                        // 11
    {u"{1}7}", u"{17}"},                                        // 12
    {u"{1}8}", u"{18}"},                                        // 13
    {u"{1}9}", u"{19}"},                                        // 14
    {u"{2}0}", u"{20}"},                                        // 15
    {u"{(w/u)}", u"{(W/U)}"},                                   // 16
    {u"{(u/b)}", u"{(U/B)}"},                                   // 17
    {u"{(b/r)}", u"{(B/R)}"},                                   // 18
    {u"{(r/g)}", u"{(R/G)}"},                                   // 19
    {u"{(g/w)}", u"{(G/W)}"},                                   // 20
    {u"{(w/b)}", u"{(W/B)}"},                                   // 21
    {u"{(u/r)}", u"{(U/R)}"},                                   // 22
    {u"{(b/g)}", u"{(B/G)}"},                                   // 23
    {u"{(r/w)}", u"{(R/W)}"},                                   // 24
    {u"{(g/u)}", u"{(G/U)}"},                                   // 25
    {u"{(2/w)}", u"{(2/W)}"},                                   // 26
    {u"{(2/u)}", u"{(2/U)}"},                                   // 27
    {u"{(2/b)}", u"{(2/B)}"},                                   // 28
    {u"{(2/r)}", u"{(2/R)}"},                                   // 29
    {u"{(2/g)}", u"{(2/G)}"},                                   // 30
    {u"{(w/p)}", u"{(W/P)}"},                                   // 31
    {u"{(u/p)}", u"{(U/P)}"},                                   // 32
    {u"{(b/p)}", u"{(B/P)}"},                                   // 33
    {u"{(r/p)}", u"{(R/P)}"},                                   // 34
    {u"{(g/p)}", u"{(G/P)}"},                                   // 35
    {u"{(w/u)", u"{(W/U)}"},                                    // 36
    {u"{(u/b)", u"{(U/B)}"},                                    // 37
    {u"{(b/r)", u"{(B/R)}"},                                    // 38
    {u"{(r/g)", u"{(R/G)}"},                                    // 39
    {u"{(g/w)", u"{(G/W)}"},                                    // 40
    {u"{(w/b)", u"{(W/B)}"},                                    // 41
    {u"{(u/r)", u"{(U/R)}"},                                    // 42
    {u"{(b/g)", u"{(B/G)}"},                                    // 43
    {u"{(r/w)", u"{(R/W)}"},                                    // 44
    {u"{(g/u)", u"{(G/U)}"},                                    // 45
    {u"{(2/w)", u"{(2/W)}"},                                    // 46
    {u"{(2/u)", u"{(2/U)}"},                                    // 47
    {u"{(2/b)", u"{(2/B)}"},                                    // 48
    {u"{(2/r)", u"{(2/R)}"},                                    // 49
    {u"{(2/g)", u"{(2/G)}"},                                    // 50
    {u"{(w/p)", u"{(W/P)}"},                                    // 51
    {u"{(u/p)", u"{(U/P)}"},                                    // 52
    {u"{(b/p)", u"{(B/P)}"},                                    // 53
    {u"{(r/p)", u"{(R/P)}"},                                    // 54
    {u"{(g/p)", u"{(G/P)}"},                                    // 55
    {u"with p in its mana cost", u"with {P} in its mana cost"}, // 56
    {u"ooW", u"{W}:"},                                          // 57
    {u"ooU", u"{U}:"},                                          // 58
    {u"ooB", u"{B}:"},                                          // 59
    {u"ooR", u"{R}:"},                                          // 60
    {u"ooG", u"{G}:"},                                          // 61
    {u"ooX", u"{X}:"},                                          // 62
    {u"oW", u"{W}"},                                            // 63
    {u"oU", u"{U}"},                                            // 64
    {u"oB", u"{B}"},                                            // 65
    {u"oR", u"{R}"},                                            // 66
    {u"oG", u"{G}"},                                            // 67
    {u"o10", u"{10}"},                                          // 68
    {u"o0", u"{0}"},                                            // 69
    {u"o1", u"{1}"},                                            // 70
    {u"o2", u"{2}"},                                            // 71
    {u"o3", u"{3}"},                                            // 72
    {u"o4", u"{4}"},                                            // 73
    {u"o5", u"{5}"},                                            // 74
    {u"o6", u"{6}"},                                            // 75
    {u"o7", u"{7}"},                                            // 76
    {u"o8", u"{8}"},                                            // 77
    {u"o9", u"{9}"},                                            // 78
    {u"oX", u"{X}"},                                            // 79
    {u"ocT", u"{T}"},                                           // 80
    {u"{2}0", u"{20}"},                                         // 81
    {u"(w/u)", u"{(W/U)}"},                                     // 82
    {u"(u/b)", u"{(U/B)}"},                                     // 83
    {u"(b/r)", u"{(B/R)}"},                                     // 84
    {u"(r/g)", u"{(R/G)}"},                                     // 85
    {u"(g/w)", u"{(G/W)}"},                                     // 86
    {u"(w/b)", u"{(W/B)}"},                                     // 87
    {u"(u/r)", u"{(U/R)}"},                                     // 88
    {u"(b/g)", u"{(B/G)}"},                                     // 89
    {u"(r/w)", u"{(R/W)}"},                                     // 90
    {u"(g/u)", u"{(G/U)}"},                                     // 91
    {u"(2/w)", u"{(2/W)}"},                                     // 92
    {u"(2/u)", u"{(2/U)}"},                                     // 93
    {u"(2/b)", u"{(2/B)}"},                                     // 94
    {u"(2/r)", u"{(2/R)}"},                                     // 95
    {u"(2/g)", u"{(2/G)}"},                                     // 96
    {u"(w/p)", u"{(W/P)}"},                                     // 97
    {u"(u/p)", u"{(U/P)}"},                                     // 98
    {u"(b/p)", u"{(B/P)}"},                                     // 99
    {u"(r/p)", u"{(R/P)}"},                                     // 100
    {u"(g/p)", u"{(G/P)}"},                                     // 101
    {u"{WP}", u"{(W/P)}"},                                      // 102
    {u"{UP}", u"{(U/P)}"},                                      // 103
    {u"{BP}", u"{(B/P)}"},                                      // 104
    {u"{RP}", u"{(R/P)}"},                                      // 105
    {u"{GP}", u"{(G/P)}"},                                      // 106
    {u"{W/U}", u"{(W/U)}"},                                     // 107
    {u"{U/B}", u"{(U/B)}"},                                     // 108
    {u"{B/R}", u"{(B/R)}"},                                     // 109
    {u"{R/G}", u"{(R/G)}"},                                     // 110
    {u"{G/W}", u"{(G/W)}"},                                     // 111
    {u"{W/B}", u"{(W/B)}"},                                     // 112
    {u"{U/R}", u"{(U/R)}"},                                     // 113
    {u"{B/G}", u"{(B/G)}"},                                     // 114
    {u"{R/W}", u"{(R/W)}"},                                     // 115
    {u"{G/U}", u"{(G/U)}"},                                     // 116
    {u"{2/W}", u"{(2/W)}"},                                     // 117
    {u"{2/U}", u"{(2/U)}"},                                     // 118
    {u"{2/B}", u"{(2/B)}"},                                     // 119
    {u"{2/R}", u"{(2/R)}"},                                     // 120
    {u"{2/G}", u"{(2/G)}"},                                     // 121
    {u"{W/P}", u"{(W/P)}"},                                     // 122
    {u"{U/P}", u"{(U/P)}"},                                     // 123
    {u"{B/P}", u"{(B/P)}"},                                     // 124
    {u"{R/P}", u"{(R/P)}"},                                     // 125
    {u"{G/P}", u"{(G/P)}"},                                     // 126
    {u"{o{1/2}}", u"{\u00BD}"},                                 // 127
    {u"{{3}o{1/2}}", u"{3}{\u00BD}"},                           // 128
    {u"{o{1/2*R}}", u"{HalfR}"},                                // 129
    {u"{1/2}", u"\u00BD"},                                      // 130
    {u"{^2}", u"\u00B2"},                                       // 131
    {u"{Infinity}", u"{\u221E}"},                               // 132
    {u"{1W}", u"{1}{W}"},                                       // 133
    {u"{WW}", u"{W}{W}"},                                       // 134
    {u"{1B}", u"{1}{B}"},                                       // 135
    {u"{1R}", u"{1}{R}"},                                       // 136
    {u"{2R}", u"{2}{R}"},                                       // 137
    {u"{3R}", u"{3}{R}"},                                       // 138
    {u"{4R}", u"{4}{R}"},                                       // 139
    {u": -", u":"},                                             // 140
};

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
};

const CompiledTables& Tables()
{
    static const CompiledTables tables;
    return tables;
}

} // namespace

QString NormalizeCardText(const char* utf8)
{
    QString text = Utf8ToString(utf8);
    if (text.contains(QLatin1Char('&'))) // no entity without one
        text = XmlUnescape(text);
    text = TrimWhiteSpace(text);

    const CompiledTables& tables = Tables();
    // Most texts need no row at all: read the QString in place until a row really replaces something.
    std::u16string_view cur(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    std::u16string buffers[2];
    int spare = 0;
    PairSet present = tables.Collect(cur);
    for (const CompiledRow& row : tables.rows)
    {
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
        braced.replace(QString::fromUtf16(row.from), QString::fromUtf16(row.to));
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
    std::string key(name);
    key += '=';
    const size_t found = text.find(key);
    if (found == std::string_view::npos)
        return QString();
    const size_t start = found + key.size();
    size_t end = text.find('&', start);
    if (end == std::string_view::npos)
        end = text.size();
    return Utf8ToString(std::string(text.substr(start, end - start)));
}
