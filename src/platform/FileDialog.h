#pragma once
// The open, save and folder dialogs, with a hook through which tests answer them.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform
{
struct FileDialogRequest
{
    enum Kind
    {
        Open,
        Save,
        Folder
    };
    Kind kind = Open;
    QString title;         // the folder prompt; empty for the file dialogs' own titles
    QString defaultSuffix; // appended to a typed name without an extension
    QString initialPath;   // the file name a save dialog starts with, or the folder a folder dialog opens on
    QStringList filters;   // "Label (*.ext *.ext2)", in order
    int filterIndex = 0;   // the filter preselected, 0-based
};

struct FileDialogResult
{
    bool accepted = false;
    QString path;
    int filterIndex = 0; // the filter in force when the user confirmed, 0-based
};

// Shows the dialog. An accepted open or save dialog leaves the process's current directory at the chosen
// file's folder, as the system's file dialogs do; a folder dialog leaves it alone.
FileDialogResult ShowFileDialog(QWidget* parent, const FileDialogRequest& request);

// Test hook: while set, every dialog is handed to it instead of being shown.
using FileDialogHook = std::function<FileDialogResult(const FileDialogRequest& request)>;
void SetFileDialogHook(FileDialogHook hook);
} // namespace platform
