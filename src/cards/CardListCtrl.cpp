/*
 * Shows the card list in a table view and keeps the card records in a treap ordered by row, where
 * each node counts its subtree, with a hash index from each id's numeric value to its node. Every
 * public mutator hands itself to RunOnUiThread or CallOnUiThread when called off the UI thread.
 * Appends only grow the tree and queue one FlushPendingRows, which then tells the model of the
 * whole batch. An insert or removal in the middle notifies the model row by row, unless the grid
 * is locked: then MarkViewStale remembers the current card and ResetView later redraws every row
 * and restores it. Thumbnails are scaled on the caller's thread and stored on the UI thread.
 */
#include "cards/CardListCtrl.h"

#include "cards/CardListModel.h"
#include "cards/CardToolTip.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"
#include "util/StringUtils.h"

#include <FreeImage.h>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <memory>
#include <random>

namespace
{
// Mixes the bits of x so that neighbouring inputs give unrelated outputs. Home uses it to scatter
// ids over slots, and LinkAt uses it as the step of the priority generator, where each output
// becomes the next state.
uint64_t SplitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Two draws from the device are combined into 64 bits: the first is shifted into the high half and
// the second is xored into the low half.
uint64_t RandomSeed()
{
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
}

// Drawn once per process. Every Home call mixes it in, so placement differs between runs but stays
// fixed within one run, which keeps entries placed earlier findable.
const uint64_t s_keySeed = RandomSeed();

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

// The priority state is seeded separately for each instance. The delegate is replaced here because
// ToolTipTextAt static_casts itemDelegate() to CCardItemDelegate, so setting another delegate
// later would break that cast.
CCardListCtrl::CCardListCtrl(QWidget* parent) : QTableView(parent), m_priorityState(RandomSeed())
{
    m_model = new CCardListModel(this);
    setItemDelegate(new CCardItemDelegate(this));
    setModel(m_model);
    m_toolTip = new CCardToolTip(this);

    // A transparent placeholder of thumbnail size.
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
    // A row is never shorter than a thumbnail plus one pixel. The default height is the larger of
    // that and the font height plus 3.
    verticalHeader()->setMinimumSectionSize(CARD_THUMB_HEIGHT + 1);
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 3, CARD_THUMB_HEIGHT + 1));
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);

    // Step and page actions of the vertical scroll bar go to OnScrollAction, which locks drawing
    // for that step.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &CCardListCtrl::OnScrollAction);
}

CCardListCtrl::~CCardListCtrl()
{
    // The tree owns its nodes through raw pointers, and only FreeRows and RemoveRow delete them.
    FreeRows();
}

// ---------------------------------------------------------------------------------------------------
// The rows' tree

size_t CCardListCtrl::RowIndex::Home(int key) const noexcept
{
    // The key goes through uint32_t first, so a negative id is mixed as its bit pattern and is not
    // sign-extended. The mask works only because the slot count is a power of two. The table must
    // not be empty: Find and Erase check for that, and Place is only reached after Reserve.
    return size_t(SplitMix64(uint64_t(uint32_t(key)) ^ s_keySeed)) & (m_slots.size() - 1);
}

CCardListCtrl::RowNode* CCardListCtrl::RowIndex::Find(int key) const noexcept
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    // The probe stops at the key or at the first empty slot. It always ends, because the table is
    // at most half full. Since Erase leaves no gaps inside a chain, an empty slot proves the key
    // is absent.
    for (size_t i = Home(key);; i = (i + 1) & mask)
    {
        const Slot& slot = m_slots[i];
        if (!slot.node || slot.key == key)
            return slot.node;
    }
}

void CCardListCtrl::RowIndex::Reserve(size_t count)
{
    // Keeps the load at one half or less. For example, a count of 9 needs 18 slots, which is more
    // than 16, so the table grows to 32. Every entry is placed again in the new vector, because
    // Home depends on the size.
    if (count * 2 <= m_slots.size())
        return;
    size_t size = 16;
    while (size < count * 2)
        size *= 2;
    std::vector<Slot> old(size);
    old.swap(m_slots);
    for (const Slot& slot : old)
        if (slot.node)
            Place(slot.key, slot.node);
}

