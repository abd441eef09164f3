#include "app/TextEditDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

#include "app/ResourceIds.h"
#include "platform/MessageBox.h"

namespace
{
// The document keeps line breaks as block separators; bare LF and bare CR get characters of their own so
// that they come back as they went in.
constexpr QChar kBareLf = QChar(0x2028); // shown as a line break
constexpr QChar kBareCr = QChar(0xE00D); // private use: shown as an unknown character
constexpr QChar kParagraph = QChar(0x2029);

QString ToDocumentText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        {
            out += u'\n';
            ++i;
        }
        else if (c == u'\n')
            out += kBareLf;
        else if (c == u'\r')
            out += kBareCr;
        else
            out += c;
    }
    return out;
}

QString FromDocumentText(const QString& raw)
{
    QString out;
    out.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw)
    {
        if (c == kParagraph)
            out += u"\r\n";
        else if (c == kBareLf)
            out += u'\n';
        else if (c == kBareCr)
            out += u'\r';
        else
            out += c;
    }
    return out;
}

CBufferedEdit::SysColorSource g_pfnSysColorSource = nullptr;
} // namespace

void CBufferedEdit::SetSysColorSource(SysColorSource pfnSource)
{
    g_pfnSysColorSource = pfnSource;
}

CBufferedEdit::CBufferedEdit(QWidget* pParent) : QPlainTextEdit(pParent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void CBufferedEdit::SetText(const QString& text)
{
    m_strBase = text;
    setPlainText(ToDocumentText(text));
    document()->setModified(false);
}

QString CBufferedEdit::GetText() const
{
    if (!document()->isModified())
        return m_strBase;
    QString raw = document()->toRawText();
    // The raw text ends with the separator of the last block, which is no line break of the text.
    if (raw.endsWith(kParagraph))
        raw.chop(1);
    return FromDocumentText(raw);
}

QColor CBufferedEdit::GetBackgroundColor() const
{
    const bool bWritable = isEnabled() && !isReadOnly();
    if (g_pfnSysColorSource)
    {
        const QColor color = g_pfnSysColorSource(bWritable ? COLOR_WINDOW : COLOR_3DFACE);
        if (color.isValid())
            return color;
    }
    return palette().color(QPalette::Active, bWritable ? QPalette::Base : QPalette::Button);
}

void CBufferedEdit::paintEvent(QPaintEvent* e)
{
    {
        QPainter painter(viewport());
        painter.fillRect(e->rect(), GetBackgroundColor());
    }
    QPlainTextEdit::paintEvent(e);
}

void CBufferedEdit::keyPressEvent(QKeyEvent* e)
{
    // Enter always breaks the line as CR LF; Shift+Enter would otherwise insert a bare line separator.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ShiftModifier))
    {
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                        e->isAutoRepeat(), e->count());
        QPlainTextEdit::keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

CTextEditDlg::CTextEditDlg(const QString& title, const QString& text, const QStringList* pPresetTexts,
                           const QStringList* pPresetNames, bool bReadOnly, QWidget* pParent)
    : QDialog(pParent), m_strTitle(title), m_strText(text), m_pPresetTexts(pPresetTexts),
      m_pPresetNames(pPresetNames), m_bReadOnly(bReadOnly)
{
    setObjectName(ControlName(IDD_TEXTEDIT_DIALOG));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // Set before the controls exist: under a style sheet a font set later does not reach them all.
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    m_edit = new CBufferedEdit(this);
    m_edit->setObjectName(ControlName(IDC_EDIT_TEXT));
    m_comboPresets = new QComboBox(this);
    m_comboPresets->setObjectName(ControlName(IDC_COMBO_PRESETS));
    m_btnOK = new QPushButton(QStringLiteral("&OK"), this);
    m_btnOK->setObjectName(ControlName(IDOK));
    m_btnLoadDefaults = new QPushButton(QStringLiteral("Load &Defaults"), this);
    m_btnLoadDefaults->setObjectName(ControlName(IDC_BUTTON_DEFAULTS));
    m_btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_btnCancel->setObjectName(ControlName(IDCANCEL));
    m_btnOK->setDefault(true);

    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnLoadDefaults, &QPushButton::clicked, this, &CTextEditDlg::OnLoadDefaults);

    // Dialog units of the dialog's font, as the template's coordinates are meant.
    const QFontMetrics fm(font());
    const int nBaseX = std::max(
        1,
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
            2);
    const int nBaseY = std::max(1, fm.height());
    const auto DluX = [nBaseX](int n) { return (n * nBaseX + 2) / 4; };
    const auto DluY = [nBaseY](int n) { return (n * nBaseY + 4) / 8; };

    // The template: 361 x 266 dialog units, the edit above a right-aligned bottom area of the preset list
    // over the three buttons.
    m_sizeInitial = QSize(DluX(361), DluY(266));
    resize(m_sizeInitial);
    m_edit->setGeometry(QRect(QPoint(DluX(7), DluY(7)), QPoint(DluX(354) - 1, DluY(225) - 1)));
    const int nComboHeight = qMax(DluY(12), m_comboPresets->sizeHint().height());
    QRect rcCombo(DluX(196), DluY(241) - nComboHeight, DluX(158), nComboHeight);
    // The buttons stay right-aligned; each is as wide as its text needs in the dialog's font with the
    // margins of the current style (the skin pads buttons more), and never narrower than the template's.
    int nRight = DluX(304) + DluX(50);
    for (QPushButton* pButton : {m_btnCancel, m_btnLoadDefaults, m_btnOK})
    {
        pButton->ensurePolished();
        const int nWidth = std::max(DluX(50), pButton->sizeHint().width());
        pButton->setGeometry(nRight - nWidth, DluY(245), nWidth, DluY(14));
        nRight -= nWidth + DluX(4);
    }
    rcCombo.setLeft(std::min(rcCombo.left(), m_btnOK->x()));
    m_comboPresets->setGeometry(rcCombo);

    qApp->installEventFilter(this);
    OnInitDialog();
}

CTextEditDlg::~CTextEditDlg()
{
    qApp->removeEventFilter(this);
}

int CTextEditDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CTextEditDlg::OnInitDialog()
{
    setWindowTitle(m_strTitle);
    m_edit->SetText(m_strText);
    m_edit->setFocus();

    if (m_pPresetNames)
    {
        m_comboPresets->addItems(*m_pPresetNames);
        m_comboPresets->setCurrentIndex(m_pPresetNames->isEmpty() ? -1 : 0);
    }
    else
    {
        QRect rc = m_edit->geometry();
        rc.setBottom(m_comboPresets->geometry().bottom());
        m_edit->setGeometry(rc);
        m_comboPresets->hide();
    }

    if (m_bReadOnly)
    {
        m_edit->setReadOnly(true);
        // Keep the caret and keyboard selection of a read-only edit.
        m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QTextCursor cursor = m_edit->textCursor();
        cursor.movePosition(QTextCursor::Start);
        m_edit->setTextCursor(cursor);
        m_edit->ensureCursorVisible();
        m_btnOK->setGeometry(m_btnCancel->geometry());
        m_btnLoadDefaults->setEnabled(false);
        m_btnLoadDefaults->hide();
        m_btnCancel->hide();
    }
    else
        ScrollToEnd();

    m_anchors = {{m_edit, m_edit->geometry(), false},
                 {m_comboPresets, m_comboPresets->geometry(), true},
                 {m_btnOK, m_btnOK->geometry(), true},
                 {m_btnLoadDefaults, m_btnLoadDefaults->geometry(), true},
                 {m_btnCancel, m_btnCancel->geometry(), true}};
    // Never smaller than the template.
    setMinimumSize(m_sizeInitial);
}

void CTextEditDlg::ScrollToEnd()
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_edit->setTextCursor(cursor);
    m_edit->verticalScrollBar()->setValue(m_edit->verticalScrollBar()->maximum());
    m_edit->ensureCursorVisible();
}

