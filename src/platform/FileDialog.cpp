/*
 * Shows open, save and folder dialogs through Qt's non-native QFileDialog, or hands the request to
 * a test hook when one is set. ShowFileDialog reads the hook under a mutex, then picks the hook,
 * the folder dialog or the file dialog. After an accepted open or save it moves the process's
 * current directory to the chosen file's folder, which is where the next file dialog starts. The
 * file dialog preselects the requested filter, and every filter change resets the default suffix
 * from that filter's first pattern.
 */
#include "platform/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <algorithm>
#include <mutex>

namespace platform
{
namespace
{
std::mutex s_hookMutex;
FileDialogHook s_hook;

// The patterns of a filter: the words inside its last parentheses.
QStringList FilterPatterns(const QString& filter)
{
    // Example: "Images (*.png *.jpg)" gives {"*.png", "*.jpg"}; a filter with no parentheses, or
    // with ')' before the last '(', gives an empty list.
    const int open = filter.lastIndexOf(u'(');
    const int close = filter.lastIndexOf(u')');
    if (open < 0 || close < open)
        return {};
    return filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
}

// A typed name without an extension gets the chosen filter's extension, or the default one where the
// filter names none.
QString SuffixFor(const QString& filter, const QString& defaultSuffix)
{
    const QStringList patterns = FilterPatterns(filter);
    // Example: "Text (*.txt)" gives "txt", while "All (*.*)" leaves "*", which holds a wildcard,
    // so the default suffix is used.
    if (!patterns.isEmpty() && patterns[0].startsWith(QLatin1String("*.")))
    {
        const QString ext = patterns[0].mid(2);
        if (!ext.isEmpty() && !ext.contains(u'*') && !ext.contains(u'?'))
            return ext;
    }
    return defaultSuffix;
}

FileDialogResult ShowFolderDialog(QWidget* parent, const FileDialogRequest& request)
{
    FileDialogResult result;
    result.path =
        QFileDialog::getExistingDirectory(parent, request.title, request.initialPath,
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty path is how the folder dialog reports a cancel.
    result.accepted = !result.path.isEmpty();
    return result;
}

FileDialogResult ShowFileDialogBox(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    if (request.kind == FileDialogRequest::Save)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    else
    {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setDirectory(QDir::currentPath());
    dialog.setNameFilters(request.filters);

    // An out-of-range index is pulled into range: 5 with three filters becomes 2, and with no
    // filters it becomes 0.
    int index = std::clamp(request.filterIndex, 0, std::max(0, int(request.filters.size()) - 1));
    auto applyFilter = [&](int i)
    {
        // A filter text that is not in the request gives index -1 and is ignored.
        if (i < 0 || i >= request.filters.size())
            return;
        index = i;
        dialog.setDefaultSuffix(SuffixFor(request.filters[i], request.defaultSuffix));
        // "*.*" stands for every file, those without an extension too.
        if (FilterPatterns(request.filters[i]).contains(QStringLiteral("*.*")))
        {
            // Only when the dialog's own file system model is found; otherwise the listing keeps
            // the dialog's filter.
            if (auto* model = dialog.findChild<QFileSystemModel*>())
                model->setNameFilters({QStringLiteral("*")});
        }
    };
    // The queued connection runs the lambda from the event loop after the signal's emitter has
    // returned, so the suffix and model filter set here come after the dialog's own handling of
    // the change.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&](const QString& filter) { applyFilter(int(request.filters.indexOf(filter))); },
        Qt::QueuedConnection);
    if (!request.filters.isEmpty())
    {
        // The starting filter is applied directly rather than through the signal.
        dialog.selectNameFilter(request.filters[index]);
        applyFilter(index);
    }
    if (!request.initialPath.isEmpty())
        dialog.selectFile(request.initialPath);

    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    // If the dialog's filter text matches none of the request's filters, the index last applied is
    // reported.
    const int chosen = int(request.filters.indexOf(dialog.selectedNameFilter()));
    result.accepted = true;
    result.path = dialog.selectedFiles().first();
    result.filterIndex = chosen >= 0 ? chosen : index;
    return result;
}
} // namespace

FileDialogResult ShowFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    FileDialogHook hook;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        // The hook is copied out so it runs without the lock held.
        hook = s_hook;
    }
    FileDialogResult result;
    if (hook)
        result = hook(request);
    else if (request.kind == FileDialogRequest::Folder)
        result = ShowFolderDialog(parent, request);
    else
        result = ShowFileDialogBox(parent, request);

    if (result.accepted && request.kind != FileDialogRequest::Folder)
    {
        // The system's dialog leaves the current directory where the file was chosen.
        const QString folder = QFileInfo(result.path).absolutePath();
        // A path whose folder does not exist leaves the current directory unchanged.
        if (QFileInfo(folder).isDir())
            QDir::setCurrent(folder);
    }
    return result;
}

void SetFileDialogHook(FileDialogHook hook)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hook = std::move(hook);
}
} // namespace platform
