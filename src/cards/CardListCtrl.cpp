#include "cards/CardListCtrl.h"

#include "cards/CardListModel.h"
#include "cards/CardToolTip.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"
#include "util/StringUtils.h"

#include <FreeImage.h>
#include <QHeaderView>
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

CCardListCtrl::CCardListCtrl(QWidget* parent) : QTableView(parent)
{
    m_model = new CCardListModel(this);
    setItemDelegate(new CCardItemDelegate(this));
    setModel(m_model);
    m_toolTip = new CCardToolTip(this);

    m_noThumbnail = QPixmap(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT);
    m_noThumbnail.fill(Qt::transparent);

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

// ---------------------------------------------------------------------------------------------------
// The card list

int CCardListCtrl::FindCardRow(const QString& id) const
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return FindCardRow(id); });
    auto it = m_rowByKey.find(StrToInt(id));
    return it == m_rowByKey.end() ? -1 : it->second;
}

CCardInfo* CCardListCtrl::GetCard(int row)
{
    return &m_cards[size_t(row)];
}

const CCardInfo* CCardListCtrl::GetCard(int row) const
{
    return &m_cards[size_t(row)];
}

int CCardListCtrl::GetItemCount() const
{
    return int(m_cards.size());
}

QString CCardListCtrl::GetCardName(const QString& id) const
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return GetCardName(id); });
    int row = FindCardRow(id);
    return row < 0 ? QString() : m_cards[size_t(row)].m_fields[FIELD_NAME];
}

void CCardListCtrl::AddCard(const CCardInfo& card)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AddCard(card); });
    const int key = StrToInt(card.m_fields[FIELD_ID]);
    auto it = m_rowByKey.find(key);
    if (it != m_rowByKey.end())
    {
        // Replaced in place: the row keeps its place, text and item data; it shows when next drawn.
        m_cards[size_t(it->second)] = card;
        return;
    }
    m_rowByKey.emplace(key, int(m_cards.size()));
    m_cards.push_back(card);
    m_rows.push_back({card.m_fields[FIELD_ID], key});
    // The view learns of appended rows in one batch, when the UI thread next serves its events.
    if (!m_flushQueued)
    {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &CCardListCtrl::FlushPendingRows, Qt::QueuedConnection);
    }
}

void CCardListCtrl::FlushPendingRows()
{
    m_flushQueued = false;
    const int count = GetItemCount();
    if (m_model->m_rows >= count)
        return;
    m_model->BeginInsert(m_model->m_rows, count - 1);
    m_model->m_rows = count;
    m_model->EndInsert();
}

void CCardListCtrl::SetCardAltArt(const QString& id, const QString& altArt)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { SetCardAltArt(id, altArt); });
    int row = FindCardRow(id);
    if (row >= 0)
        m_cards[size_t(row)].m_fields[FIELD_ALTART] = altArt;
}

int CCardListCtrl::InsertCardVariant(const QString& baseId, const QString& newId, const QString& altArt,
                                     int offset)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return InsertCardVariant(baseId, newId, altArt, offset); });
    const int base = FindCardRow(baseId);
    if (base < 0)
        return -1;
    const int existing = FindCardRow(newId);
    if (existing < 0)
    {
        const int row = base + offset;
        if (offset < 0 || row > GetItemCount())
            return -1; // a position outside the list would corrupt it
        CCardInfo variant = m_cards[size_t(base)];
        variant.m_fields[FIELD_ID] = newId;
        variant.m_fields[FIELD_ALTART] = altArt;
        InsertRow(row, variant);
        return row;
    }
    CCardInfo& card = m_cards[size_t(existing)];
    card = m_cards[size_t(base)];
    card.m_fields[FIELD_ID] = newId;
    card.m_fields[FIELD_ALTART] = altArt;
    return existing;
}

int CCardListCtrl::InsertTranslation(const QString& baseId, const QString& newId, const QString& altArt,
                                     const QString& lang, int offset)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&]
                                        { return InsertTranslation(baseId, newId, altArt, lang, offset); });
    const int row = InsertCardVariant(baseId, newId, altArt, offset);
    if (row != -1)
        m_cards[size_t(row)].m_fields[FIELD_LANG] = lang;
    return row;
}

