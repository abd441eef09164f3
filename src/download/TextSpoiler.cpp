#include "download/TextSpoiler.h"

#include "cards/CardList.h"
#include "download/CardText.h"
#include "util/KeyedHash.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The labels of the spoiler table's rows.
enum RowLabel
{
    LABEL_OTHER,
    LABEL_NAME,
    LABEL_COST,
    LABEL_COLOR,
    LABEL_TYPE,
    LABEL_POW_TGH,
    LABEL_LOYALTY,
    LABEL_RULES,
    LABEL_SET_RARITY,
};

constexpr std::pair<std::string_view, RowLabel> kLabels[] = {
    {"Name:", LABEL_NAME},        {"Cost:", LABEL_COST},
    {"Color:", LABEL_COLOR},      {"Type:", LABEL_TYPE},
    {"Pow/Tgh:", LABEL_POW_TGH},  {"Loyalty:", LABEL_LOYALTY},
    {"Rules Text:", LABEL_RULES}, {"Set/Rarity:", LABEL_SET_RARITY},
};

RowLabel MatchLabel(std::string_view text)
{
    for (const auto& [label, kind] : kLabels)
        if (text == label)
            return kind;
    return LABEL_OTHER;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A label cell's text as the normaliser would give it. The site writes each label plainly between white
// space; such a cell is read from its bytes (the normaliser leaves the labels as they are and trims just
// that white space). Any other text is normalised, once per distinct text.
class LabelReader
{
public:
    RowLabel Read(const CXmlString& raw)
    {
        std::string_view core(raw);
        while (!core.empty() && IsAsciiSpace(core.front()))
            core.remove_prefix(1);
        while (!core.empty() && IsAsciiSpace(core.back()))
            core.remove_suffix(1);
        const RowLabel plain = MatchLabel(core);
        if (plain != LABEL_OTHER)
            return plain;
        auto known = m_other.find(raw.view());
        if (known == m_other.end())
            known = m_other.emplace(raw.str(), MatchLabel(NormalizeCardText(raw).toStdString())).first;
        return known->second;
    }

private:
    std::unordered_map<std::string, RowLabel, KeyedStringHash, std::equal_to<>> m_other;
};

// A value without its first and last character (the parentheses around it).
QString DropEnds(const QString& value)
{
    return value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
}

// The card being read from the rows since the last "Name:" row.
struct RecordInProgress
{
    QString id, name, cost, color, type, set, rarity, power, toughness, rules, sets;
    int kind = SPOILER_ORDINARY;
    // False until a "Name:" row with a card id; rows read meanwhile complete nothing.
    bool valid = false;
};

void ApplyNameRules(RecordInProgress& rec, QString name)
{
    rec.kind = SPOILER_ORDINARY;
    const qsizetype p = name.indexOf(QStringLiteral(" ("));
    if (p >= 0)
    {
        if (name.startsWith(QStringLiteral("XX")))
        {
            name = name.mid(2, p - 2);
        }
        else
        {
            const qsizetype c = name.indexOf(QLatin1Char(')'), p);
            if (c >= 0)
            {
                const QString inner = name.mid(p + 2, c - (p + 2));
                const qsizetype q = name.indexOf(QStringLiteral(" // "));
                if (q >= 0 && q < p)
                {
                    // Split card: both halves' names, then the half this row describes.
                    const QString second = name.mid(q + 4, p - (q + 4));
                    name = name.left(p);
                    if (second == inner)
                        rec.kind = SPOILER_SPLIT_HALF;
                }
                else if (inner != QStringLiteral("Big Grumpy Giant") &&
                         inner != QStringLiteral("Not the Second Legacy One"))
                {
                    // Flip card: the card's name, then its other face.
                    name = inner;
                    rec.kind = SPOILER_OTHER_FACE;
                }
            }
        }
    }
    rec.name = name;
    rec.cost.clear();
    rec.color.clear();
    rec.type.clear();
    rec.set.clear();
    rec.rarity.clear();
    rec.power.clear();
    rec.toughness.clear();
    rec.rules.clear();
    rec.sets.clear();
}

void CompleteRecord(RecordInProgress& rec, const QString& value, const QString& setName,
                    std::vector<SpoilerCard>& out)
{
    rec.set = setName;
    QString sets = value;
    sets = ReplaceAll(sets, u"Mythic Rare", u"Mythic");
    sets = ReplaceAll(sets, u", ", u",");
    rec.sets = sets;
    if (sets.contains(setName))
    {
        // The pieces SplitString gives at ",", looked at in place.
        const QStringView all(sets);
        for (qsizetype pos = 0; pos < all.size();)
        {
            qsizetype end = all.indexOf(u',', pos);
            if (end < 0)
                end = all.size();
            const QStringView piece = all.sliced(pos, end - pos);
            const qsizetype space = piece.lastIndexOf(u' ');
            if (space >= 0 && piece.first(space) == setName)
            {
                rec.rarity = piece.sliced(space + 1).toString();
                break;
            }
            pos = end + 1;
        }
    }
    SpoilerCard card;
    card.kind = rec.kind;
    card.card = CCardInfo(rec.id, rec.name, rec.cost, rec.color, rec.type, rec.set, rec.rarity, rec.power,
                          rec.toughness, rec.rules, rec.sets);
    out.push_back(std::move(card));
}
} // namespace

