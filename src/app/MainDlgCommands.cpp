// The dispatch of the main window's commands.
#include "app/MainDlg.h"

#include "app/ResourceIds.h"

#include <QAction>

void CMainDlg::OnCommand(unsigned id)
{
    switch (id)
    {
    case ID_VIEW_SKIN:
        OnViewSkin();
        break;
    case ID_HELP_ABOUT:
        OnAppAbout();
        break;
    case ID_DOWNLOAD_DATABASE:
        OnDownloadDatabase();
        break;
    case ID_DOWNLOAD_CANCEL:
        OnCancelDownload();
        break;
    default:
        break;
    }
    UpdateCommandStates();
}

void CMainDlg::UpdateCommandStates()
{
    if (auto it = m_commands.find(ID_VIEW_SKIN); it != m_commands.end())
        it->second->setChecked(m_bUseSkin != 0);
}