void CCardListCtrl::RowIndex::Place(int key, RowNode* node) noexcept
{
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    // Assumes the key is absent and that an empty slot exists. It leaves m_count alone.
    while (m_slots[i].node)
        i = (i + 1) & mask;
    m_slots[i] = {key, node};
}

void CCardListCtrl::RowIndex::Insert(int key, RowNode* node)
{
    // Reserve runs first so that Place always finds an empty slot. Duplicates are not checked, so
    // the caller must have seen Find fail, as AddCardImpl and InsertCardVariant do.
    Reserve(m_count + 1);
    Place(key, node);
    ++m_count;
}

// Linear probing: the entries after the erased one that would no longer be reached move back.
void CCardListCtrl::RowIndex::Erase(int key) noexcept
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    // A key that is not listed leaves the table unchanged.
    while (m_slots[i].node && m_slots[i].key != key)
        i = (i + 1) & mask;
    if (!m_slots[i].node)
        return;
    --m_count;
    // The walk ends at the first empty slot, where every chain through the hole ends. For example,
    // with hole i=3, an entry at j=5 whose home is 4 stays, since 4 lies in (3,5]. An entry at j=6
    // whose home is 2 moves to 3, and the hole moves to 6.
    for (size_t j = (i + 1) & mask; m_slots[j].node; j = (j + 1) & mask)
    {
        const size_t home = Home(m_slots[j].key);
        // Slot j may fill the hole at i when its home does not lie in the cyclic range (i, j].
        if ((j > i && (home <= i || home > j)) || (j < i && home <= i && home > j))
        {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot();
}

void CCardListCtrl::RowIndex::Clear() noexcept
{
    // The memory is released, and the next Insert starts again at 16 slots.
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_count = 0;
}

namespace
{
template <typename Node> uint32_t SizeOf(const Node* n)
{
    // A null subtree counts as zero, so size sums need no null checks.
    return n ? n->size : 0;
}
} // namespace

CCardListCtrl::RowNode* CCardListCtrl::NodeAt(int row) const
{
    // Descends by subtree sizes in time proportional to the depth. For example, with a left
    // subtree of 3 and row 5, the search continues on the right at position 1. It returns nullptr
    // for a row at or past the count, and also for a negative row, which the cast makes huge.
    RowNode* n = m_root;
    uint32_t pos = uint32_t(row);
    while (n)
    {
        const uint32_t left = SizeOf(n->left);
        if (pos < left)
            n = n->left;
        else if (pos == left)
            return n;
        else
        {
            pos -= left + 1;
            n = n->right;
        }
    }
    return nullptr;
}

int CCardListCtrl::RowOf(const RowNode* node) const
{
    // Starts with the rows left of node inside its own subtree. Each step up from a right child
    // then adds the parent's left subtree plus the parent itself.
    uint32_t row = SizeOf(node->left);
    for (const RowNode* n = node; n->parent; n = n->parent)
        if (n == n->parent->right)
            row += SizeOf(n->parent->left) + 1;
    return int(row);
}

// Turns node's parent into its child, keeping the order of rows.
void CCardListCtrl::RotateUp(RowNode* node)
{
    // The set of nodes under grand does not change, so only parent's and node's sizes need
    // recomputing.
    RowNode* parent = node->parent;
    RowNode* grand = parent->parent;
    if (node == parent->left)
    {
        parent->left = node->right;
        if (node->right)
            node->right->parent = parent;
        node->right = parent;
    }
    else
    {
        parent->right = node->left;
        if (node->left)
            node->left->parent = parent;
        node->left = parent;
    }
    parent->parent = node;
    node->parent = grand;
    if (!grand)
        m_root = node;
    else if (grand->left == parent)
        grand->left = node;
    else
        grand->right = node;
    // Parent is recomputed first, because it is now node's child and node's size depends on it.
    parent->size = SizeOf(parent->left) + SizeOf(parent->right) + 1;
    node->size = SizeOf(node->left) + SizeOf(node->right) + 1;
}

// Puts a new node into the tree as row `row` (0 to the count).
void CCardListCtrl::LinkAt(int row, RowNode* node)
{
    // Each new node takes the high 32 bits of the next state. The tree is a max-heap on priority,
    // so a parent's priority is at least its child's.
    m_priorityState = SplitMix64(m_priorityState);
    node->priority = uint32_t(m_priorityState >> 32);
    node->size = 1;
    node->left = node->right = node->parent = nullptr;
    if (!m_root)
    {
        m_root = node;
        return;
    }
    RowNode* n = m_root;
    uint32_t pos = uint32_t(row);
    for (;;)
    {
        // Every node on the path down gains the new node below it, so its size grows on the way
        // down. Rotations afterwards recompute the sizes they touch.
        ++n->size;
        const uint32_t left = SizeOf(n->left);
        // When pos equals the left size, the node goes to the end of the left subtree, just before
        // n. A row equal to the count ends up at the far right, which is an append.
        if (pos <= left)
        {
            if (!n->left)
            {
                n->left = node;
                break;
            }
            n = n->left;
        }
        else
        {
            pos -= left + 1;
            if (!n->right)
            {
                n->right = node;
                break;
            }
            n = n->right;
        }
    }
    node->parent = n;
    // Rotates up until heap order holds again. A node of equal priority stays below its parent.
    while (node->parent && node->parent->priority < node->priority)
        RotateUp(node);
}

// Takes a node out of the tree (it is not freed).
void CCardListCtrl::Unlink(RowNode* node)
{
    // Rotates the node down by raising its child of higher priority, which keeps heap order, until
    // it has at most one child to splice out.
    while (node->left && node->right)
        RotateUp(node->left->priority > node->right->priority ? node->left : node->right);
    RowNode* child = node->left ? node->left : node->right;
    RowNode* parent = node->parent;
    if (child)
        child->parent = parent;
    if (!parent)
        m_root = child;
    else if (parent->left == node)
        parent->left = child;
    else
        parent->right = child;
    // The ancestors still counted the node, so each loses one.
    for (RowNode* n = parent; n; n = n->parent)
        --n->size;
    node->parent = node->left = node->right = nullptr;
}

void CCardListCtrl::FreeRows() noexcept
{
    // Uses an explicit stack rather than recursion, so the tree's depth does not matter. It leaves
    // the model alone: ClearCards wraps the call in a model reset.
    std::vector<RowNode*> pending;
    if (m_root)
        pending.push_back(m_root);
    while (!pending.empty())
    {
        RowNode* n = pending.back();
        pending.pop_back();
        if (n->left)
            pending.push_back(n->left);
        if (n->right)
            pending.push_back(n->right);
        delete n;
    }
    m_root = nullptr;
    m_rowByKey.Clear();
}

// ---------------------------------------------------------------------------------------------------
// The card list

int CCardListCtrl::FindCardRow(const QString& id) const
{
    // Ids match by their StrToInt value, so two ids with the same number name the same row.
    // Returns -1 when the id is absent.
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return FindCardRow(id); });
    auto it = m_rowByKey.Find(StrToInt(id));
    return !it ? -1 : RowOf(it);
}