std::vector<SpoilerCard> ReadSpoilerTable(const CXmlNode* pTable, const QString& setName)
{
    std::vector<SpoilerCard> cards;
    RecordInProgress rec;
    LabelReader labels;
    // So are the short values that many cards share (cost, colour, type, P/T, set and rarity); names and
    // rules texts are mostly unique and are normalised directly.
    std::unordered_map<std::string, QString, KeyedStringHash, std::equal_to<>> shared;
    auto normalizeShared = [&shared](const CXmlString& text) -> QString
    {
        auto known = shared.find(text.view());
        if (known == shared.end())
            known = shared.emplace(text.str(), NormalizeCardText(text)).first;
        return known->second;
    };
    const int count = pTable->GetChildCount();
    // A card takes at least its "Name:" and "Set/Rarity:" rows, and the site writes six or more: room
    // for a card per four rows grows the list at most once for a site page.
    cards.reserve(size_t(count) / 4);
    for (int i = 0; i < count; ++i)
    {
        const CXmlNode* row = pTable->GetChild(i);
        if (row->m_name != "tr" || row->GetChildCount() < 2)
            continue;
        const CXmlNode* labelCell = row->GetChild(0);
        const CXmlNode* valueCell = row->GetChild(1);
        if (labelCell->m_name != "td" || valueCell->m_name != "td")
            continue;
        const RowLabel label = labels.Read(labelCell->m_text);
        if (label == LABEL_OTHER)
            continue;

        if (label == LABEL_NAME)
        {
            rec.valid = false;
            if (!valueCell->HasChild("a"))
                continue;
            const CXmlNode* link = valueCell->GetChild("a");
            const QString id = GetUrlParam(link->GetAttribute("href"), "multiverseid");
            if (id.isEmpty())
                continue;
            rec.id = id;
            rec.valid = true;
            ApplyNameRules(rec, NormalizeCardText(link->m_text));
            continue;
        }
        if (!rec.valid)
            continue;

        if (label == LABEL_COST)
        {
            rec.cost = ReplaceAll(normalizeShared(valueCell->m_text), u"500", u"HalfW");
        }
        else if (label == LABEL_COLOR)
        {
            rec.color = normalizeShared(valueCell->m_text);
        }
        else if (label == LABEL_TYPE)
        {
            rec.type = normalizeShared(valueCell->m_text);
        }
        else if (label == LABEL_POW_TGH)
        {
            // "{1/2}" holds the separator, so it goes before the split.
            QString pt = DropEnds(normalizeShared(valueCell->m_text));
            pt = ReplaceAll(pt, u"{1/2}", u"\u00BD");
            const QStringList pieces = SplitString(pt, QStringLiteral("/"));
            if (pieces.size() >= 2)
            {
                rec.power = pieces[0];
                rec.toughness = pieces[1];
            }
        }
        else if (label == LABEL_LOYALTY)
        {
            rec.toughness = DropEnds(normalizeShared(valueCell->m_text));
        }
        else if (label == LABEL_RULES)
        {
            rec.rules = NormalizeCardText(valueCell->m_text);
        }
        else if (label == LABEL_SET_RARITY)
        {
            CompleteRecord(rec, normalizeShared(valueCell->m_text), setName, cards);
        }
    }
    return cards;
}

void AddSpoilerCards(CCardList& list, std::vector<SpoilerCard> cards, QStringList& setIds)
{
    // Ids (by value, as the list compares them) that this table put into the list.
    std::unordered_set<int, KeyedIntHash> added;
    added.reserve(cards.size());
    setIds.reserve(setIds.size() + qsizetype(cards.size()));
    list.ReserveCards(int(cards.size()));
    for (SpoilerCard& entry : cards)
    {
        if (entry.kind != SPOILER_ORDINARY)
            continue;
        const QString id = entry.card.m_fields[FIELD_ID];
        list.AddCard(std::move(entry.card));
        setIds.append(id);
        added.insert(StrToInt(id));
    }
    for (SpoilerCard& entry : cards)
    {
        if (entry.kind == SPOILER_ORDINARY)
            continue;
        const QString id = entry.card.m_fields[FIELD_ID];
        // A card listed before this table (an earlier download of the set) is replaced, never merged
        // into: it may be this very half or face, added on its own last time.
        if (added.count(StrToInt(id)) && list.FindCardRow(id) >= 0)
        {
            if (entry.kind == SPOILER_SPLIT_HALF)
                list.AppendSplitHalf(entry.card);
            else
                list.AppendOtherFace(entry.card);
            continue;
        }
        list.AddCard(std::move(entry.card));
        setIds.append(id);
        added.insert(StrToInt(id));
    }
}