void CCardListCtrl::AppendSplitHalf(const CCardInfo& half)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AppendSplitHalf(half); });
    const int row = FindCardRow(half.m_fields[FIELD_ID]);
    if (row < 0)
        return;
    CCardInfo& card = m_cards[size_t(row)];
    card.m_fields[FIELD_COST] += QStringLiteral(" // ") + half.m_fields[FIELD_COST];
    card.m_fields[FIELD_TYPE] += QStringLiteral(" // ") + half.m_fields[FIELD_TYPE];
    card.m_fields[FIELD_RULES] += QStringLiteral("\n//\n") + half.m_fields[FIELD_RULES];
}

void CCardListCtrl::AppendOtherFace(const CCardInfo& face)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AppendOtherFace(face); });
    const int row = FindCardRow(face.m_fields[FIELD_ID]);
    if (row < 0)
        return;
    QString& rules = m_cards[size_t(row)].m_fields[FIELD_RULES];
    rules += QStringLiteral("\n-----\n") + face.m_fields[FIELD_NAME] + QLatin1Char('\n') +
             face.m_fields[FIELD_TYPE] + QLatin1Char('\n');
    if (!face.m_fields[FIELD_POWER].isEmpty() || !face.m_fields[FIELD_TOUGHNESS].isEmpty())
        rules += face.m_fields[FIELD_POWER] + QLatin1Char('/') + face.m_fields[FIELD_TOUGHNESS] +
                 QLatin1Char('\n');
    rules += face.m_fields[FIELD_RULES];
}

void CCardListCtrl::UpdateCardDetails(const QString& id, const QString& printedname,
                                      const QString& printedtype, const QString& printedrules,
                                      const QString& flavor, const QString& watermark, const QString& cardnum,
                                      const QString& artist, const QString& rulings)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread(
            [&]
            {
                UpdateCardDetails(id, printedname, printedtype, printedrules, flavor, watermark, cardnum,
                                  artist, rulings);
            });
    const int row = FindCardRow(id);
    if (row < 0)
        return;
    m_cards[size_t(row)].SetDetails(printedname, printedtype, printedrules, flavor, watermark, cardnum,
                                    artist, rulings);
    UpdateRow(row);
}

bool CCardListCtrl::DeleteCardAt(int row)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return DeleteCardAt(row); });
    if (row < 0 || row >= GetItemCount())
        return false;
    // The image stays in the list until ClearCards; only its link to the id goes.
    m_imageIndex.erase(m_cards[size_t(row)].m_fields[FIELD_ID]);
    RemoveRow(row);
    return true;
}

void CCardListCtrl::DeleteCard(const QString& id)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { DeleteCard(id); });
    const int row = FindCardRow(id);
    if (row >= 0)
        DeleteCardAt(row);
}

void CCardListCtrl::ClearCards()
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { ClearCards(); });
    m_model->BeginReset();
    m_cards.clear();
    m_rows.clear();
    m_rowByKey.clear();
    m_thumbnails.clear();
    m_imageIndex.clear();
    m_model->m_rows = 0;
    m_model->EndReset();
    m_hoverItem = m_hoverSubItem = -1;
    m_toolTip->HideTip();
}

void CCardListCtrl::InsertRow(int row, const CCardInfo& card)
{
    FlushPendingRows();
    const int key = StrToInt(card.m_fields[FIELD_ID]);
    m_model->BeginInsert(row, row);
    m_cards.insert(m_cards.begin() + row, card);
    m_rows.insert(m_rows.begin() + row, RowData{card.m_fields[FIELD_ID], key});
    RenumberFrom(row);
    m_model->m_rows = GetItemCount();
    m_model->EndInsert();
}

