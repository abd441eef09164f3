#pragma once
// A card's language pages: its printings in the job's language take the English row's place.
#include <QString>
#include <QStringList>
#include <vector>

class CDownloadJob;
class CXmlNode;
class CCardList;

// One entry of a language table in walk order: a printing's id in the language, or a link to a further
// page of the table (only read from the first page).
struct LanguageEntry
{
    QString id;    // the printing's id, empty for a page link
    int page = -1; // the linked page's index, -1 for a printing
};

// Reads the language pages of the card (page 0 and, from it, every page it links), appends the ids of its
// printings in the job's language to printings and, from page 0, puts them into the card list in place of the
// English card. False when a page could not be had or had no printings table.
bool ReadLanguagePage(CDownloadJob* pJob, const QString& cardId, QStringList& printings, int page);

// The entries of a "cardList" table for the language (no network, no card list). Paging links only count
// when bFirstPage is set.
std::vector<LanguageEntry> ReadLanguageTable(const CXmlNode* pTable, const QString& language,
                                             bool bFirstPage);

// Replaces the English card by its printings in the language, numbered from "1" when there are several;
// a split card takes only the first. Runs on the UI thread.
void ApplyTranslations(CCardList& list, const QString& cardId, const QStringList& printings,
                       const QString& language);
