#pragma once
// The table model over the card vector of CCardListCtrl. It stores nothing: every cell is read from the
// vector when the view draws it. It knows only how many rows it has reported to the view.
#include <QAbstractTableModel>

class CCardListCtrl;

class CCardListModel : public QAbstractTableModel
{
public:
    explicit CCardListModel(CCardListCtrl* ctrl);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static Qt::Alignment ColumnAlignment(int column);

    void BeginInsert(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row, int firstColumn, int lastColumn);

    int m_rows = 0; // rows the view has been told about

private:
    CCardListCtrl* m_ctrl;
};
