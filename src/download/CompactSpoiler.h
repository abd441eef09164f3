#pragma once
// The compact spoiler of a set: numbers the printings of cards with alternate art and lists each one.
#include <QString>
#include <QStringList>
#include <vector>

class CDownloadJob;
class CXmlNode;
class CCardList;

struct CompactRow
{
    QString id;            // the card's id
    QStringList printings; // its printings of the set in link order, each id once
};

// Reads the set's compact spoiler and puts its alternate-art printings into the card list.
bool ReadCompactSpoiler(CDownloadJob* pJob, const QString& setName);

// The rows of a compact table with their printings of the set setCode (no network, no card list).
std::vector<CompactRow> ReadCompactTable(const CXmlNode* pTable, const QString& setCode);

// Numbers the printings of one row around the listed card: the card keeps its row and takes its own
// number, the other printings become copies of it in link order. Runs on the UI thread.
void ApplyCompactRow(CCardList& list, const CompactRow& row);