void CTextEditDlg::OnLoadDefaults()
{
    const int nIndex = m_comboPresets->isHidden() ? 0 : m_comboPresets->currentIndex();
    if (!m_pPresetTexts || nIndex < 0 || nIndex >= m_pPresetTexts->size())
        return;
    m_edit->SetText(m_pPresetTexts->at(nIndex));
    ScrollToEnd();
}

bool CTextEditDlg::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress)
    {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        if (pKey->key() == Qt::Key_A && (pKey->modifiers() & Qt::ControlModifier) && pWidget &&
            (pWidget == this || isAncestorOf(pWidget)))
        {
            // Ctrl+A selects the whole text of the focused edit; elsewhere it is swallowed.
            QWidget* pFocus = QApplication::focusWidget();
            if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pFocus))
            {
                pPlain->selectAll();
                pPlain->ensureCursorVisible();
            }
            else if (auto* pRich = qobject_cast<QTextEdit*>(pFocus))
            {
                pRich->selectAll();
                pRich->ensureCursorVisible();
            }
            else if (auto* pLine = qobject_cast<QLineEdit*>(pFocus))
                pLine->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(pObject, pEvent);
}

void CTextEditDlg::done(int nResult)
{
    // Whichever button closed the dialog, the text as the user left it is kept; only OK makes the caller
    // use it.
    m_strText = m_edit->GetText();
    QDialog::done(nResult);
}

void CTextEditDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int dw = width() - m_sizeInitial.width();
    const int dh = height() - m_sizeInitial.height();
    for (const Anchor& anchor : m_anchors)
    {
        QRect rc = anchor.rcInitial;
        if (anchor.bTopLeftFollows)
            rc.translate(dw, dh);
        else
        {
            rc.setRight(rc.right() + dw);
            rc.setBottom(rc.bottom() + dh);
        }
        anchor.pWidget->setGeometry(rc);
    }
}