CCardInfo* CCardListCtrl::GetCard(int row)
{
    // There is no range check and no thread check.
    return &NodeAt(row)->card;
}

const CCardInfo* CCardListCtrl::GetCard(int row) const
{
    return &NodeAt(row)->card;
}

int CCardListCtrl::GetItemCount() const
{
    // The row count is the root's subtree size.
    return int(SizeOf(m_root));
}

QString CCardListCtrl::GetCardName(const QString& id) const
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return GetCardName(id); });
    auto it = m_rowByKey.Find(StrToInt(id));
    // Returns an empty string for an unknown id.
    return !it ? QString() : it->card.m_fields[FIELD_NAME];
}

void CCardListCtrl::AddCard(const CCardInfo& card)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AddCardImpl(card); });
    AddCardImpl(card);
}

void CCardListCtrl::AddCard(CCardInfo&& card)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AddCardImpl(std::move(card)); });
    AddCardImpl(std::move(card));
}

void CCardListCtrl::ReserveCards(int count)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { ReserveCards(count); });
    // Reserves room for the current entries plus count more. A count of zero or below does
    // nothing.
    if (count > 0)
        m_rowByKey.Reserve(m_rowByKey.Size() + size_t(count));
}

// A record as a row keeps it: without room to spare. A record handed over keeps its block when it has
// room to spare, so that a reader fills its next card without growing one again.
static void Store(CCardInfo& row, const CCardInfo& card)
{
    row = card;
}

