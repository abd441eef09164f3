#include "app/MainDlg.h"
#include "app/StartDownload.h"

#include "app/AboutDlg.h"
#include "app/AppResources.h"
#include "app/DialogFont.h"
#include "app/DocumentsFolder.h"
#include "app/ResourceIds.h"
#include "app/SkinManager.h"
#include "download/DownloadJob.h"
#include "images/ImageTasks.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxWindow.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"
#include "util/HttpClient.h"
#include "util/StringUtils.h"

#include <FreeImage.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{
// The controls of dialog 101 in dialog units (x, y, w, h) with their anchors: the share of the window's
// growth that the top-left and the bottom-right corner follow.
struct TemplateControl
{
    int id;
    int x, y, w, h;
    double left, top, right, bottom;
};

constexpr TemplateControl s_template[] = {
    {IDC_STATIC_SELECT_SET, 4, 8, 40, 8, 0, 0, 0, 0},     {IDC_COMBO_SETS, 48, 6, 148, 12, 0, 0, 0, 0},
    {IDC_CHECK_ALL_AFTER, 200, 8, 72, 8, 0, 0, 0, 0},     {IDC_BUTTON_DOWNLOAD, 276, 4, 112, 16, 0, 0, 0, 0},
    {IDC_LIST_CARDS, 4, 24, 400, 200, 0, 0, 1, 1},        {IDC_BUTTON_SAVE, 4, 228, 108, 16, 0, 1, 0, 1},
    {IDC_BUTTON_IMAGES, 116, 228, 108, 16, 0, 1, 0, 1},   {IDC_STATIC_COUNT, 228, 232, 64, 8, 0, 1, 0, 1},
    {IDC_BUTTON_CANCEL, 296, 228, 108, 16, 1, 1, 1, 1},   {IDC_STATIC_TOTAL, 4, 250, 64, 8, 0, 1, 0, 1},
    {IDC_PROGRESS_TOTAL, 72, 248, 332, 12, 0, 1, 1, 1},   {IDC_STATIC_CURRENT, 4, 266, 64, 8, 0, 1, 0, 1},
    {IDC_PROGRESS_CURRENT, 72, 264, 332, 12, 0, 1, 1, 1}, {IDC_STATIC_STATUS, 4, 280, 400, 8, 0, 1, 1, 1},
};
constexpr int s_templateWidth = 408;  // dialog units
constexpr int s_templateHeight = 292; // dialog units
} // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent), m_client(this), m_staticSelectSet(QStringLiteral("Select &Set:"), &m_client),
      m_comboSets(&m_client), m_checkAllAfter(QStringLiteral("And all Sets After"), &m_client),
      m_btnDownload(QStringLiteral("Dow&nload Card Database"), &m_client), m_listCards(m_cards, &m_client),
      m_btnSave(QStringLiteral("S&ave Card Database"), &m_client),
      m_btnImages(QStringLiteral("Download Card &Images..."), &m_client),
      m_staticCount(CardCountText(0), &m_client), m_btnCancel(QStringLiteral("&Cancel Download"), &m_client),
      m_staticTotal(QStringLiteral("Total Progress:"), &m_client), m_progressTotal(&m_client),
      m_staticCurrent(QStringLiteral("Current Download:"), &m_client), m_progressCurrent(&m_client),
      m_staticStatus(&m_client)
{
    setWindowTitle(QStringLiteral("Kestrelon"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(GetDialogFont());
    setWindowIcon(QIcon(kProgramIcon));
    // Every message box of the program, the worker's included, belongs to this window.
    platform::SetMessageBoxOwner(this);

    LoadSettings();

    // Programs start in the user's Documents folder; when it cannot be had the directory stays.
    const QString documents = GetDocumentsFolder();
    if (!documents.isEmpty())
        QDir::setCurrent(documents);

    // Skins are read from the program's resources; the skin manager owns the reader from here on.
    CSkinManager::Instance().SetResourceFile(new CSkinResourceFile);

    OnInitDialog();
}

CMainDlg::~CMainDlg()
{
    // A download still running when the window goes is cancelled, and the worker's last calls into
    // the window are served before anything is torn down.
    if (IsWorkerRunning())
        GetHttpClient()->m_bCancel = true;
    DeleteWorkerLock();
    QCoreApplication::instance()->removeEventFilter(this);
    SaveSettings();
    FreeImage_DeInitialise();
    m_pTaskbarList.reset();
}

void CMainDlg::OnInitDialog()
{
    // The skin goes on before the controls are first polished, so the first show does not polish them
    // twice; showing the window loads it again, which then changes nothing.
    if (m_bUseSkin)
        CSkinManager::Instance().LoadSkin(QString(), QStringLiteral("NormalBlue.ini"));
    InitWorkerLock();
    RegisterImageTasks();
    FreeImage_Initialise(FALSE);

    QWidget* controls[] = {&m_staticSelectSet, &m_comboSets,   &m_checkAllAfter, &m_btnDownload,
                           &m_listCards,       &m_btnSave,     &m_btnImages,     &m_staticCount,
                           &m_btnCancel,       &m_staticTotal, &m_progressTotal, &m_staticCurrent,
                           &m_progressCurrent, &m_staticStatus};
    // Dialog units in the dialog's font, as the template's coordinates are meant.
    const QFontMetrics fm(font());
    const int baseX = std::max(
        1,
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
            2);
    const int baseY = fm.height();
    auto toPixels = [&](int x, int y, int w, int h)
    { return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8); };
    for (size_t i = 0; i < std::size(s_template); ++i)
    {
        const TemplateControl& t = s_template[i];
        QWidget* control = controls[i];
        control->setObjectName(ControlName(t.id));
        // Set on each control: switching the skin off would otherwise give them the application's font.
        control->setFont(font());
        QRect rect = toPixels(t.x, t.y, t.w, t.h);
        // Text must fit the fallback font: grow short controls about their designed centre.
        const int needed = control->sizeHint().height();
        if (t.id != IDC_LIST_CARDS && needed > rect.height() &&
            (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) ||
             qobject_cast<QComboBox*>(control)))
            rect.adjust(0, -(needed - rect.height()) / 2, 0, (needed - rect.height() + 1) / 2);
        control->setGeometry(rect);
        m_anchors.push_back({control, rect, t.left, t.top, t.right, t.bottom});
    }
    m_designSize = QSize(s_templateWidth * baseX / 4, s_templateHeight * baseY / 8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_client);
    m_client.setFont(font());
    m_client.setMinimumSize(m_designSize);
    m_client.installEventFilter(this);
    CreateMenuBar();

    m_staticSelectSet.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_staticSelectSet.setBuddy(&m_comboSets);
    m_comboSets.setMaxVisibleItems(20);
    m_btnDownload.setDefault(true);
    m_btnCancel.setEnabled(false);
    for (QLabel* label : {&m_staticTotal, &m_staticCurrent})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {&m_staticCount, &m_staticStatus})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_staticStatus.setTextFormat(Qt::PlainText);

    ParseSetList(m_nSet);
    ParseSymbolList();
    m_checkAllAfter.setChecked(m_bAllAfter != 0);

    // The four buttons run their commands.
    const std::pair<QPushButton*, unsigned> buttons[] = {{&m_btnDownload, ID_DOWNLOAD_DATABASE},
                                                         {&m_btnSave, ID_FILE_SAVE},
                                                         {&m_btnImages, ID_DOWNLOAD_IMAGES},
                                                         {&m_btnCancel, ID_DOWNLOAD_CANCEL}};
    for (const auto& [button, id] : buttons)
    {
        const unsigned command = id;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
    }

    m_listCards.CreateColumns();
    ScaleColumns(baseX);
    m_progressTotal.SetRange(0, 0);
    m_progressCurrent.SetRange(0, 0);

    resize(m_designSize.width(), m_designSize.height() + m_pMenuBar->sizeHint().height());
    // The buttons show the icons of their commands.
    for (const auto& [button, id] : buttons)
    {
        button->setIcon(m_commands.at(id)->icon());
        button->setIconSize(QSize(16, 16));
    }

    m_btnDownload.setFocus();
    LayoutControls();
    QCoreApplication::instance()->installEventFilter(this);
    UpdateCommandStates();
}

