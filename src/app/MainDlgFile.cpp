// The file commands of the main window and the unsaved-changes model.
#include "app/MainDlg.h"

#include "app/ResourceIds.h"
#include "files/OpenCardDatabase.h"
#include "files/SaveCardDatabase.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/WindowUpdateLock.h"

#include <QApplication>
#include <QFileInfo>

namespace
{
// The save filter; the index is the database type.
const QStringList& SaveFilters()
{
    static const QStringList filters{
        QStringLiteral("XML Card Databases (*.xml)"),
        QStringLiteral("CSV (UTF-8, Comma delimited) (*.csv)"),
        QStringLiteral("Excel CSV (UTF-16LE, Tab delimited) (*.csv)"),
        QStringLiteral("C++ Array (*.cpp)"),
        QStringLiteral("Java Class (*.java)"),
        QStringLiteral("PHP Include (*.php)"),
        QStringLiteral("JSON Object (*.json)"),
        QStringLiteral("SQLite Database (*.db)"),
    };
    return filters;
}

// The open filter; indices 0-2 are the reader types, 3 reads by extension.
const QStringList& OpenFilters()
{
    static const QStringList filters{
        QStringLiteral("XML Card Databases (*.xml)"),
        QStringLiteral("CSV (Comma delimited) (*.csv)"),
        // The patterns are space-separated: a comma would keep the file dialog from matching any file.
        QStringLiteral("TSV (Tab delimited) (*.tsv *.csv *.txt)"),
        QStringLiteral("All Files (*.*)"),
    };
    return filters;
}
constexpr int OPEN_FILTER_ALL = 3;

// The reader for a file chosen under "All Files": by its extension, case-sensitively, XML otherwise.
int OpenTypeFromExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
    if (ext == QLatin1String("csv"))
        return OPEN_CSV;
    if (ext == QLatin1String("tsv") || ext == QLatin1String("txt"))
        return OPEN_TSV;
    return OPEN_XML;
}

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
} // namespace

bool CMainDlg::AskSaveChanges()
{
    if (m_bSaved)
        return true;
    switch (platform::MessageBox(
        QStringLiteral("The current card database is not saved. Do you want to save it now?"),
        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3))
    {
    case IDYES:
        return SaveDatabase();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CMainDlg::OnFileNew()
{
    if (!AskSaveChanges())
        return;
    m_cards.ClearCards();
    UpdateCardCount();
    m_strPath.clear();
    m_bSaved = true;
}

void CMainDlg::OnFileOpen()
{
    OpenDatabase(true);
}

void CMainDlg::OnFileAppend()
{
    OpenDatabase(false);
}

bool CMainDlg::OpenDatabase(bool bReplace)
{
    if (bReplace && !AskSaveChanges())
        return false;

    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.defaultSuffix = QStringLiteral("xml");
    request.filters = OpenFilters();
    request.filterIndex = m_nFileType >= 0 && m_nFileType <= 2 ? m_nFileType : 0;
    const platform::FileDialogResult chosen = platform::ShowFileDialog(this, request);
    if (!chosen.accepted)
        return false;

    if (bReplace)
    {
        m_cards.ClearCards();
        UpdateCardCount();
        m_strPath.clear();
        m_bSaved = true;
    }

    const int type = chosen.filterIndex == OPEN_FILTER_ALL ? OpenTypeFromExtension(chosen.path)
                                                           : std::clamp(chosen.filterIndex, 0, 2);
    WaitCursor wait;
    bool bResult;
    {
        platform::WindowUpdateLock lock(&m_listCards);
        CCardListModel::Batch batch(*m_listCards.Model());
        bResult = OpenCardDatabase(chosen.path, type, m_cards);
    }
    if (!bResult)
    {
        // The reader may have added cards before it failed: an appended grid then holds cards of two
        // files, which must not be saved over the old file without a question.
        if (!bReplace)
        {
            UpdateCardCount();
            m_strPath.clear();
        }
        return false;
    }

    UpdateCardCount();
    if (bReplace)
    {
        m_strPath = chosen.path;
        m_bSaved = true;
    }
    else
    {
        m_strPath.clear();
        m_bSaved = false;
    }
    m_nFileType = type;
    return true;
}

void CMainDlg::OnFileSave()
{
    SaveDatabase();
}

void CMainDlg::OnFileSaveAs()
{
    SaveDatabaseAs();
}

bool CMainDlg::SaveDatabase()
{
    if (m_strPath.isEmpty())
        return SaveDatabaseAs();
    if (!SaveCardDatabase(m_strPath, m_nFileType, m_cards))
        return false;
    m_bSaved = true;
    return true;
}

bool CMainDlg::SaveDatabaseAs()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.defaultSuffix = QStringLiteral("xml");
    request.initialPath = m_strPath;
    request.filters = SaveFilters();
    request.filterIndex = m_nFileType >= 0 && m_nFileType < int(SaveFilters().size()) ? m_nFileType : 0;
    const platform::FileDialogResult chosen = platform::ShowFileDialog(this, request);
    if (!chosen.accepted)
        return false;

    // The filter decides the format, whatever the name's extension.
    const int type = chosen.filterIndex;
    if (!SaveCardDatabase(chosen.path, type, m_cards))
        return false;
    m_strPath = chosen.path;
    m_nFileType = type;
    m_bSaved = true;
    return true;
}
