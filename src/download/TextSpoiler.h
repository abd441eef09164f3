#pragma once
// The text spoiler of a set: its table read into cards, and the cards put into the card list.
#include "cards/CardInfo.h"

#include <QString>
#include <QStringList>
#include <vector>

class CCardList;
class CXmlNode;

// Kinds of a card read from the text spoiler.
enum SpoilerCardKind
{
    SPOILER_ORDINARY = 0,
    SPOILER_SPLIT_HALF = 1, // the second half of a split card, merged after the table
    SPOILER_OTHER_FACE = 2, // the other face of a flip card, merged after the table
};

struct SpoilerCard
{
    int kind = SPOILER_ORDINARY;
    CCardInfo card;
};

// The cards of a text-spoiler table in table order (no network, no card list).
std::vector<SpoilerCard> ReadSpoilerTable(const CXmlNode* pTable, const QString& setName);

// Puts the cards of one table into the list: ordinary cards at once, then the split halves and other
// faces, each merged into the card this table added with its id, or else added (replacing a listed
// card). Appends the ids the set put into the list to setIds. Runs on the UI thread. The records are moved
// into the list.
void AddSpoilerCards(CCardList& list, std::vector<SpoilerCard> cards, QStringList& setIds);
