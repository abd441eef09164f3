#include "download/CompactSpoiler.h"

#include "cards/CardListCtrl.h"
#include "cards/CardListCtrl.h"
#include "download/CardText.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "platform/Platform.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <QSet>
#include <algorithm>

std::vector<CompactRow> ReadCompactTable(const CXmlNode* pTable, const QString& setCode)
{
    std::vector<CompactRow> rows;
    const int count = pTable->GetChildCount();
    // The first row holds the headings.
    for (int i = 1; i < count; ++i)
    {
        const CXmlNode* tr = pTable->GetChild(i);
        if (tr->m_name != "tr" || tr->GetChildCount() < 6)
            continue;
        const CXmlNode* cardCell = tr->GetChild(0);
        const CXmlNode* printCell = tr->GetChild(5);
        if (cardCell->m_name != "td" || printCell->m_name != "td" || !cardCell->HasChild("a") ||
            !printCell->HasChild("div"))
            continue;
        CompactRow row;
        row.id = GetUrlParam(cardCell->GetChild("a")->GetAttribute("href"), "multiverseid");
        if (row.id.isEmpty())
            continue;

        const CXmlNode* div = printCell->GetChild("div");
        const int links = div->GetChildCount();
        QSet<QString> seen; // a hash, so a cell with very many links stays linear
        for (int k = 0; k < links; ++k)
        {
            const CXmlNode* a = div->GetChild(k);
            if (a->m_name != "a" || !a->HasChild("img"))
                continue;
            if (GetUrlParam(a->GetChild("img")->GetAttribute("src"), "set") != setCode)
                continue;
            const QString printing = GetUrlParam(a->GetAttribute("href"), "multiverseid");
            // A printing linked twice is numbered and placed once.
            if (printing.isEmpty() || seen.contains(printing))
                continue;
            seen.insert(printing);
            row.printings.append(printing);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ApplyCompactRow(CCardListCtrl& list, const CompactRow& row)
{
    // Split cards keep their one row.
    if (list.GetCardName(row.id).contains(QStringLiteral(" // ")))
        return;
    if (row.printings.size() < 2)
        return;
    int offset = 0;
    for (qsizetype k = 0; k < row.printings.size(); ++k)
    {
        const QString& printing = row.printings[k];
        const QString altArt = QString::number(k + 1);
        if (printing == row.id)
        {
            list.SetCardAltArt(row.id, altArt);
            offset = 1;
            continue;
        }
        const int base = list.FindCardRow(row.id);
        if (base < 0)
            continue;
        // A printing already listed is overwritten where it stands and takes no place next to the card,
        // so only a new row moves the place of the next one.
        const bool bListed = list.FindCardRow(printing) >= 0;
        const int place = std::min(offset, list.GetItemCount() - base);
        list.InsertCardVariant(row.id, printing, altArt, place);
        if (offset > 0 && !bListed)
            ++offset;
    }
}

bool ReadCompactSpoiler(CDownloadJob* pJob, const QString& setName)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    pDlg->SetStatusText(setName + QStringLiteral(" Compact Spoiler"));

    CXmlDocument doc;
    const QString url = TessarilBaseUrl() +
                        QStringLiteral("/Pages/Search/Default.aspx?output=compact&set=[\"") +
                        UrlEncodeForm(setName) + QStringLiteral("\"]&special=true");
    if (!DownloadPage(url, pJob, &doc))
        return false;

    const CXmlNode* table = FindXmlElement(static_cast<const CXmlNode*>(&doc), "table", "class", "compact");
    if (!table)
    {
        platform::MessageBox(QStringLiteral("'compact' table not found for set ") + setName, MB_OK);
        return false;
    }

    QString setCode;
    const qsizetype index = pJob->m_setNames.indexOf(setName);
    if (index >= 0 && index < pJob->m_setCodes.size())
        setCode = pJob->m_setCodes[index];

    const std::vector<CompactRow> rows = ReadCompactTable(table, setCode);
    platform::RunOnUiThread(
        [pDlg, &rows]
        {
            platform::WindowUpdateLock lock(&pDlg->GetCardList());
            CCardListCtrl& list = pDlg->GetCardList();
            for (const CompactRow& row : rows)
                ApplyCompactRow(list, row);
        });
    pDlg->UpdateCardCount();
    return true;
}
