#pragma once
// The table model of the card grid over the card list: the listener of CCardList. It stores no card
// text: every cell is read from the list when the view draws it. It knows how many rows the view has been
// told of, batches the changes the view hears of, and keeps the thumbnails of the cards by id.
#include "cards/CardList.h"
#include "cards/CardThumbSize.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <vector>

class QItemSelectionModel;

class CCardListModel : public QAbstractTableModel, public ICardListListener
{
    Q_OBJECT
public:
    // Becomes the list's listener until destroyed.
    CCardListModel(CCardList& cards, QObject* parent = nullptr);
    ~CCardListModel() override;

    CCardList& Cards() const { return m_cards; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static Qt::Alignment ColumnAlignment(int column);
    // The text a row shows in a column: the row's id text in column 0, display copies in 11/14/15/19/20.
    QString CellText(int row, int column) const;

    // Row insertions are reported to the view in one step when the UI thread next serves its events, and
    // so are all changes made within a batch (a batch ends with them). The view's own work for one row
    // inserted or removed in the middle grows with the number of rows: a batch pays it once.
    void BeginBatch();
    void EndBatch();
    class Batch
    {
    public:
        explicit Batch(CCardListModel& model) : m_model(model) { m_model.BeginBatch(); }
        ~Batch() { m_model.EndBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CCardListModel& m_model;
    };
    // Reports the pending changes now.
    void FlushPendingRows();
    // The view's selection, whose current card a batch keeps.
    void SetSelectionModel(QItemSelectionModel* selection) { m_selection = selection; }

    // The 22x16 thumbnail of the card with that id, now or when such a card is added; replaced in place
    // when the id has one. The image list grows, and shrinks only when the list is cleared.
    void SetThumbnail(const QString& id, const QImage& thumbnail);
    QImage GetThumbnail(const QString& id) const;
    int GetImageCount() const { return int(m_thumbnails.size()); }

    // ICardListListener
    void RowsAppended(int first, int last) override;
    void RowAboutToBeInserted(int row) override;
    void RowInserted(int row) override;
    void RowAboutToBeRemoved(int row) override;
    void RowRemoved(int row) override;
    void RowChanged(int row) override;
    void AboutToReset() override;
    void Reset() override;

private:
    void QueueFlush();
    void MarkViewStale();
    // Before a row moves in the middle: false within a batch (the view goes stale), else the pending
    // rows are reported and the view is to hear of this one now.
    bool TellViewNow();
    void ResetView();
    void CellsChanged(int row, int firstColumn, int lastColumn);

    CCardList& m_cards;
    int m_rows = 0; // rows the view has been told about
    int m_batchDepth = 0;
    bool m_flushQueued = false;
    bool m_viewStale = false; // rows inserted or removed in the middle that the view has not been told of
    struct StaleCurrent
    {
        bool valid = false;
        QString id; // the current card's id text
        int column = 0;
        bool selected = false;
    };
    StaleCurrent m_staleCurrent; // the view's current card when it went stale
    QPointer<QItemSelectionModel> m_selection;
    std::vector<QPixmap> m_thumbnails;   // the image list
    std::map<QString, int> m_imageIndex; // id text -> thumbnail
    QPixmap m_noThumbnail;
};
