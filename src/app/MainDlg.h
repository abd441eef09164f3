#pragma once
// The main window: set selection, the card grid, the download buttons, two progress bars and the
// status line.
#include "app/BufferedStatic.h"
#include "cards/CardListCtrl.h"
#include "download/DownloadView.h"
#include "platform/ProgressCtrl.h"
#include "platform/TaskbarProgress.h"
#include "platform/UiThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenuBar;

class CMainDlg : public QDialog, public IDownloadView
{
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // --- Progress and status; callable from any thread, return when the window shows the change ---
    // range >= 0 sets the bar to 0..range; a negative range keeps the bar's range. The bars are the
    // exception to "return when shown": from a worker, the latest state of each bar is shown at most about
    // 60 times a second, and always before any later change of the window, so the worker does not wait
    // for every read of a page.
    void SetTotalProgress(int pos, int range) override;
    void SetDownloadProgress(int pos, int range) override;
    void SetStatusText(const QString& text) override;
    QString GetStatusText() const override { return m_strStatus; }
    // Shows the grid's row count and marks the database unsaved.
    void UpdateCardCount() override;

    // --- The download buttons 1003, 1005, 1006 and 1008; callable from any thread ---
    void SetRunningState() override; // a job runs: the three disabled, Cancel enabled
    void SetIdleState() override;    // no job: the three enabled, Cancel disabled
    void DisableCancelButton() override;

    void ReadCards(const std::function<void(const CCardList&)>& read) override;
    void ChangeCards(const std::function<void(CCardList&)>& change) override;
    void SetCardThumbnail(const QString& id, const QImage& thumbnail) override;
    void FlashWindow() override;

    // --- Download commands ---
    void OnDownloadDatabase(); // 32792, button 1003
    void OnCancelDownload();   // 32796, button 1008

    // --- Menu 129 and its commands ---
    // Builds the menu bar with its command icons and keys into m_commands (MainDlgMenu.cpp).
    void CreateMenuBar();
    // Runs the command with this id, from the menu, its key or a button (MainDlgCommands.cpp).
    void OnCommand(unsigned id);
    // Brings the commands' enabled and checked states up to date; runs when a menu is about to show.
    void UpdateCommandStates();
    void OnViewSkin(); // 32775
    void OnAppAbout(); // 32798
    // The menu's commands by id; each action's object name is its id.
    std::map<unsigned, QAction*> m_commands;
    QMenuBar* m_pMenuBar = nullptr;

    // The anchors of the designed layout: the share (0 or 1) of the window's growth that a control's
    // top-left and bottom-right corners follow.
    struct Anchor
    {
        QWidget* control;
        QRect rect; // designed position in the client area, pixels
        double left, top, right, bottom;
    };

    // The card database, which the grid shows; UI thread only.
    CCardList m_cards;

    // The client area below the menu bar that holds the controls of the template.
    QWidget m_client;

    // Controls of dialog 101, in id order
    CBufferedStatic m_staticSelectSet;        // 1000
    QComboBox m_comboSets;                    // 1001
    QCheckBox m_checkAllAfter;                // 1002
    QPushButton m_btnDownload;                // 1003
    CCardListCtrl m_listCards;                // 1004
    QPushButton m_btnSave;                    // 1005
    QPushButton m_btnImages;                  // 1006
    CBufferedStatic m_staticCount;            // 1007
    QPushButton m_btnCancel;                  // 1008
    CBufferedStatic m_staticTotal;            // 1009
    platform::ProgressCtrl m_progressTotal;   // 1010
    CBufferedStatic m_staticCurrent;          // 1011
    platform::ProgressCtrl m_progressCurrent; // 1012
    CBufferedStatic m_staticStatus;           // 1013

    QString m_strStatus; // the status text of the running step; worker side only
    QString m_strPath;   // the current database file
    int m_nFileType = 0; // its type, the save-filter index
    bool m_bSaved = true;
    // Shows text in the status line and paints it at once, as the bars paint.
    void ShowStatusLine(const QString& text);
    // The taskbar button's progress; made when the window is first shown.
    std::unique_ptr<platform::TaskbarProgress> m_pTaskbarList;
    // The bars' latest positions from the worker, shown at most about 60 times a second.
    platform::LatestOnUiThread m_latestTotal, m_latestCurrent;

