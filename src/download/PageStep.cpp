/*
 * Runs one page step: sets the status line, for a card after reading its name from the card list,
 * then fetches, parses and reads the page, and either shows the missing element's message or hands
 * apply to the card list.
 */
#include "download/PageStep.h"

#include "cards/CardList.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "platform/Platform.h"
#include "util/XmlDocument.h"

bool RunPageStep(CDownloadJob* pJob, PageStep& step)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    if (!step.pCardId)
        pDlg->SetStatusText(step.name + step.status);
    else
        // One hand-over for the name and the status: a card's pages are quick to read and many.
        pDlg->ReadCards(
            [&](const CCardList& list)
            {
                step.name = list.GetCardName(*step.pCardId);
                pDlg->SetStatusText(step.name + step.status);
            });

    QString missing;
    {
        // The parsed document lives only in this block, so its memory is freed before the message
        // box or the card change.
        CXmlDocument doc;
        if (!DownloadPage(step.url, pJob, &doc))
            return false;
        missing = step.read(&doc);
    }
    if (!missing.isEmpty())
    {
        platform::MessageBox(missing + step.name, MB_OK);
        return false;
    }
    if (step.apply)
        pDlg->ChangeCards(step.apply);
    return true;
}
