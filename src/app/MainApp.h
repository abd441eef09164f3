#pragma once
// The application: runs the main window modally; the program ends when it closes.
class CMainApp
{
public:
    // Expects the QApplication to exist; returns the process's exit code.
    int InitInstance();
    // The program's name, icon and desktop entry ("kestrelon.desktop", which the launcher progress names).
    static void InitIdentity();
};