static void Store(CCardInfo& row, CCardInfo&& card)
{
    row.m_fields.TakeFitted(card.m_fields);
}

template <typename Card> void CCardListCtrl::AddCardImpl(Card&& card)
{
    // The id is copied out before Store may move the card away. The key is its numeric value.
    const QString id = card.m_fields[FIELD_ID];
    const int key = StrToInt(id);
    auto it = m_rowByKey.Find(key);
    if (it)
    {
        // Replaced in place: the row keeps its place, text and item data; it shows when next drawn.
        Store(it->card, std::forward<Card>(card));
        return;
    }
    // The node stays owned by the unique_ptr until LinkAt. If Store, SetText or the index's
    // allocation throws, the node is freed, and Reserve swaps tables only after allocating, so the
    // index is left intact.
    auto node = std::make_unique<RowNode>(RowNode{CCardInfo(), {}, key});
    Store(node->card, std::forward<Card>(card));
    node->SetText(id);
    m_rowByKey.Insert(key, node.get());
    // Appended at row equal to the count. The model's m_rows lags behind until the flush.
    LinkAt(GetItemCount(), node.release());
    // The view learns of appended rows in one batch, when the UI thread next serves its events.
    QueueFlush();
}

void CCardListCtrl::QueueFlush()
{
    // The flag collapses any number of adds before the next event pass into one queued flush.
    if (!m_flushQueued)
    {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &CCardListCtrl::FlushPendingRows, Qt::QueuedConnection);
    }
}

// While the grid is locked nothing is drawn, so the view can learn of a whole batch of inserts and deletes
// at once: the view's own work for one inserted or removed row grows with the number of rows.
bool CCardListCtrl::DeferViewChanges() const
{
    // Only a lock on this very grid defers changes.
    return platform::LockedWindow() == this;
}

// The first change the view is not told of: the current card is remembered by its id, since its row is
// about to change.
void CCardListCtrl::MarkViewStale()
{
    // Only the first stale change records the current card, since later changes would find its row
    // already moved.
    if (!m_viewStale)
    {
        m_viewStale = true;
        m_staleCurrent = StaleCurrent();
        QItemSelectionModel* selection = selectionModel();
        const QModelIndex current = selection ? selection->currentIndex() : QModelIndex();
        // The row is checked against the list's count before NodeAt is called on it.
        if (current.isValid() && current.row() < GetItemCount())
        {
            m_staleCurrent.valid = true;
            m_staleCurrent.key = NodeAt(current.row())->key;
            m_staleCurrent.column = current.column();
            m_staleCurrent.selected = selection->isRowSelected(current.row(), QModelIndex());
        }
    }
    QueueFlush();
}

