/*
 * Reads a set's compact spoiler page through one PageStep and numbers its alternate-art printings.
 * The read callback finds the compact table, looks up the set's code and parses the rows with
 * ReadCompactTable, which touches no card list. The apply callback then passes each of those rows
 * to ApplyCompactRow. The rows vector is what the two callbacks share.
 */
#include "download/CompactSpoiler.h"

#include "cards/CardList.h"
#include "download/CardText.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "download/PageStep.h"
#include "download/PrintingRows.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

std::vector<CompactRow> ReadCompactTable(const CXmlNode* pTable, const QString& setCode)
{
    std::vector<CompactRow> rows;
    const int count = pTable->GetChildCount();
    // The first row holds the headings.
    for (int i = 1; i < count; ++i)
    {
        const CXmlNode* tr = pTable->GetChild(i);
        // The card link sits in the first cell and the printing links in the sixth, so shorter
        // rows are skipped.
        if (tr->m_name != "tr" || tr->GetChildCount() < 6)
            continue;
        const CXmlNode* cardCell = tr->GetChild(0);
        const CXmlNode* printCell = tr->GetChild(5);
        if (cardCell->m_name != "td" || printCell->m_name != "td" || !cardCell->HasChild("a") ||
            !printCell->HasChild("div"))
            continue;
        CompactRow row;
        // A row whose card link has no multiverseid parameter yields an empty id and is dropped.
        row.id = GetUrlParam(cardCell->GetChild("a")->GetAttribute("href"), "multiverseid");
        if (row.id.isEmpty())
            continue;

        // Appending through printings fills row.printings, which is moved into rows below.
        CPrintingList printings(row.printings);
        const CXmlNode* div = printCell->GetChild("div");
        const int links = div->GetChildCount();
        for (int k = 0; k < links; ++k)
        {
            const CXmlNode* a = div->GetChild(k);
            if (a->m_name != "a" || !a->HasChild("img"))
                continue;
            // Only links whose image src carries this set's code count, so printings of the same
            // card in other sets are left out.
            if (GetUrlParam(a->GetChild("img")->GetAttribute("src"), "set") != setCode)
                continue;
            // A printing linked twice is numbered and placed once.
            printings.Append(GetUrlParam(a->GetAttribute("href"), "multiverseid"));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ApplyCompactRow(CCardList& list, const CompactRow& row)
{
    // Split cards keep their one row.
    if (list.GetCardName(row.id).contains(QStringLiteral(" // ")))
        return;
    // With a single printing there is nothing to number around the card.
    if (row.printings.size() < 2)
        return;
    PlaceVariants(list, row.id, row.printings);
}

bool ReadCompactSpoiler(CDownloadJob* pJob, const QString& setName)
{
    std::vector<CompactRow> rows;
    PageStep step;
    step.name = setName;
    step.status = QStringLiteral(" Compact Spoiler");
    // The set name is form-encoded inside a bracketed, quoted list in the set parameter.
    step.url = TessarilBaseUrl() + QStringLiteral("/Pages/Search/Default.aspx?output=compact&set=[\"") +
               UrlEncodeForm(setName) + QStringLiteral("\"]&special=true");
    step.read = [&](const CXmlNode* pRoot) -> QString
    {
        const CXmlNode* table = FindXmlElement(pRoot, "table", "class", "compact");
        if (!table)
            return QStringLiteral("'compact' table not found for set ");
        QString setCode;
        // The code is taken from the same index in m_setCodes. A name not found, or an index past
        // the end of the codes, leaves setCode empty.
        const qsizetype index = pJob->m_setNames.indexOf(setName);
        if (index >= 0 && index < pJob->m_setCodes.size())
            setCode = pJob->m_setCodes[index];
        rows = ReadCompactTable(table, setCode);
        return QString();
    };
    step.apply = [&](CCardList& list)
    {
        for (const CompactRow& row : rows)
            ApplyCompactRow(list, row);
    };
    return RunPageStep(pJob, step);
}
