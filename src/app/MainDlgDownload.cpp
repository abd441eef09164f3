// The download commands that ask for a folder, and closing the window while a download runs.
#include "app/MainDlg.h"

#include "app/ResourceIds.h"
#include "app/Settings.h"
#include "app/StartDownload.h"
#include "download/DownloadJob.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "util/HttpClient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>

namespace
{
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel the download in progress?");

// Swallows user input while it is installed.
class InputEater : public QObject
{
public:
    // Returning true consumes key, mouse, wheel, touch and context-menu events; every other event,
    // such as painting, timers and queued calls, passes on.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type())
        {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};
} // namespace

// For example, with the format and category bits set and no set or language field, the prompt is
// "A folder for each image format selected and a subfolder for each category needed will be
// created in the location you select."; with no bits, "A folder will be created in the location
// you select."
QString CMainDlg::ImagesFolderPrompt(int nSubfolder)
{
    QString prompt = QStringLiteral("A folder");
    bool first = true;
    if (nSubfolder & SUBFOLDER_FORMAT)
    {
        prompt += QStringLiteral(" for each image format selected");
        first = false;
    }
    if (nSubfolder & SUBFOLDER_CATEGORY)
    {
        if (!first)
            prompt += QStringLiteral(" and a subfolder");
        prompt += QStringLiteral(" for each category needed");
        first = false;
    }
    // The set rule is a multi-bit field, so it is compared with its none value rather than tested
    // as a single bit.
    if ((nSubfolder & SUBFOLDER_SET_MASK) != SUBFOLDER_SET_NONE)
    {
        if (!first)
            prompt += QStringLiteral(" and a subfolder");
        prompt += QStringLiteral(" for each set needed");
        first = false;
    }
    if (nSubfolder & SUBFOLDER_LANGUAGE_MASK)
    {
        if (!first)
            prompt += QStringLiteral(" and a subfolder");
        prompt += QStringLiteral(" for each language needed");
    }
    return prompt + QStringLiteral(" will be created in the location you select.");
}

void CMainDlg::OnDownloadImages()
{
    // Checked before the folder dialog, so no folder is asked for when nothing would be
    // downloaded.
    if (m_nImageFormat == 0)
    {
        platform::MessageBox(
            QStringLiteral(
                "No Image Formats selected. Please select at least one format under the Options menu."),
            MB_OK);
        return;
    }
    QString folder;
    if (!BrowseForFolder(ImagesFolderPrompt(m_nSubfolder), folder))
        return;
    StartDownload(this, ID_DOWNLOAD_IMAGES, &folder);
}

void CMainDlg::OnDownloadSymbols(unsigned nCommand)
{
    // A zero mask means every size was switched off through OnSymbolSize.
    if (m_nSymbolSize == 0)
    {
        platform::MessageBox(
            QStringLiteral(
                "No Symbol Sizes selected. Please select at least one size under the Options menu."),
            MB_OK);
        return;
    }
    QString folder;
    if (!BrowseForFolder(
            QStringLiteral(
                "A folder for each symbol size selected will be created in the location you select."),
            folder))
        return;
    StartDownload(this, nCommand, &folder);
}

void CMainDlg::OnDownloadSetSymbols()
{
    OnDownloadSymbols(ID_DOWNLOAD_SETSYMBOLS);
}

void CMainDlg::OnDownloadManaSymbols()
{
    OnDownloadSymbols(ID_DOWNLOAD_MANASYMBOLS);
}

bool CMainDlg::BrowseForFolder(const QString& prompt, QString& folder)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Folder;
    request.title = prompt;
    // It opens where the last file dialog left the current directory.
    request.initialPath = QDir::currentPath();
    const platform::FileDialogResult chosen = platform::ShowFileDialog(this, request);
    // An accepted dialog that returns an empty path counts as no choice.
    if (!chosen.accepted || chosen.path.isEmpty())
        return false;
    folder = chosen.path;
    return true;
}

void CMainDlg::OnExit()
{
    // Queued, so the close and its questions run after OnCommand has finished, including its
    // UpdateCommandStates.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool CMainDlg::OnClose()
{
    // A close asked for while the questions below are open is the same close.
    if (m_bClosing)
        return false;
    m_bClosing = true;
    // The destructor clears m_bClosing on every return, including the early ones, so a later close
    // asks its questions again.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_bClosing};

    if (IsWorkerRunning())
    {
        // Any answer but Yes keeps the window open and the download running.
        if (platform::AskJobQuestion(kCancelQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
        // With the flag set, IsCommandEnabled refuses Cancel, so the refresh greys the command as
        // well as the button.
        GetHttpClient()->m_bCancel = true;
        m_btnCancel.setEnabled(false);
        UpdateCommandStates();
        // The worker's calls into the window are served until it has ended; input waits meanwhile and is
        // dropped below.
        WaitForWorker();
        // Installed on the whole application while the queued events are processed, so clicks and
        // keys made during the wait are discarded instead of acting on the window.
        InputEater eater;
        qApp->installEventFilter(&eater);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&eater);
        // The worker has ended, so the refresh enables the file and download commands again.
        UpdateCommandStates();
    }
    // Even after a cancelled download, a Cancel answer here keeps the window open.
    return AskSaveChanges();
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event is what keeps the window open.
    if (!OnClose())
    {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
