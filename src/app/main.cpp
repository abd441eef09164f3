/*
 * Builds the Qt application and the app object; the result of InitInstance is the exit code.
 */
#include "app/MainApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CMainApp theApp;
    return theApp.InitInstance();
}
