#pragma once
// The Card Database task: per set the text spoiler into the card list, then the set's page steps.
#include "cards/CardInfo.h"

#include <QString>
#include <QStringList>
#include <vector>

class CDownloadJob;
class CXmlNode;
class CCardList;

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

// The task of the Card Database command: one set, or with "And all Sets After" every set from the
// selected one on. False at the first set that fails.
bool DownloadCardDatabase(CDownloadJob* pJob);

// One set: its text spoiler, then the page steps over its own cards. bDriveTotal: the set is the whole
// job and moves the total bar by its own steps.
bool DownloadSet(CDownloadJob* pJob, const QString& setName, bool bDriveTotal);

// The cards of a text-spoiler table in table order (no network, no card list).
std::vector<SpoilerCard> ReadSpoilerTable(const CXmlNode* pTable, const QString& setName);

// Puts the cards of one table into the list: ordinary cards at once, then the split halves and other
// faces, each merged into the card this table added with its id, or else added (replacing a listed
// card). Appends the ids the set put into the list to setIds. Runs on the UI thread. The records are moved
// into the list.
void AddSpoilerCards(CCardList& list, std::vector<SpoilerCard> cards, QStringList& setIds);
