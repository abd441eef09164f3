#include "app/MainApp.h"

#include "app/MainDlg.h"

#include <QApplication>

int CMainApp::InitInstance()
{
    QApplication::setApplicationName(QStringLiteral("Kestrelon"));
    CMainDlg dlg;
    dlg.exec();
    return 0;
}
