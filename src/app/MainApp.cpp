#include "app/MainApp.h"

#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "platform/MessageBoxWindow.h"

#include <QApplication>
#include <QIcon>

void CMainApp::InitIdentity()
{
    // The settings live under the program's own name with no company above it (Settings.cpp); Qt 6
    // is DPI-aware by itself.
    QApplication::setApplicationName(QStringLiteral("Kestrelon"));
    QApplication::setOrganizationName(QString());
    QApplication::setWindowIcon(QIcon(kProgramIcon));
    // Docks match the window and its launcher progress to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrelon"));
}

int CMainApp::InitInstance()
{
    InitAppResources();
    InitIdentity();
    platform::InstallMessageBoxWindows();

    // The one window: the program ends when it closes.
    CMainDlg dlg;
    dlg.exec();
    return 0;
}
