/*
 * Copies the main window's options, code sets, symbol lists and set names into a new job and
 * starts it, then refreshes the window's command states.
 */
#include "app/StartDownload.h"

#include "app/MainDlg.h"
#include "download/DownloadJob.h"

void StartDownload(CMainDlg* pDlg, unsigned nCommand, const QString* pFolder)
{
    // A request made while a worker runs is dropped without notice.
    if (IsWorkerRunning())
        return;
    auto* pJob = new CDownloadJob;
    pJob->m_pDlg = pDlg;
    pJob->m_nLanguage = pDlg->m_nLanguage;
    pJob->m_bExtraInfo = pDlg->m_bExtraInfo != 0;
    pJob->m_nImageSource = pDlg->m_nImageSource;
    pJob->m_nImageFormat = pDlg->m_nImageFormat;
    pJob->m_nSubfolder = pDlg->m_nSubfolder;
    pJob->m_nFilename = pDlg->m_nFilename;
    pJob->m_nSymbolSize = pDlg->m_nSymbolSize;
    pJob->m_setCategories = pDlg->m_setCategories;
    pJob->m_setCodes = pDlg->m_setCodes;
    pJob->m_setAltCodes = pDlg->m_setAltCodes;
    pJob->m_setAltNames = pDlg->m_setAltNames;
    pJob->m_symbols = pDlg->m_symbols;
    pJob->m_symbolNames = pDlg->m_symbolNames;
    // The set names are copied from the combo box items in their order, and the current index is
    // stored beside them.
    for (int i = 0; i < pDlg->m_comboSets.count(); ++i)
        pJob->m_setNames.append(pDlg->m_comboSets.itemText(i));
    pJob->m_nSet = pDlg->m_comboSets.currentIndex();
    pJob->m_bAllAfter = pDlg->m_checkAllAfter.isChecked();
    pJob->m_nCommand = nCommand;
    if (pFolder)
        pJob->m_strFolder = *pFolder;
    StartDownloadJob(pJob);
    // Outside the worker lock, which the command states read.
    pDlg->UpdateCommandStates();
}
