#pragma once
// The application: runs the main window modally; the program ends when it closes.
class CMainApp
{
public:
    // Expects the QApplication to exist; returns the process's exit code.
    int InitInstance();
};