void CMainDlg::ScaleColumns(int baseX)
{
    constexpr int designBaseX = 6;
    for (int i = 0; i < m_listCards.model()->columnCount(); ++i)
        m_listCards.setColumnWidth(i, m_listCards.columnWidth(i) * baseX / designBaseX);

    // The ID column is designed for a seven-digit id beside the 22x16 thumbnail; the style's margins
    // around both differ from the design's, so make room for what it will really draw.
    QStyleOptionViewItem option;
    option.initFrom(m_listCards.viewport());
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = QSize(22, 16);
    option.rect = QRect(0, 0, 1000, 16);
    option.text = QStringLiteral("0000000");
    QStyle* style = m_listCards.style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &m_listCards);
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, &m_listCards) + 1;
    // The grid line takes the cell's last pixel.
    const int needed = text.left() - option.rect.left() + 2 * textMargin +
                       m_listCards.fontMetrics().horizontalAdvance(option.text) +
                       (m_listCards.showGrid() ? 1 : 0);
    if (m_listCards.columnWidth(0) < needed)
        m_listCards.setColumnWidth(0, needed);
}

void CMainDlg::OnDownloadDatabase()
{
    StartDownload(this, ID_DOWNLOAD_DATABASE, nullptr);
}

void CMainDlg::OnViewSkin()
{
    m_bUseSkin = !m_bUseSkin;
    CSkinManager::Instance().LoadSkin(QString(), m_bUseSkin ? QStringLiteral("NormalBlue.ini") : QString());
    if (auto it = m_commands.find(ID_VIEW_SKIN); it != m_commands.end())
        it->second->setChecked(m_bUseSkin != 0);
    // Redraw the window and all its children.
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void CMainDlg::OnAppAbout()
{
    CAboutDlg dlg;
    dlg.exec();
}

void CMainDlg::OnCancelDownload()
{
    if (platform::AskJobQuestion(QStringLiteral("Are you sure you want to cancel the download in progress?"),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The job may have ended while the question was open, closing it: there is nothing left to cancel.
    if (!IsWorkerRunning())
        return;
    GetHttpClient()->m_bCancel = true;
    DisableCancelButton();
}

void CMainDlg::LayoutControls()
{
    const int dx = m_client.width() - m_designSize.width();
    const int dy = m_client.height() - m_designSize.height();
    for (const Anchor& a : m_anchors)
    {
        const QRect& r = a.rect;
        const int left = r.left() + int(dx * a.left);
        const int top = r.top() + int(dy * a.top);
        const int right = r.left() + r.width() + int(dx * a.right);
        const int bottom = r.top() + r.height() + int(dy * a.bottom);
        a.control->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && PreTranslateMessage(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == &m_client && event->type() == QEvent::Resize)
        LayoutControls();
    return QDialog::eventFilter(watched, event);
}

void CMainDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bUseSkin)
        CSkinManager::Instance().LoadSkin(QString(), QStringLiteral("NormalBlue.ini"));
    if (!m_pTaskbarList)
        OnTaskbarButtonCreated();
}

void CMainDlg::OnTaskbarButtonCreated()
{
    m_pTaskbarList = std::make_unique<platform::TaskbarProgress>();
}

bool CMainDlg::PreTranslateMessage(QObject* target, QKeyEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || widget->window() != this)
        return false;
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Neither presses the default button nor closes the window.
        return true;
    case Qt::Key_A:
        if (!(event->modifiers() & Qt::ControlModifier))
            return false;
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->selectAll();
        else if (auto* text = qobject_cast<QTextEdit*>(widget))
            text->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->selectAll();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Progress and status

// A new range goes over at once; a position alone is coalesced with the ones after it (per read of a
// download) and shown at most about 60 times a second.
void CMainDlg::SetTotalProgress(int pos, int range)
{
    auto show = [this, pos, range]() mutable
    {
        range = m_progressTotal.SetProgress(pos, range);
        if (m_pTaskbarList)
        {
            const auto completed = uint64_t(int64_t(pos));
            const auto total = uint64_t(int64_t(range));
            // A range of 0-0 clears the button: there is nothing to show a share of.
            if (pos > 0 && range > 0)
            {
                m_pTaskbarList->SetProgressState(TBPF_NORMAL);
                m_pTaskbarList->SetProgressValue(completed, total);
            }
            else
            {
                m_pTaskbarList->SetProgressValue(completed, total);
                m_pTaskbarList->SetProgressState(TBPF_NOPROGRESS);
            }
        }
    };
    if (range >= 0)
        platform::RunOnUiThread(show);
    else
        m_latestTotal.Post(show);
}

void CMainDlg::SetDownloadProgress(int pos, int range)
{
    auto show = [this, pos, range, status = m_strStatus]
    {
        const int upper = m_progressCurrent.UpperFor(range);
        // The line first: the bar paints at once, so the line must already show the same position.
        if (upper > 0)
            ShowStatusLine(DownloadStatusLine(status, pos, upper));
        m_progressCurrent.SetProgress(pos, range);
    };
    if (range >= 0)
        platform::RunOnUiThread(show);
    else
        m_latestCurrent.Post(show);
}

void CMainDlg::SetStatusText(const QString& text)
{
    m_strStatus = text;
    platform::RunOnUiThread([&] { ShowStatusLine(text); });
}

// A progress bar repaints as soon as its value changes; a label only when the event loop next runs, which
// may be after the worker has moved on to its next page. The status line goes with the bars, so it is
// painted at once too.
void CMainDlg::ShowStatusLine(const QString& text)
{
    m_staticStatus.setText(text);
    m_staticStatus.repaint();
}

void CMainDlg::UpdateCardCount()
{
    platform::RunOnUiThread(
        [&]
        {
            m_staticCount.setText(CardCountText(m_cards.GetItemCount()));
            m_bSaved = false;
        });
}

void CMainDlg::ReadCards(const std::function<void(const CCardList&)>& read)
{
    platform::RunOnUiThread([&] { read(m_cards); });
}

void CMainDlg::ChangeCards(const std::function<void(CCardList&)>& change)
{
    platform::RunOnUiThread(
        [&]
        {
            {
                platform::WindowUpdateLock lock(&m_listCards);
                CCardListModel::Batch batch(*m_listCards.Model());
                change(m_cards);
            }
            UpdateCardCount();
        });
}

void CMainDlg::SetCardThumbnail(const QString& id, const QImage& thumbnail)
{
    platform::RunOnUiThread([&] { m_listCards.SetCardThumbnail(id, thumbnail); });
}

void CMainDlg::FlashWindow()
{
    // Flashes until the window comes to the foreground (a time-out of 0).
    platform::RunOnUiThread([this] { QApplication::alert(this, 0); });
}

// ---------------------------------------------------------------------------------------------------
// Button states

void CMainDlg::SetRunningState()
{
    platform::RunOnUiThread(
        [&]
        {
            m_btnDownload.setEnabled(false);
            m_btnSave.setEnabled(false);
            m_btnImages.setEnabled(false);
            m_btnCancel.setEnabled(true);
        });
}

// Brings the menu's states up to date, which reads the worker pointer: never called under g_WorkerLock.
void CMainDlg::SetIdleState()
{
    platform::RunOnUiThread(
        [&]
        {
            m_btnDownload.setEnabled(true);
            m_btnSave.setEnabled(true);
            m_btnImages.setEnabled(true);
            m_btnCancel.setEnabled(false);
            UpdateCommandStates();
            // A cancel question still open is about a job that has ended: it closes as answered Yes.
            platform::EndJobQuestion(IDYES);
        });
}

void CMainDlg::DisableCancelButton()
{
    platform::RunOnUiThread(
        [&]
        {
            m_btnCancel.setEnabled(false);
            UpdateCommandStates();
        });
}
