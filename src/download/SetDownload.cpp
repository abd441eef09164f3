/*
 * Downloads the card database a set at a time. DownloadCardDatabase picks the selected set, or
 * every set from it to the end of the list. DownloadSet reads the set's text spoiler into the card
 * list and gathers the ids it added. It then walks those ids through the compact spoiler, or
 * through each card's language page, details page or both. The total progress bar is moved per set
 * when several sets run, and by DownloadSet's own steps otherwise.
 */
#include "download/SetDownload.h"

#include "cards/CardList.h"
#include "download/CompactSpoiler.h"
#include "download/DetailsPage.h"
#include "download/DownloadJob.h"
#include "download/LanguagePage.h"
#include "download/PageDownload.h"
#include "download/PageStep.h"
#include "download/TextSpoiler.h"
#include "platform/Platform.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

bool DownloadSet(CDownloadJob* pJob, const QString& setName, bool bDriveTotal)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    // Filled by apply with the ids AddSpoilerCards put into the list; the per-card loop below
    // walks them in that order.
    QStringList setIds;
    {
        std::vector<SpoilerCard> cards;
        PageStep step;
        step.name = setName;
        step.status = QStringLiteral(" Text Spoiler");
        step.url = TessarilBaseUrl() +
                   QStringLiteral("/Pages/Search/Default.aspx?output=spoiler&method=text&set=[\"") +
                   UrlEncodeForm(setName) + QStringLiteral("\"]&special=true");
        // The lambdas capture cards and setIds by reference, so the step cannot outlive this
        // block.
        step.read = [&](const CXmlNode* pRoot) -> QString
        {
            const CXmlNode* div = FindXmlElement(pRoot, "div", "class", "textspoiler");
            if (!div)
                return QStringLiteral("'textspoiler' div not found for set ");
            if (!div->HasChild("table"))
                return QStringLiteral("'table' tag not found for set ");
            cards = ReadSpoilerTable(div->GetChild("table"), setName);
            return QString();
        };
        // The whole table moves into the list in one hand-over.
        step.apply = [&](CCardList& list) { AddSpoilerCards(list, std::move(cards), setIds); };
        if (!RunPageStep(pJob, step))
            return false;
    }

    // With language 0 and no extra info, the compact spoiler alone finishes the set, in two total
    // steps.
    if (pJob->m_nLanguage == 0 && !pJob->m_bExtraInfo)
    {
        if (bDriveTotal)
            pDlg->SetTotalProgress(1, 2);
        if (!ReadCompactSpoiler(pJob, setName))
            return false;
        if (bDriveTotal)
            pDlg->SetTotalProgress(2, -1);
        return true;
    }

    // One language page or details page (or both) per card of this set.
    const int n = int(setIds.size());
    // With 3 cards the bar shows 1 of 4, then 1, 2 and 3 as each card starts, and 4 at the end.
    if (bDriveTotal)
        pDlg->SetTotalProgress(1, n + 1);
    for (int k = 0; k < n; ++k)
    {
        if (bDriveTotal)
            pDlg->SetTotalProgress(k + 1, -1);
        const QString& id = setIds[k];
        if (pJob->m_nLanguage == 0)
        {
            if (!ReadDetailsPage(pJob, id, nullptr, true))
                return false;
            continue;
        }
        QStringList printings;
        if (!ReadLanguagePage(pJob, id, printings, 0))
            return false;
        if (!pJob->m_bExtraInfo)
            continue;
        // When the language page found printings, the first printing's details page is read with
        // the whole list passed along; otherwise the card's own id is used.
        const bool bRead = printings.isEmpty() ? ReadDetailsPage(pJob, id, nullptr, true)
                                               : ReadDetailsPage(pJob, printings[0], &printings, true);
        if (!bRead)
            return false;
    }
    if (bDriveTotal)
        pDlg->SetTotalProgress(n + 1, -1);
    return true;
}

bool DownloadCardDatabase(CDownloadJob* pJob)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    const int s = pJob->m_nSet;
    const int n = int(pJob->m_setNames.size());
    // Also catches an empty set list, where no index is valid.
    if (s < 0 || s >= n)
    {
        platform::MessageBox(QStringLiteral("There is no set to download: the set list is empty."), MB_OK);
        return false;
    }

    if (pJob->m_bAllAfter)
    {
        // Each set counts as one step here: with s = 2 and n = 5 the bar shows 0, 1 and 2 of 3,
        // then 3, and DownloadSet leaves the bar alone.
        pDlg->SetTotalProgress(0, n - s);
        for (int i = s; i < n; ++i)
        {
            pDlg->SetTotalProgress(i - s, -1);
            if (!DownloadSet(pJob, pJob->m_setNames[i], false))
                return false;
        }
        pDlg->SetTotalProgress(n - s, -1);
        return true;
    }
    pDlg->SetTotalProgress(0, 1);
    return DownloadSet(pJob, pJob->m_setNames[s], true);
}
