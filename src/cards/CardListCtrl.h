#pragma once
// The card grid: the report view of the card list. It draws the rows through its model (CCardListModel,
// the list's listener), shows the cells' tooltips and the cards' thumbnails; the cards themselves live in
// the CCardList it is given, which outlives it. UI thread only.
#include "cards/CardListModel.h"

#include <QImage>
#include <QTableView>

class CCardToolTip;

class CCardListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CCardListCtrl(CCardList& cards, QWidget* parent = nullptr);
    ~CCardListCtrl() override;

    CCardListModel* Model() const { return m_model; }
    CCardList& Cards() const { return m_model->Cards(); }

    // Creates the 21 columns with their titles, widths and alignments.
    void CreateColumns();
    // Shows the 22x16 thumbnail for the card with that id, now or when such a card is added.
    void SetCardThumbnail(const QString& id, const QImage& thumbnail);

    // Thumbnail of the card with that id, or a null image; the count of stored thumbnails.
    QImage GetThumbnail(const QString& id) const { return m_model->GetThumbnail(id); }
    int GetImageCount() const { return m_model->GetImageCount(); }

    // The tooltip for a point of the viewport, or an empty text when none is due.
    QString ToolTipTextAt(const QPoint& viewportPos) const;
    // The rule for a cell's text: a line feed, more than 40 units or a text wider than the column less
    // 12 pixels gets a tip.
    static bool TextNeedsToolTip(const QString& text, int textWidth, int columnWidth);
    CCardToolTip* ToolTip() const { return m_toolTip; }

    // Reports the list's pending changes to the view now.
    void FlushPendingRows() { m_model->FlushPendingRows(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void UpdateHover(const QPoint& viewportPos);
    void OnScrollAction(int action);
    void OnReset();

    CCardListModel* m_model = nullptr;
    CCardToolTip* m_toolTip = nullptr;
    int m_hoverItem = -1;
    int m_hoverSubItem = -1;
    bool m_scrollLocked = false;
};
