#pragma once
// A card's details page: printed name, type and text, flavor, watermark, collector number, artist and
// rulings, and in English the card's alternate-art printings.
#include <QString>
#include <QStringList>

class CDownloadJob;
class CXmlNode;

// The eight values a details page gives, in field order.
struct CardDetails
{
    QString printedName, printedType, printedRules, flavor, watermark, cardNum, artist, rulings;
};

// What a details page holds for one card (no network, no card list).
struct DetailsPageData
{
    // The message, without the card's name, for the first element the page lacks; empty when whole.
    QString missing;
    // The variations were read: they were asked for and the page had them. Also true when the page then
    // lacked its right column, which is read after them.
    bool bVariationsRead = false;
    QStringList variations; // the printings the variations list, in page order, each once
    bool bTwoFaced = false;
    CardDetails details;
};

// Reads the page of cardId below pRoot. bVariations: read the variations too.
DetailsPageData ReadDetailsDocument(const CXmlNode* pRoot, const QString& cardId, bool bVariations,
                                    const QStringList& symbols, const QStringList& symbolNames);

// Takes the other half of a split card's text ("\n//\n" and three lines after it) out of rules and adds
// its type line, the third of those lines, to type. Leaves both as they are when a line end is missing.
void FoldSplitText(QString& rules, QString& type);

// Reads the card's details page and stores its values. printings: the card's printings in another language
// (cardId first), or null. bPrintings: handle the printings (the passed ones, or else the variations of
// the page, which become numbered rows next to the card), storing the shared values for each and reading
// each one's own page. False when a page could not be had or lacked an element it needs.
bool ReadDetailsPage(CDownloadJob* pJob, const QString& cardId, const QStringList* printings,
                     bool bPrintings);
