#pragma once
// The boxes of platform::MessageBox as windows (QMessageBox with the application's title).
class QWidget;

namespace platform
{
// Makes platform::MessageBox show its boxes; the program calls it once at start.
void InstallMessageBoxWindows();

// The window that owns every box: the application's main window registers itself, so that a box raised
// while the program is in the background is not left without an owner. While one of that window's own
// modal dialogs is open, the dialog owns the box. With none registered, the active window does.
void SetMessageBoxOwner(QWidget* owner);
// The owner the next box gets. UI thread.
QWidget* MessageBoxOwner();
} // namespace platform
