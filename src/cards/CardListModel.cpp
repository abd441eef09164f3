#include "cards/CardListModel.h"

#include "cards/CardListCtrl.h"

CCardListModel::CCardListModel(CCardListCtrl* ctrl) : QAbstractTableModel(ctrl), m_ctrl(ctrl) {}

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

QVariant CCardListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= m_ctrl->GetItemCount())
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
        return m_ctrl->GetCellText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
        {
            auto it = m_ctrl->m_imageIndex.find(m_ctrl->GetCard(row)->m_fields[FIELD_ID]);
            // A row without a thumbnail keeps the space free, as the list view does.
            return it != m_ctrl->m_imageIndex.end() ? m_ctrl->m_thumbnails[it->second]
                                                    : m_ctrl->m_noThumbnail;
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

void CCardListModel::RowChanged(int row, int firstColumn, int lastColumn)
{
    if (row < m_rows)
        emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}
