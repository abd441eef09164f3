#pragma once
// Where the printings of a card go in the card list. The compact spoiler, the language pages and the details
// pages share one rule, so that a download started again, or a site that added a printing, gives the same
// rows as a first download:
// - a printing listed before the card goes just above the card's row, in list order;
// - a printing listed after the card goes right after the row of the printing listed before it (the
//   card's own row for the first), whether that row was added now or was a row already and overwritten
//   where it stands.
// A printing that is a row already is overwritten in place and adds none.
#include <QString>
#include <QStringList>
#include <unordered_set>

class CCardList;

// True for a text that can name a printing: it starts with a digit (the list keys rows by the id's value,
// so an empty id or one without a leading digit would stand for a card of its own).
bool IsPrintingId(const QString& id);

// A card's printings in the order a page lists them, each card once by the value the list keys it by.
class CPrintingList
{
public:
    // Appends to ids, which must outlive this object; ids already there count as listed.
    explicit CPrintingList(QStringList& ids);
    // Appends id unless it is not a printing id or the list holds it (by value) already.
    bool Append(const QString& id);
    bool Contains(const QString& id) const;
    const QStringList& Ids() const { return *m_ids; }

private:
    QStringList* m_ids;
    std::unordered_set<int> m_keys;
};

// Whether two ids name the same row of the list.
bool SameCardId(const QString& a, const QString& b);

// Numbers the printings "1", "2" ... in list order: the card takes its own number, every other printing
// becomes a copy of the card placed by the rule above. Runs on the UI thread.
void PlaceVariants(CCardList& list, const QString& cardId, const QStringList& printings);

// Puts translated printings right after the card, in list order, each a copy of the card with its id,
// the number (empty for a single printing) and the language. The caller removes the card afterwards.
// Runs on the UI thread.
void PlaceTranslations(CCardList& list, const QString& cardId, const QStringList& printings,
                       const QString& lang, bool bNumbered);