// Tells the view that every row may have changed, keeping the current and the selected card. The count
// changes at the end (the rows all look alike to the view) and every row is redrawn: cheaper for the view
// than a reset or a row removed in the middle, each of which costs it a walk over all rows.
void CCardListCtrl::ResetView()
{
    // The copy is taken and the member cleared first, so that the next stale batch starts fresh.
    const StaleCurrent current = m_staleCurrent;
    m_staleCurrent = StaleCurrent();
    const int count = GetItemCount();
    // For example, if the model shows 10 rows and the list has 12, rows 10 to 11 are reported as
    // inserted at the end. With 8, rows 8 to 9 are reported as removed.
    if (count > m_model->m_rows)
    {
        m_model->BeginInsert(m_model->m_rows, count - 1);
        m_model->m_rows = count;
        m_model->EndInsert();
    }
    else if (count < m_model->m_rows)
    {
        m_model->BeginRemove(count, m_model->m_rows - 1);
        m_model->m_rows = count;
        m_model->EndRemove();
    }
    if (count > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(count - 1, CARD_FIELD_COUNT - 1));
    QItemSelectionModel* selection = selectionModel();
    // With no remembered card, the selection is left as it is.
    if (!current.valid || !selection)
        return;
    auto it = m_rowByKey.Find(current.key);
    if (!it)
    {
        selection->clear(); // the current card is gone
        return;
    }
    const QModelIndex moved = m_model->index(RowOf(it), current.column);
    // A remembered card that was selected gets its whole row selected again at the new row.
    // Otherwise only the current index moves.
    selection->setCurrentIndex(moved, current.selected
                                          ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                          : QItemSelectionModel::NoUpdate);
}

void CCardListCtrl::FlushPendingRows()
{
    // The flag is cleared first, so changes made while the model's signals are handled queue a new
    // flush.
    m_flushQueued = false;
    if (m_viewStale)
    {
        m_viewStale = false;
        // ResetView also covers any rows appended since, so nothing more is needed here.
        ResetView();
        return;
    }
    const int count = GetItemCount();
    // Nothing was appended since the last flush.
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
    // The model is not told. The change shows when the row is next drawn.
    auto it = m_rowByKey.Find(StrToInt(id));
    if (it)
    {
        it->card.m_fields[FIELD_ALTART] = altArt;
        it->card.m_fields.Fit();
    }
}

int CCardListCtrl::InsertCardVariant(const QString& baseId, const QString& newId, const QString& altArt,
                                     int offset)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return InsertCardVariant(baseId, newId, altArt, offset); });
    // Returns -1 when the base id is unknown.
    auto baseIt = m_rowByKey.Find(StrToInt(baseId));
    if (!baseIt)
        return -1;
    const CCardInfo& baseCard = baseIt->card;
    auto existingIt = m_rowByKey.Find(StrToInt(newId));
    if (!existingIt)
    {
        // The offset is counted from the base row: 0 inserts before the base and pushes it down,
        // and 1 inserts right after it. For example, with the base at row 4 and offset 1, the
        // variant lands at row 5. A row equal to the count appends.
        const int row = RowOf(baseIt) + offset;
        if (offset < 0 || row > GetItemCount())
            return -1; // a position outside the list would corrupt it
        // The new row gets its own copy. The base record does not move when rows are inserted.
        CCardInfo variant = baseCard;
        variant.m_fields[FIELD_ID] = newId;
        variant.m_fields[FIELD_ALTART] = altArt;
        InsertRow(row, std::move(variant));
        return row;
    }
    // If the new id exists, that record is overwritten with the base's contents in its own row.
    // The offset is ignored and the model is not told. When both ids name the same record, the
    // self-copy is skipped.
    CCardInfo& card = existingIt->card;
    if (&card != &baseCard)
        card = baseCard;
    card.m_fields[FIELD_ID] = newId;
    card.m_fields[FIELD_ALTART] = altArt;
    card.m_fields.Fit();
    return RowOf(existingIt);
}

int CCardListCtrl::InsertTranslation(const QString& baseId, const QString& newId, const QString& altArt,
                                     const QString& lang, int offset)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&]
                                        { return InsertTranslation(baseId, newId, altArt, lang, offset); });
    // Runs directly, since this line is only reached on the UI thread.
    const int row = InsertCardVariant(baseId, newId, altArt, offset);
    if (row != -1)
    {
        GetCard(row)->m_fields[FIELD_LANG] = lang;
        GetCard(row)->m_fields.Fit();
    }
    return row;
}

