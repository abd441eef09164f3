#pragma once
// The card grid: owner of the card database (one CCardInfo per row) and the report view that shows it.
//
// Rows live in a balanced tree ordered by row (each node knows the size of its subtree), so that a card
// inserted or removed in the middle moves no other record, and a row is found from its id through a hash
// of the numeric ids in logarithmic time. Records never move once added: GetCard's pointer stays valid
// until that card is removed.
//
// Threads: the card vector, the thumbnails and the id maps are changed only on the UI thread. Every
// operation called from a worker runs on the UI thread (platform::CallOnUiThread) and returns when it has
// taken effect; the worker holds no lock meanwhile. GetCard and GetItemCount read without a hand-over:
// the worker uses them only while nothing else changes the list.
#include "cards/CardInfo.h"

#include <QImage>
#include <QPixmap>
#include <QTableView>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct FIBITMAP;
class CCardListModel;
class CCardToolTip;

constexpr int CARD_THUMB_WIDTH = 22;
constexpr int CARD_THUMB_HEIGHT = 16;

class CCardListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CCardListCtrl(QWidget* parent = nullptr);
    ~CCardListCtrl() override;

    // --- The card list ---
    int FindCardRow(const QString& id) const;
    CCardInfo* GetCard(int row);
    const CCardInfo* GetCard(int row) const;
    int GetItemCount() const;
    QString GetCardName(const QString& id) const;
    void AddCard(const CCardInfo& card);
    void AddCard(CCardInfo&& card);
    // Room for this many more cards in the id index (a reader that knows its count).
    void ReserveCards(int count);
    void SetCardAltArt(const QString& id, const QString& altArt);
    int InsertCardVariant(const QString& baseId, const QString& newId, const QString& altArt, int offset);
    int InsertTranslation(const QString& baseId, const QString& newId, const QString& altArt,
                          const QString& lang, int offset);
    void AppendSplitHalf(const CCardInfo& half);
    void AppendOtherFace(const CCardInfo& face);
    void UpdateCardDetails(const QString& id, const QString& printedname, const QString& printedtype,
                           const QString& printedrules, const QString& flavor, const QString& watermark,
                           const QString& cardnum, const QString& artist, const QString& rulings);
    bool DeleteCardAt(int row);
    void DeleteCard(const QString& id);
    void ClearCards();

    // --- The grid ---
    // Creates the 21 columns with their titles, widths and alignments.
    void CreateColumns();
    // Scales dib (which stays the caller's) to a 22x16 thumbnail and shows it for the card with that id,
    // now or when such a card is added.
    void SetCardThumbnail(const QString& id, FIBITMAP* dib);

    // The text a row shows in a column: the row's id text in column 0, display copies in 11/14/15/19/20.
    QString GetCellText(int row, int column) const;
    // The row's id text, fixed when the row was inserted.
    QString GetRowText(int row) const;
    // Thumbnail of the card with that id, or a null image; the count of stored thumbnails.
    QImage GetThumbnail(const QString& id) const;
    int GetImageCount() const;

    // The tooltip for a point of the viewport, or an empty text when none is due.
    QString ToolTipTextAt(const QPoint& viewportPos) const;
    // The rule for a cell's text: a line feed, more than 40 units or a text wider than the column less
    // 12 pixels gets a tip.
    static bool TextNeedsToolTip(const QString& text, int textWidth, int columnWidth);
    CCardToolTip* ToolTip() const { return m_toolTip; }

    // Row insertions are reported to the view in batches, and so are all changes made while the grid is
    // locked (LockWindowUpdate); this reports the pending ones now.
    void FlushPendingRows();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class CCardListModel;
    // One row: its card, the id text it was inserted with and the id's numeric value, and its place in
    // the tree (a treap: heap-ordered by a random priority, so its depth stays logarithmic).
    struct RowNode
    {
        CCardInfo card;
        std::u16string text; // the id as it was when the row was inserted (short ids need no block)
        int key;      // the id's numeric value
        uint32_t priority = 0;
        uint32_t size = 1; // nodes in this subtree
        RowNode* parent = nullptr;
        RowNode* left = nullptr;
        RowNode* right = nullptr;
        QString Text() const { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
        void SetText(const QString& id)
        {
            text.assign(reinterpret_cast<const char16_t*>(id.utf16()), size_t(id.size()));
        }
    };
    // Numeric id -> its row's node: open addressing, at most half full. Ids are mixed with a per-process
    // seed before they are placed, so that no choice of ids piles them into one run of slots.
    class RowIndex
    {
    public:
        RowNode* Find(int key) const noexcept;
        void Insert(int key, RowNode* node); // key not listed yet
        void Erase(int key) noexcept;
        void Reserve(size_t count);
        void Clear() noexcept;
        size_t Size() const noexcept { return m_count; }

    private:
        struct Slot
        {
            int key = 0;
            RowNode* node = nullptr; // null: empty
        };
        size_t Home(int key) const noexcept;
        void Place(int key, RowNode* node) noexcept;
        std::vector<Slot> m_slots; // a power of two in size
        size_t m_count = 0;
    };

    template <typename Card> void AddCardImpl(Card&& card);
    void InsertRow(int row, CCardInfo card);
    void RemoveRow(int row);
    bool DeferViewChanges() const;
    void QueueFlush();
    void ResetView();
    void MarkViewStale();
    RowNode* NodeAt(int row) const;
    int RowOf(const RowNode* node) const;
    void LinkAt(int row, RowNode* node);
    void Unlink(RowNode* node);
    void RotateUp(RowNode* node);
    void FreeRows() noexcept;
    void UpdateRow(int row);
    void StoreThumbnail(const QString& id, const QImage& image);
    void UpdateHover(const QPoint& viewportPos);
    void OnScrollAction(int action);

    RowNode* m_root = nullptr;
    RowIndex m_rowByKey;
    uint64_t m_priorityState; // random priorities of new nodes
    CCardListModel* m_model = nullptr;
    CCardToolTip* m_toolTip = nullptr;
    int m_hoverItem = -1;
    int m_hoverSubItem = -1;
    std::vector<QPixmap> m_thumbnails;   // the image list: grows, shrinks only on ClearCards
    std::map<QString, int> m_imageIndex; // id text -> thumbnail
    QPixmap m_noThumbnail;
    bool m_flushQueued = false;
    bool m_viewStale = false; // rows inserted or removed in the middle that the view has not been told of
    struct StaleCurrent
    {
        bool valid = false;
        int key = 0; // the current card's numeric id
        int column = 0;
        bool selected = false;
    };
    StaleCurrent m_staleCurrent; // the view's current card when it went stale
    bool m_scrollLocked = false;
};
