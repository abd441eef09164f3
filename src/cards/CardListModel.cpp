#include "cards/CardListModel.h"

#include <QItemSelectionModel>

CCardListModel::CCardListModel(CCardList& cards, QObject* parent)
    : QAbstractTableModel(parent), m_cards(cards)
{
    m_noThumbnail = QPixmap(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT);
    m_noThumbnail.fill(Qt::transparent);
    m_rows = m_cards.GetItemCount();
    m_cards.SetListener(this);
}

CCardListModel::~CCardListModel()
{
    m_cards.SetListener(nullptr);
}

int CCardListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CCardListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CARD_FIELD_COUNT;
}

Qt::Alignment CCardListModel::ColumnAlignment(int column)
{
    switch (column)
    {
    case FIELD_POWER:
    case FIELD_TOUGHNESS:
    case FIELD_CARDNUM:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QString CCardListModel::CellText(int row, int column) const
{
    const CCardInfo& card = *m_cards.GetCard(row);
    switch (column)
    {
    case FIELD_ID:
        return m_cards.GetRowText(row);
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

QVariant CCardListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= m_cards.GetItemCount())
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
        {
            auto it = m_imageIndex.find(m_cards.GetCard(row)->m_fields[FIELD_ID]);
            // A row without a thumbnail keeps the space free, as the list view does.
            return it != m_imageIndex.end() ? m_thumbnails[size_t(it->second)] : m_noThumbnail;
        }
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()));
    }
    return {};
}

QVariant CCardListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= CARD_FIELD_COUNT)
        return {};
    if (role == Qt::DisplayRole)
        return WStr(g_CardFieldTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ColumnAlignment(section));
    return {};
}

void CCardListModel::CellsChanged(int row, int firstColumn, int lastColumn)
{
    if (row < m_rows)
        emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

// ---------------------------------------------------------------------------------------------------
// Batches

void CCardListModel::BeginBatch()
{
    ++m_batchDepth;
}

void CCardListModel::EndBatch()
{
    if (--m_batchDepth == 0)
        FlushPendingRows();
}

void CCardListModel::QueueFlush()
{
    if (!m_flushQueued)
    {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &CCardListModel::FlushPendingRows, Qt::QueuedConnection);
    }
}

// The first change the view is not told of: the current card is remembered by its id, since its row is
// about to change.
void CCardListModel::MarkViewStale()
{
    if (!m_viewStale)
    {
        m_viewStale = true;
        m_staleCurrent = StaleCurrent();
        const QModelIndex current = m_selection ? m_selection->currentIndex() : QModelIndex();
        if (current.isValid() && current.row() < m_cards.GetItemCount())
        {
            m_staleCurrent.valid = true;
            m_staleCurrent.id = m_cards.GetRowText(current.row());
            m_staleCurrent.column = current.column();
            m_staleCurrent.selected = m_selection->isRowSelected(current.row(), QModelIndex());
        }
    }
    QueueFlush();
}

// Tells the view that every row may have changed, keeping the current and the selected card. The count
// changes at the end (the rows all look alike to the view) and every row is redrawn: cheaper for the view
// than a reset or a row removed in the middle, each of which costs it a walk over all rows.
void CCardListModel::ResetView()
{
    const StaleCurrent current = m_staleCurrent;
    m_staleCurrent = StaleCurrent();
    const int count = m_cards.GetItemCount();
    if (count > m_rows)
    {
        beginInsertRows(QModelIndex(), m_rows, count - 1);
        m_rows = count;
        endInsertRows();
    }
    else if (count < m_rows)
    {
        beginRemoveRows(QModelIndex(), count, m_rows - 1);
        m_rows = count;
        endRemoveRows();
    }
    if (count > 0)
        emit dataChanged(index(0, 0), index(count - 1, CARD_FIELD_COUNT - 1));
    if (!current.valid || !m_selection)
        return;
    const int row = m_cards.FindCardRow(current.id);
    if (row < 0)
    {
        m_selection->clear(); // the current card is gone
        return;
    }
    m_selection->setCurrentIndex(index(row, current.column),
                                 current.selected
                                     ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                     : QItemSelectionModel::NoUpdate);
}

void CCardListModel::FlushPendingRows()
{
    m_flushQueued = false;
    if (m_viewStale)
    {
        m_viewStale = false;
        ResetView();
        return;
    }
    const int count = m_cards.GetItemCount();
    if (m_rows >= count)
        return;
    beginInsertRows(QModelIndex(), m_rows, count - 1);
    m_rows = count;
    endInsertRows();
}

// ---------------------------------------------------------------------------------------------------
// What the list tells

void CCardListModel::RowsAppended(int, int)
{
    // The view learns of appended rows in one batch, when the UI thread next serves its events.
    QueueFlush();
}

bool CCardListModel::TellViewNow()
{
    if (m_batchDepth > 0)
    {
        MarkViewStale(); // before the rows move
        return false;
    }
    FlushPendingRows();
    return true;
}

void CCardListModel::RowAboutToBeInserted(int row)
{
    if (TellViewNow())
        beginInsertRows(QModelIndex(), row, row);
}

void CCardListModel::RowInserted(int)
{
    if (m_batchDepth > 0)
        return;
    m_rows = m_cards.GetItemCount();
    endInsertRows();
}

void CCardListModel::RowAboutToBeRemoved(int row)
{
    // The image stays in the list until the list is cleared; only its link to the id goes.
    m_imageIndex.erase(m_cards.GetCard(row)->m_fields[FIELD_ID]);
    if (TellViewNow())
        beginRemoveRows(QModelIndex(), row, row);
}

void CCardListModel::RowRemoved(int)
{
    if (m_batchDepth > 0)
        return;
    m_rows = m_cards.GetItemCount();
    endRemoveRows();
}

void CCardListModel::RowChanged(int row)
{
    CellsChanged(row, 0, CARD_FIELD_COUNT - 1);
}

void CCardListModel::AboutToReset()
{
    beginResetModel();
    m_viewStale = false;
    m_staleCurrent = StaleCurrent();
}

void CCardListModel::Reset()
{
    m_thumbnails.clear();
    m_imageIndex.clear();
    m_rows = 0;
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------
// Thumbnails

void CCardListModel::SetThumbnail(const QString& id, const QImage& thumbnail)
{
    QPixmap pixmap = QPixmap::fromImage(thumbnail);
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
    const int row = m_cards.FindCardRow(id);
    if (row >= 0)
        CellsChanged(row, 0, 0);
}

QImage CCardListModel::GetThumbnail(const QString& id) const
{
    auto it = m_imageIndex.find(id);
    return it == m_imageIndex.end() ? QImage() : m_thumbnails[size_t(it->second)].toImage();
}
