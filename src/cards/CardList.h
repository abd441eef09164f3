#pragma once
// The card database: one CCardInfo per row, in order, found by id.
//
// Rows live in a balanced tree ordered by row (each node knows the size of its subtree), so that a card
// inserted or removed in the middle moves no other record, and a row is found from its id through a hash
// of the numeric ids in logarithmic time. Records never move once added: GetCard's pointer stays valid
// until that card is removed.
//
// One listener (the grid's model) learns of every change to the rows.
//
// Threads: the list belongs to the UI thread; every call, reading or changing, is made there. A worker
// changes it only through its view's ChangeCards step and reads it only through its ReadCards step, both
// run on the UI thread. The list itself takes no lock and hands nothing over.
#include "cards/CardInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// What the list tells its listener. The "about to" calls come before the rows move, the others after.
class ICardListListener
{
public:
    virtual ~ICardListListener() = default;
    // Rows first..last were added at the end.
    virtual void RowsAppended(int first, int last) = 0;
    virtual void RowAboutToBeInserted(int row) = 0;
    virtual void RowInserted(int row) = 0;
    virtual void RowAboutToBeRemoved(int row) = 0;
    virtual void RowRemoved(int row) = 0;
    // Fields of a row that is drawn were replaced.
    virtual void RowChanged(int row) = 0;
    // Every row goes.
    virtual void AboutToReset() = 0;
    virtual void Reset() = 0;
};

class CCardList
{
public:
    CCardList();
    ~CCardList();
    CCardList(const CCardList&) = delete;
    CCardList& operator=(const CCardList&) = delete;

    // The one listener, or nullptr; it must outlive its registration.
    void SetListener(ICardListListener* listener) { m_listener = listener; }

    int FindCardRow(const QString& id) const;
    CCardInfo* GetCard(int row);
    const CCardInfo* GetCard(int row) const;
    int GetItemCount() const;
    QString GetCardName(const QString& id) const;
    // The row's id text, fixed when the row was inserted.
    QString GetRowText(int row) const;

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

private:
    // One row: its card, the id text it was inserted with and the id's numeric value, and its place in
    // the tree (a treap: heap-ordered by a random priority, so its depth stays logarithmic).
    struct RowNode
    {
        CCardInfo card;
        std::u16string text; // the id as it was when the row was inserted (short ids need no block)
        int key;             // the id's numeric value
        uint32_t priority = 0;
        uint32_t size = 1; // nodes in this subtree
        RowNode* parent = nullptr;
        RowNode* left = nullptr;
        RowNode* right = nullptr;
        // The units as they are: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte-order
        // mark.
        QString Text() const
        {
            return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
        }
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
    RowNode* NodeAt(int row) const;
    int RowOf(const RowNode* node) const;
    void LinkAt(int row, RowNode* node);
    void Unlink(RowNode* node);
    void RotateUp(RowNode* node);
    // Hangs repl (may be null) where old hung under parent, or at the root when parent is null.
    void ReplaceChild(RowNode* parent, RowNode* old, RowNode* repl) noexcept;
    void FreeRows() noexcept;

    RowNode* m_root = nullptr;
    RowIndex m_rowByKey;
    uint64_t m_priorityState; // random priorities of new nodes
    ICardListListener* m_listener = nullptr;
};
