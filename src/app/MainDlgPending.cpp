// Placeholders until the skin and the About box arrive.
#include "app/MainDlg.h"

void CMainDlg::OnViewSkin()
{
    m_bUseSkin = !m_bUseSkin;
}

void CMainDlg::OnAppAbout() {}