void CCardListCtrl::AppendSplitHalf(const CCardInfo& half)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AppendSplitHalf(half); });
    // A half is matched to an existing row by its own id, and a half with an unknown id is
    // dropped. The model is not told.
    auto it = m_rowByKey.Find(StrToInt(half.m_fields[FIELD_ID]));
    if (!it)
        return;
    // Appended where the texts are kept, with room to spare and no fitting: a card that gets thousands of
    // halves takes each in time of its own length.
    CCardTexts& fields = it->card.m_fields;
    fields.Append(FIELD_COST, QStringLiteral(" // ") + half.m_fields[FIELD_COST]);
    fields.Append(FIELD_TYPE, QStringLiteral(" // ") + half.m_fields[FIELD_TYPE]);
    fields.Append(FIELD_RULES, QStringLiteral("\n//\n") + half.m_fields[FIELD_RULES]);
}

void CCardListCtrl::AppendOtherFace(const CCardInfo& face)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { AppendOtherFace(face); });
    auto it = m_rowByKey.Find(StrToInt(face.m_fields[FIELD_ID]));
    if (!it)
        return;
    // Only the face's part is built; it is appended as the split halves are.
    QString part = QStringLiteral("\n-----\n") + face.m_fields[FIELD_NAME] + QLatin1Char('\n') +
                   face.m_fields[FIELD_TYPE] + QLatin1Char('\n');
    // The power/toughness line appears when either value is present. With an empty toughness it
    // reads "2/".
    if (!face.m_fields[FIELD_POWER].isEmpty() || !face.m_fields[FIELD_TOUGHNESS].isEmpty())
        part += face.m_fields[FIELD_POWER] + QLatin1Char('/') + face.m_fields[FIELD_TOUGHNESS] +
                QLatin1Char('\n');
    part += face.m_fields[FIELD_RULES];
    it->card.m_fields.Append(FIELD_RULES, part);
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
    auto it = m_rowByKey.Find(StrToInt(id));
    if (!it)
        return;
    // UpdateRow reports every column of the row as changed.
    it->card.SetDetails(printedname, printedtype, printedrules, flavor, watermark, cardnum, artist, rulings);
    UpdateRow(RowOf(it));
}

bool CCardListCtrl::DeleteCardAt(int row)
{
    if (!platform::IsUiThread())
        return platform::CallOnUiThread([&] { return DeleteCardAt(row); });
    if (row < 0 || row >= GetItemCount())
        return false;
    // The image stays in the list until ClearCards; only its link to the id goes.
    m_imageIndex.erase(GetCard(row)->m_fields[FIELD_ID]);
    RemoveRow(row);
    return true;
}

void CCardListCtrl::DeleteCard(const QString& id)
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { DeleteCard(id); });
    // An unknown id does nothing.
    const int row = FindCardRow(id);
    if (row >= 0)
        DeleteCardAt(row);
}

void CCardListCtrl::ClearCards()
{
    if (!platform::IsUiThread())
        return platform::RunOnUiThread([&] { ClearCards(); });
    // The reset covers any pending stale changes, so m_viewStale is cleared. A flush already
    // queued then finds m_rows equal to the count and does nothing.
    m_model->BeginReset();
    m_viewStale = false;
    FreeRows();
    m_thumbnails.clear();
    m_imageIndex.clear();
    m_model->m_rows = 0;
    m_model->EndReset();
    m_hoverItem = m_hoverSubItem = -1;
    m_toolTip->HideTip();
}

void CCardListCtrl::InsertRow(int row, CCardInfo card)
{
    // The text and the key come from the card's own id, after the record is moved in and trimmed
    // by Fit.
    auto node = std::make_unique<RowNode>(RowNode{std::move(card), {}, 0});
    node->card.m_fields.Fit();
    const QString id = node->card.m_fields[FIELD_ID];
    node->SetText(id);
    node->key = StrToInt(id);
    // MarkViewStale runs before the link, so the current index still names the card it remembers.
    if (DeferViewChanges())
    {
        MarkViewStale(); // before the rows move
        m_rowByKey.Insert(node->key, node.get());
        LinkAt(row, node.release());
        return;
    }
    // Brings m_rows up to the list's count first, so the single-row insert is reported against the
    // same rows the view already knows.
    FlushPendingRows();
    m_model->BeginInsert(row, row);
    m_rowByKey.Insert(node->key, node.get());
    LinkAt(row, node.release());
    m_model->m_rows = GetItemCount();
    m_model->EndInsert();
}

