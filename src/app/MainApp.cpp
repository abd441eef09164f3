#include "app/MainApp.h"

#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "platform/MessageBoxWindow.h"

#include <QApplication>
#include <QIcon>

int CMainApp::InitInstance()
{
    InitAppResources();
    platform::InstallMessageBoxWindows();
    // The settings live under the program's own name with no company above it (Settings.cpp); Qt 6
    // is DPI-aware by itself.
    QApplication::setApplicationName(QStringLiteral("Kestrelon"));
    QApplication::setOrganizationName(QString());
    QApplication::setWindowIcon(QIcon(kProgramIcon));

    // The one window: the program ends when it closes.
    CMainDlg dlg;
    dlg.exec();
    return 0;
}