    // --- Settings and lists (settings and set-list code) ---
    // Read from the settings store when the window is constructed, written back when it is destroyed
    // (Settings.cpp); the bit meanings are in app/Settings.h.
    void LoadSettings();
    void SaveSettings();
    QString m_strSetList;    // "setlist", CSV, CR LF after each line
    QString m_strSymbolList; // "symbollist"
    int m_bUseSkin = 1;
    int m_nSet = -1;     // seeds the set combo box; the box holds the selection afterwards
    int m_bAllAfter = 0; // seeds the check box likewise
    int m_nLanguage = 0; // 0-10, the language table's index
    int m_bExtraInfo = 0;
    int m_nImageSource = 1;
    int m_nImageFormat = 1;
    int m_nSubfolder = 0x200;
    int m_nFilename = 0x52;
    int m_nSymbolSize = 1;

    // The parsed lists (SetList.cpp): index i of each array belongs to item i of the set combo box, or
    // to symbol i.
    QStringList m_setCategories, m_setCodes, m_setAltCodes, m_setAltNames;
    QStringList m_symbols, m_symbolNames;
    // Fields of each line of a CSV text; quotes count only at the start of a field.
    static void SplitCsv(const QString& text, std::vector<QStringList>& rows, QChar delimiter);
    void ParseSetList(int nIndex); // selects nIndex, or the last set when it is out of range
    void ParseSymbolList();
    void OnEditSetList();    // 32773
    void OnEditSymbolList(); // 32774
    // --- end of settings and lists ---

    // --- Commands (MainDlgCommands.cpp, MainDlgFile.cpp, MainDlgDownload.cpp) ---
    // The enable rule of a command; OnCommand runs none that it refuses.
    bool IsCommandEnabled(unsigned id) const;
    int CommandCheck(unsigned id) const; // -1 for a command without a mark

    // The unsaved-changes question: false when the calling command must stop.
    bool AskSaveChanges();
    void OnFileNew();    // 57600
    void OnFileOpen();   // 57601
    void OnFileAppend(); // 32771
    void OnFileSave();   // 57603, button 1005
    void OnFileSaveAs(); // 57604
    bool OpenDatabase(bool bReplace);
    bool SaveDatabase();
    bool SaveDatabaseAs();
    void OnExit(); // 32772
    void OnLanguage(unsigned id);
    void OnAdditionalInfo();
    void OnSymbolSize(unsigned id);
    void OnImageFormats();
    void OnHelpInformation();

    void OnDownloadImages();      // 32793, button 1006
    void OnDownloadSetSymbols();  // 32794
    void OnDownloadManaSymbols(); // 32795
    void OnDownloadSymbols(unsigned nCommand);
    // The folder prompt of Card Images for these folder rules.
    static QString ImagesFolderPrompt(int nSubfolder);
    // The folder dialog, opening on the current directory; false when no folder was chosen.
    bool BrowseForFolder(const QString& prompt, QString& folder);
    // Closing: the cancel question and the wait for a running download, then the unsaved-changes
    // question; false keeps the window open.
    bool OnClose();
    bool m_bClosing = false;
    // --- end of commands ---

protected:
    void OnInitDialog();
    void OnTaskbarButtonCreated();
    void LayoutControls();

    void showEvent(QShowEvent* event) override; // OnShowWindow: loads the skin when it is on
    void closeEvent(QCloseEvent* event) override;
    // The keyboard filter of the window and its controls: Enter and Escape do nothing, Ctrl+A selects
    // all of an edit and is consumed everywhere.
    bool PreTranslateMessage(QObject* target, QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The grid's designed widths are for an average character 6 pixels wide (dialog base unit 6 of
    // Tahoma 8): scaled by the font actually used, as the layout is.
    void ScaleColumns(int baseX);

    std::vector<Anchor> m_anchors;
    QSize m_designSize; // client size the anchors were designed for
};
