#include "download/PrintingRows.h"

#include "cards/CardList.h"
#include "util/StringUtils.h"

namespace
{
// Places one printing: above the card while no printing has been placed after it (prevId empty),
// otherwise right after prevId's row. The row after prevId is never past the end of the list. prevId's
// row is a copy of the card (or the card itself), so copying it gives the same fields as copying the card.
void PlacePrinting(CCardList& list, const QString& cardId, const QString& prevId, const QString& id,
                   const QString& altArt, const QString* lang)
{
    const QString& base = prevId.isEmpty() ? cardId : prevId;
    const int offset = prevId.isEmpty() ? 0 : 1;
    if (lang)
        list.InsertTranslation(base, id, altArt, *lang, offset);
    else
        list.InsertCardVariant(base, id, altArt, offset);
}
} // namespace

bool IsPrintingId(const QString& id)
{
    return !id.isEmpty() && id.at(0) >= QLatin1Char('0') && id.at(0) <= QLatin1Char('9');
}

CPrintingList::CPrintingList(QStringList& ids) : m_ids(&ids)
{
    for (const QString& id : ids)
        m_keys.insert(StrToInt(id));
}

bool CPrintingList::Append(const QString& id)
{
    if (!IsPrintingId(id) || !m_keys.insert(StrToInt(id)).second)
        return false;
    m_ids->append(id);
    return true;
}

bool CPrintingList::Contains(const QString& id) const
{
    return IsPrintingId(id) && m_keys.count(StrToInt(id)) != 0;
}

bool SameCardId(const QString& a, const QString& b)
{
    return a == b || StrToInt(a) == StrToInt(b);
}

void PlaceVariants(CCardList& list, const QString& cardId, const QStringList& printings)
{
    if (list.FindCardRow(cardId) < 0)
        return;
    QString prevId;
    for (qsizetype i = 0; i < printings.size(); ++i)
    {
        const QString& id = printings[i];
        const QString altArt = QString::number(i + 1);
        if (SameCardId(id, cardId))
        {
            list.SetCardAltArt(cardId, altArt);
            prevId = cardId;
            continue;
        }
        PlacePrinting(list, cardId, prevId, id, altArt, nullptr);
        if (!prevId.isEmpty())
            prevId = id;
    }
}

void PlaceTranslations(CCardList& list, const QString& cardId, const QStringList& printings,
                       const QString& lang, bool bNumbered)
{
    if (list.FindCardRow(cardId) < 0)
        return;
    QString prevId = cardId;
    for (qsizetype i = 0; i < printings.size(); ++i)
    {
        const QString& id = printings[i];
        if (SameCardId(id, cardId))
            continue; // it would take the card's row, which the caller then removes
        PlacePrinting(list, cardId, prevId, id, bNumbered ? QString::number(i + 1) : QString(), &lang);
        prevId = id;
    }
}