void CCardListCtrl::RemoveRow(int row)
{
    // There is no range check here: DeleteCardAt does it. The node leaves the index and the tree
    // before it is freed.
    RowNode* node = NodeAt(row);
    if (DeferViewChanges())
    {
        MarkViewStale(); // before the rows move
        m_rowByKey.Erase(node->key);
        Unlink(node);
        delete node;
        return;
    }
    // The pending appends are flushed first, for the same reason as in InsertRow.
    FlushPendingRows();
    m_model->BeginRemove(row, row);
    m_rowByKey.Erase(node->key);
    Unlink(node);
    delete node;
    m_model->m_rows = GetItemCount();
    m_model->EndRemove();
}

void CCardListCtrl::UpdateRow(int row)
{
    // Every column of the row is redrawn.
    m_model->RowChanged(row, 0, CARD_FIELD_COUNT - 1);
}

// ---------------------------------------------------------------------------------------------------
// The grid

void CCardListCtrl::CreateColumns()
{
    // Each column gets its width from the table, in field order.
    for (int i = 0; i < CARD_FIELD_COUNT; ++i)
        setColumnWidth(i, s_columnWidths[i]);
}

QString CCardListCtrl::GetRowText(int row) const
{
    return NodeAt(row)->Text();
}

QString CCardListCtrl::GetCellText(int row, int column) const
{
    const RowNode* node = NodeAt(row);
    const CCardInfo& card = node->card;
    switch (column)
    {
    case FIELD_ID:
        // The id column shows the text fixed at insert time, which a later replacement of the
        // record in AddCardImpl does not change.
        return node->Text();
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
    // Columns with long text show their short forms above. A column that no case names and that
    // lies below 1 or at or past the field count gives an empty string.
    return column > 0 && column < CARD_FIELD_COUNT ? card.m_fields[column] : QString();
}

QImage CCardListCtrl::GetThumbnail(const QString& id) const
{
    // The lookup always runs through CallOnUiThread. It returns an empty image when the id has no
    // thumbnail.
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
    // A null bitmap, or a failed rescale or conversion, returns quietly. Each intermediate bitmap
    // is unloaded.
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
    // The QImage is built here, and the QPixmap is made later in StoreThumbnail on the UI thread.
    platform::RunOnUiThread([&] { StoreThumbnail(id, image); });
}

void CCardListCtrl::StoreThumbnail(const QString& id, const QImage& image)
{
    // A repeated id replaces its pixmap in place, and a new id is appended with its position. Only
    // column 0 of the card's row is redrawn.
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
    // Any newline earns a tip. Otherwise the text needs more than 40 units, or a width above the
    // column's width minus 12 pixels. For example, a width of 130 in a 140-pixel column gets a
    // tip, since 130 exceeds 128.
    if (text.contains(QLatin1Char('\n')))
        return true;
    return text.size() > 40 || textWidth > columnWidth - 12;
}

QString CCardListCtrl::ToolTipTextAt(const QPoint& viewportPos) const
{
    // The cell is hit-tested, then the option is filled as the delegate would fill it to draw that
    // cell.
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
        // A point on or left of the thumbnail's right edge gets no tip.
        if (viewportPos.x() <= decoration.right())
            return {};
    }
    const CCardInfo& card = *GetCard(row);
    // The sets column's tip comes from m_tipSets rather than from its field.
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
    // A point outside any cell sets both hover values to -1.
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
    // The hover and tip are updated before the view's own handling of the move.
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
        // The base class still gets the Leave event.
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
            // The lock lives for the base handling of one key press and is released when lock
            // leaves scope.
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
                    // Runs on a later event pass, after the scroll bar has applied the step.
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
