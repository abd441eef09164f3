#pragma once
// Starting a download job from the main window.
#include <QString>

class CMainDlg;

// Builds the job from the main window (a snapshot of its options and lists) and starts it; runs on the UI
// thread.
void StartDownload(CMainDlg* pDlg, unsigned nCommand, const QString* pFolder);