void CCardListCtrl::RemoveRow(int row)
{
    FlushPendingRows();
    m_model->BeginRemove(row, row);
    m_rowByKey.erase(m_rows[size_t(row)].key);
    m_cards.erase(m_cards.begin() + row);
    m_rows.erase(m_rows.begin() + row);
    RenumberFrom(row);
    m_model->m_rows = GetItemCount();
    m_model->EndRemove();
}

void CCardListCtrl::RenumberFrom(int row)
{
    for (size_t i = size_t(row); i < m_rows.size(); ++i)
        m_rowByKey[m_rows[i].key] = int(i);
}

void CCardListCtrl::UpdateRow(int row)
{
    m_model->RowChanged(row, 0, CARD_FIELD_COUNT - 1);
}

// ---------------------------------------------------------------------------------------------------
// The grid

void CCardListCtrl::CreateColumns()
{
    for (int i = 0; i < CARD_FIELD_COUNT; ++i)
        setColumnWidth(i, s_columnWidths[i]);
}

QString CCardListCtrl::GetRowText(int row) const
{
    return m_rows[size_t(row)].text;
}

QString CCardListCtrl::GetCellText(int row, int column) const
{
    const CCardInfo& card = m_cards[size_t(row)];
    switch (column)
    {
    case FIELD_ID:
        return m_rows[size_t(row)].text;
    case FIELD_RULES:
        return card.m_shortRules;
    case FIELD_PRINTEDRULES:
        return card.m_shortPrintedRules;
    case FIELD_FLAVOR:
        return card.m_shortFlavor;
    case FIELD_SETS:
        return card.m_shortSets;
    case FIELD_RULINGS:
        return card.m_shortRulings;
    }
    return column > 0 && column < CARD_FIELD_COUNT ? card.m_fields[column] : QString();
}

QImage CCardListCtrl::GetThumbnail(const QString& id) const
{
    return platform::CallOnUiThread(
        [&]
        {
            auto it = m_imageIndex.find(id);
            return it == m_imageIndex.end() ? QImage() : m_thumbnails[size_t(it->second)].toImage();
        });
}

int CCardListCtrl::GetImageCount() const
{
    return platform::CallOnUiThread([&] { return int(m_thumbnails.size()); });
}

void CCardListCtrl::SetCardThumbnail(const QString& id, FIBITMAP* dib)
{
    if (!dib)
        return;
    // The scaling works on the caller's own bitmap, so it runs on the caller's thread.
    FIBITMAP* scaled = FreeImage_Rescale(dib, CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, FILTER_BOX);
    if (!scaled)
        return;
    FIBITMAP* bits32 = FreeImage_ConvertTo32Bits(scaled);
    FreeImage_Unload(scaled);
    if (!bits32)
        return;
    // 32-bit FreeImage pixels are B, G, R, A in memory, as QImage's ARGB32; rows are stored bottom-up.
    QImage image(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, QImage::Format_ARGB32);
    const unsigned height = FreeImage_GetHeight(bits32);
    const size_t rowBytes = std::min<size_t>(FreeImage_GetLine(bits32), size_t(image.bytesPerLine()));
    for (unsigned y = 0; y < height && int(y) < image.height(); ++y)
        memcpy(image.scanLine(int(y)), FreeImage_GetScanLine(bits32, int(height - 1 - y)), rowBytes);
    FreeImage_Unload(bits32);
    platform::RunOnUiThread([&] { StoreThumbnail(id, image); });
}

void CCardListCtrl::StoreThumbnail(const QString& id, const QImage& image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    auto it = m_imageIndex.find(id);
    if (it != m_imageIndex.end())
    {
        m_thumbnails[size_t(it->second)] = pixmap;
    }
    else
    {
        m_imageIndex.emplace(id, int(m_thumbnails.size()));
        m_thumbnails.push_back(pixmap);
    }
    const int row = FindCardRow(id);
    if (row >= 0)
        m_model->RowChanged(row, 0, 0);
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
    if (!index.isValid() || index.row() >= GetItemCount())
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
    const CCardInfo& card = m_cards[size_t(row)];
    const QString& text = column == FIELD_SETS ? card.m_tipSets : card.m_fields[column];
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
