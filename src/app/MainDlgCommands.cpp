// The command table of the main window: dispatch, and the enable and check rules of every command.
#include "app/MainDlg.h"

#include "app/AppResources.h"
#include "app/ImageFormatsDlg.h"
#include "app/ResourceIds.h"
#include "app/TextEditDlg.h"
#include "download/DownloadJob.h"
#include "util/HttpClient.h"
#include "util/StringUtils.h"

#include <QAction>
#include <QFile>

namespace
{
// The commands that start file or download work, which share one rule: enabled only while no
// worker runs. Exit, the edits and the options are not listed, so they stay enabled during a
// download.
bool IsIdleCommand(unsigned id)
{
    switch (id)
    {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_APPEND:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_DOWNLOAD_DATABASE:
    case ID_DOWNLOAD_IMAGES:
    case ID_DOWNLOAD_SETSYMBOLS:
    case ID_DOWNLOAD_MANASYMBOLS:
        return true;
    default:
        return false;
    }
}

// Treats the language ids as one run from English to Spanish; CommandCheck and OnLanguage turn an
// id into an index by subtracting ID_LANGUAGE_ENGLISH.
bool IsLanguageCommand(unsigned id)
{
    return id >= unsigned(ID_LANGUAGE_ENGLISH) && id <= unsigned(ID_LANGUAGE_SPANISH);
}

bool IsSymbolSizeCommand(unsigned id)
{
    return id >= unsigned(ID_SYMBOLSIZE_SMALL) && id <= unsigned(ID_SYMBOLSIZE_LARGE);
}
} // namespace

bool CMainDlg::IsCommandEnabled(unsigned id) const
{
    if (IsIdleCommand(id))
        return !IsWorkerRunning();
    // Cancel needs a running worker and no cancel already requested: once m_bCancel is set, the
    // command greys out until the worker ends.
    if (id == unsigned(ID_DOWNLOAD_CANCEL))
        return IsWorkerRunning() && !GetHttpClient()->m_bCancel.load();
    return true;
}

// -1 for a command without a mark, else 0 or 1.
int CMainDlg::CommandCheck(unsigned id) const
{
    if (id == unsigned(ID_VIEW_SKIN))
        return m_bUseSkin ? 1 : 0;
    if (IsLanguageCommand(id))
        return id == unsigned(ID_LANGUAGE_ENGLISH + m_nLanguage) ? 1 : 0;
    if (id == unsigned(ID_OPTIONS_EXTRAINFO))
        return m_bExtraInfo ? 1 : 0;
    // m_nSymbolSize is a bit mask with bit i for the i-th size id from ID_SYMBOLSIZE_SMALL; with
    // the default 1, the small size gives (1 >> 0) & 1 = 1, checked, and the next size gives (1 >>
    // 1) & 1 = 0, unchecked.
    if (IsSymbolSizeCommand(id))
        return (m_nSymbolSize >> (id - ID_SYMBOLSIZE_SMALL)) & 1;
    return -1;
}

void CMainDlg::UpdateCommandStates()
{
    for (const auto& [id, action] : m_commands)
    {
        // An entry without an action is skipped rather than dereferenced.
        if (!action)
            continue;
        action->setEnabled(IsCommandEnabled(id));
        const int check = CommandCheck(id);
        // Commands without a mark keep whatever checked state their action has.
        if (check >= 0)
            action->setChecked(check != 0);
    }
}

void CMainDlg::OnCommand(unsigned id)
{
    // A menu or key may still show a state that has changed since: the rule is asked again here.
    if (!IsCommandEnabled(id))
    {
        // The refused command does nothing, but the menu and buttons are refreshed so the stale
        // state they showed is corrected.
        UpdateCommandStates();
        return;
    }

    // The language and symbol-size commands are ranges of ids, so they are tested before the
    // switch of single ids.
    if (IsLanguageCommand(id))
        OnLanguage(id);
    else if (IsSymbolSizeCommand(id))
        OnSymbolSize(id);
    else
    {
        switch (id)
        {
        case ID_FILE_NEW:
            OnFileNew();
            break;
        case ID_FILE_OPEN:
            OnFileOpen();
            break;
        case ID_FILE_APPEND:
            OnFileAppend();
            break;
        case ID_FILE_SAVE:
            OnFileSave();
            break;
        case ID_FILE_SAVE_AS:
            OnFileSaveAs();
            break;
        case ID_FILE_EXIT:
            OnExit();
            break;
        case ID_EDIT_SETLIST:
            OnEditSetList();
            break;
        case ID_EDIT_SYMBOLLIST:
            OnEditSymbolList();
            break;
        case ID_VIEW_SKIN:
            OnViewSkin();
            break;
        case ID_OPTIONS_EXTRAINFO:
            OnAdditionalInfo();
            break;
        case ID_OPTIONS_IMAGEFORMATS:
            OnImageFormats();
            break;
        case ID_DOWNLOAD_DATABASE:
            OnDownloadDatabase();
            break;
        case ID_DOWNLOAD_IMAGES:
            OnDownloadImages();
            break;
        case ID_DOWNLOAD_SETSYMBOLS:
            OnDownloadSetSymbols();
            break;
        case ID_DOWNLOAD_MANASYMBOLS:
            OnDownloadManaSymbols();
            break;
        case ID_DOWNLOAD_CANCEL:
            OnCancelDownload();
            break;
        case ID_HELP_INFORMATION:
            OnHelpInformation();
            break;
        case ID_HELP_ABOUT:
            OnAppAbout();
            break;
        default:
            break;
        }
    }
    // Runs after every command, since a command may have started a worker, requested a cancel or
    // toggled a setting that a mark shows.
    UpdateCommandStates();
}

void CMainDlg::OnLanguage(unsigned id)
{
    // For example, the third language id gives index 2, which CommandCheck then marks as the only
    // checked language.
    m_nLanguage = int(id - ID_LANGUAGE_ENGLISH);
}

void CMainDlg::OnAdditionalInfo()
{
    m_bExtraInfo = !m_bExtraInfo;
}

void CMainDlg::OnSymbolSize(unsigned id)
{
    // Flips only this size's bit, so several sizes can be on at once; turning all of them off
    // leaves 0, which OnDownloadSymbols refuses.
    m_nSymbolSize ^= 1 << (id - ID_SYMBOLSIZE_SMALL);
}

void CMainDlg::OnImageFormats()
{
    CImageFormatsDlg dlg(this);
    dlg.DoModal();
}

void CMainDlg::OnHelpInformation()
{
    QString text;
    QFile file(kHelpText);
    // When the file cannot be opened, the dialog still opens, showing empty text.
    if (file.open(QIODevice::ReadOnly))
    {
        QByteArray bytes = file.readAll();
        // The text ends at its first NUL, as a C string does.
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        // A leading UTF-8 byte order mark is removed so it does not appear as a character at the
        // start of the text.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        text = Utf8ToString(bytes.toStdString());
    }
    CTextEditDlg dlg(QStringLiteral("Information"), text, nullptr, nullptr, true, nullptr);
    dlg.DoModal();
}
