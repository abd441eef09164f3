#include "cards/CardListCtrl.h"

#include "cards/CardListModel.h"
#include "cards/CardToolTip.h"
#include "platform/WindowUpdateLock.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace
{
// Column widths of the grid in pixels, in field order.
constexpr int s_columnWidths[CARD_FIELD_COUNT] = {70,  70,  125, 30,  45,  45, 160, 100, 65,  25, 25,
                                                  220, 125, 160, 220, 220, 85, 50,  85,  160, 220};

// Exposes the option the delegate draws a cell with, to find the thumbnail's place.
class CCardItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
    using QStyledItemDelegate::QStyledItemDelegate;
};
} // namespace

CCardListCtrl::CCardListCtrl(CCardList& cards, QWidget* parent) : QTableView(parent)
{
    m_model = new CCardListModel(cards, this);
    setItemDelegate(new CCardItemDelegate(this));
    setModel(m_model);
    m_model->SetSelectionModel(selectionModel());
    m_toolTip = new CCardToolTip(this);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CCardListCtrl::OnReset);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setIconSize(QSize(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(CARD_THUMB_HEIGHT + 1);
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 3, CARD_THUMB_HEIGHT + 1));
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);

    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &CCardListCtrl::OnScrollAction);
}

CCardListCtrl::~CCardListCtrl() = default;

void CCardListCtrl::OnReset()
{
    m_hoverItem = m_hoverSubItem = -1;
    m_toolTip->HideTip();
}

// ---------------------------------------------------------------------------------------------------
// The grid

void CCardListCtrl::CreateColumns()
{
    for (int i = 0; i < CARD_FIELD_COUNT; ++i)
        setColumnWidth(i, s_columnWidths[i]);
}

void CCardListCtrl::SetCardThumbnail(const QString& id, const QImage& thumbnail)
{
    m_model->SetThumbnail(id, thumbnail);
}

bool CCardListCtrl::TextNeedsToolTip(const QString& text, int textWidth, int columnWidth)
{
    if (text.contains(QLatin1Char('\n')))
        return true;
    return text.size() > 40 || textWidth > columnWidth - 12;
}

QString CCardListCtrl::ToolTipTextAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.row() >= Cards().GetItemCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    static_cast<CCardItemDelegate*>(itemDelegate())->initStyleOption(&option, index);
    if (column == 0)
    {
        // Only the text of the cell has a tip, not its thumbnail.
        const QRect decoration = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
        if (viewportPos.x() <= decoration.right())
            return {};
    }
    const CCardInfo& card = *Cards().GetCard(row);
    const QString text = column == FIELD_SETS ? card.m_tipSets.Get() : card.m_fields[column];
    if (text.isEmpty())
        return {};
    // A cell whose text the style cuts short always explains itself, whatever the font.
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    const bool elided = option.fontMetrics.horizontalAdvance(option.text) > textRect.width() - 2 * textMargin;
    if (!elided && !TextNeedsToolTip(text, fontMetrics().horizontalAdvance(text), columnWidth(column)))
        return {};
    return text;
}

void CCardListCtrl::UpdateHover(const QPoint& viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    m_hoverItem = index.isValid() ? index.row() : -1;
    m_hoverSubItem = index.isValid() ? index.column() : -1;
    const QString text = m_hoverItem != -1 && m_hoverSubItem != -1 ? ToolTipTextAt(viewportPos) : QString();
    if (text.isEmpty())
        m_toolTip->HideTip();
    else if (!m_toolTip->isVisible() || m_toolTip->text() != text)
        m_toolTip->ShowTip(viewport()->mapToGlobal(viewportPos), text);
}

void CCardListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    UpdateHover(event->position().toPoint());
    QTableView::mouseMoveEvent(event);
}

bool CCardListCtrl::viewportEvent(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::ToolTip:
        return true; // our own tip shows at once; Qt's delayed one stays off
    case QEvent::Leave:
        m_hoverItem = m_hoverSubItem = -1;
        m_toolTip->HideTip();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void CCardListCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The cursor block draws once per step; the numeric keypad goes without the lock.
        if (!(event->modifiers() & Qt::KeypadModifier))
        {
            platform::WindowUpdateLock lock(this);
            QTableView::keyPressEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void CCardListCtrl::OnScrollAction(int action)
{
    switch (action)
    {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        // The step is applied after this signal; unlock once the scroll bar's event is done.
        if (!m_scrollLocked && platform::LockWindowUpdate(this))
        {
            m_scrollLocked = true;
            QMetaObject::invokeMethod(
                this,
                [this]
                {
                    m_scrollLocked = false;
                    platform::LockWindowUpdate(nullptr);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}
