/*
 * Keeps the card rows in two structures that always hold the same nodes: a tree ordered by row
 * position with random priorities (each node stores its subtree size) and an open-addressing hash
 * table from the integer card key to the node. A row number finds its node by walking down the
 * tree using subtree sizes; an id finds its node through the hash table, and the row is then found
 * by climbing the parent links. Every insert or removal updates both structures and, when a
 * listener is set, reports the row change to it.
 */
#include "cards/CardList.h"

#include "util/StringUtils.h"

#include <memory>
#include <random>

namespace
{
// Mixes all 64 bits of x; it hashes keys for the index and also advances the priority generator in
// LinkAt.
uint64_t SplitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t RandomSeed()
{
    std::random_device device;
    // Two draws of the device are combined into one 64-bit seed.
    return (uint64_t(device()) << 32) ^ device();
}

// A seed drawn once per process and mixed into every key hash, so slot positions vary between
// runs.
const uint64_t s_keySeed = RandomSeed();
} // namespace

CCardList::CCardList() : m_priorityState(RandomSeed()) {}

CCardList::~CCardList()
{
    FreeRows();
}

// ---------------------------------------------------------------------------------------------------
// The rows' tree

size_t CCardList::RowIndex::Home(int key) const noexcept
{
    // The mask works because Reserve only makes power-of-two sizes (16, 32, ...). Going through
    // uint32_t first means a negative key hashes the same way as any other bit pattern.
    return size_t(SplitMix64(uint64_t(uint32_t(key)) ^ s_keySeed)) & (m_slots.size() - 1);
}

CCardList::RowNode* CCardList::RowIndex::Find(int key) const noexcept
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    // This loop always ends because Reserve keeps the table at most half full, so an empty slot
    // always exists. Reaching an empty slot means the key is absent, and its null node is
    // returned.
    for (size_t i = Home(key);; i = (i + 1) & mask)
    {
        const Slot& slot = m_slots[i];
        if (!slot.node || slot.key == key)
            return slot.node;
    }
}

void CCardList::RowIndex::Reserve(size_t count)
{
    // Keeps the slot count at least twice the entry count. For example, count 9 needs 18 slots, so
    // the size grows from 16 to 32. Every existing entry is then placed again in the larger table.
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

void CCardList::RowIndex::Place(int key, RowNode* node) noexcept
{
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    // Place does not check whether the key is already present; callers look it up with Find first.
    while (m_slots[i].node)
        i = (i + 1) & mask;
    m_slots[i] = {key, node};
}

void CCardList::RowIndex::Insert(int key, RowNode* node)
{
    Reserve(m_count + 1);
    Place(key, node);
    ++m_count;
}

// Linear probing: the entries after the erased one that would no longer be reached move back.
void CCardList::RowIndex::Erase(int key) noexcept
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    while (m_slots[i].node && m_slots[i].key != key)
        i = (i + 1) & mask;
    if (!m_slots[i].node)
        return;
    --m_count;
    // Backward-shift deletion. With mask 15, a hole at i=14 and an entry at j=1 whose home is 13:
    // j<i, 13<=14 and 13>1, so the entry moves into slot 14. A home of 15 lies in (14,1], so that
    // entry stays where it is.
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
    // The last hole left by the shifting is emptied.
    m_slots[i] = Slot();
}

void CCardList::RowIndex::Clear() noexcept
{
    // The slot storage is released, so the next Insert starts again at 16 slots.
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_count = 0;
}

namespace
{
template <typename Node> uint32_t SizeOf(const Node* n)
{
    // An empty subtree counts as size 0, so callers need no null checks.
    return n ? n->size : 0;
}
} // namespace

CCardList::RowNode* CCardList::NodeAt(int row) const
{
    RowNode* n = m_root;
    uint32_t pos = uint32_t(row);
    // Descends using left subtree sizes. For row 5 with a left size of 3, it goes right with pos
    // 1. A row at or past the count, or a negative row (which becomes a huge unsigned value), ends
    // at null.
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

int CCardList::RowOf(const RowNode* node) const
{
    uint32_t row = SizeOf(node->left);
    // Each step up from a right child adds the parent's left subtree plus the parent itself.
    for (const RowNode* n = node; n->parent; n = n->parent)
        if (n == n->parent->right)
            row += SizeOf(n->parent->left) + 1;
    return int(row);
}

// Turns node's parent into its child, keeping the order of rows.
void CCardList::RotateUp(RowNode* node)
{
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
    ReplaceChild(grand, parent, node);
    // The parent's size must be recomputed before the node's, because the parent is now inside the
    // node's subtree.
    parent->size = SizeOf(parent->left) + SizeOf(parent->right) + 1;
    node->size = SizeOf(node->left) + SizeOf(node->right) + 1;
}

void CCardList::ReplaceChild(RowNode* parent, RowNode* old, RowNode* repl) noexcept
{
    if (repl)
        repl->parent = parent;
    if (!parent)
        m_root = repl;
    else if (parent->left == old)
        parent->left = repl;
    else
        parent->right = repl;
}

// Puts a new node into the tree as row `row` (0 to the count).
void CCardList::LinkAt(int row, RowNode* node)
{
    m_priorityState = SplitMix64(m_priorityState);
    // The node's priority is the high half of the advanced state.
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
        // Every node on the path gains one, since the new node will sit in its subtree. pos <=
        // left goes left, so row 0 ends leftmost and row == count ends rightmost.
        ++n->size;
        const uint32_t left = SizeOf(n->left);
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
    // Rotates up until each parent's priority is at least its child's. A rotation keeps the order
    // of rows.
    while (node->parent && node->parent->priority < node->priority)
        RotateUp(node);
}

// Takes a node out of the tree (it is not freed).
void CCardList::Unlink(RowNode* node)
{
    // Rotates the higher-priority child above the node until it has at most one child; that child
    // then takes its place. Rotations leave ancestors' sizes unchanged, so only the loop below
    // lowers them by one.
    while (node->left && node->right)
        RotateUp(node->left->priority > node->right->priority ? node->left : node->right);
    RowNode* child = node->left ? node->left : node->right;
    RowNode* parent = node->parent;
    ReplaceChild(parent, node, child);
    for (RowNode* n = parent; n; n = n->parent)
        --n->size;
    node->parent = node->left = node->right = nullptr;
}

void CCardList::FreeRows() noexcept
{
    // Frees the nodes using an explicit stack rather than recursion.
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
    // The index is cleared as well, so it keeps no pointers to freed nodes.
    m_rowByKey.Clear();
}

// ---------------------------------------------------------------------------------------------------
// The card operations

int CCardList::FindCardRow(const QString& id) const
{
    auto it = m_rowByKey.Find(StrToInt(id));
    // Returns -1 when the key is not in the index.
    return !it ? -1 : RowOf(it);
}

CCardInfo* CCardList::GetCard(int row)
{
    return &NodeAt(row)->card;
}

const CCardInfo* CCardList::GetCard(int row) const
{
    return &NodeAt(row)->card;
}

int CCardList::GetItemCount() const
{
    // The root's subtree size is the row count.
    return int(SizeOf(m_root));
}

QString CCardList::GetCardName(const QString& id) const
{
    auto it = m_rowByKey.Find(StrToInt(id));
    return !it ? QString() : it->card.m_fields[FIELD_NAME];
}

QString CCardList::GetRowText(int row) const
{
    return NodeAt(row)->Text();
}

void CCardList::AddCard(const CCardInfo& card)
{
    AddCardImpl(card);
}

void CCardList::AddCard(CCardInfo&& card)
{
    AddCardImpl(std::move(card));
}

void CCardList::ReserveCards(int count)
{
    // Sizes the index for the current entries plus count, so a batch of adds does not rehash again
    // and again.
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
    // Every text of a card, display copies included, lives in m_fields, so taking the fields takes
    // the whole card.
    row.m_fields.TakeFitted(card.m_fields);
}

template <typename Card> void CCardList::AddCardImpl(Card&& card)
{
    // The id is read before Store, which may take card's texts.
    const QString id = card.m_fields[FIELD_ID];
    const int key = StrToInt(id);
    auto it = m_rowByKey.Find(key);
    if (it)
    {
        // Replaced in place: the row keeps its place, text and item data; it shows when next drawn.
        Store(it->card, std::forward<Card>(card));
        return;
    }
    auto node = std::make_unique<RowNode>(RowNode{CCardInfo(), {}, key});
    Store(node->card, std::forward<Card>(card));
    node->SetText(id);
    // The node goes into the index before it is released into the tree; if the index fails to
    // grow, the unique_ptr still frees the node.
    m_rowByKey.Insert(key, node.get());
    // The row equals the count before linking, so the card is appended as the last row.
    const int row = GetItemCount();
    LinkAt(row, node.release());
    if (m_listener)
        m_listener->RowsAppended(row, row);
}

void CCardList::SetCardAltArt(const QString& id, const QString& altArt)
{
    auto it = m_rowByKey.Find(StrToInt(id));
    if (it)
    {
        it->card.m_fields[FIELD_ALTART] = altArt;
        // Fit gives back any room left beyond the texts.
        it->card.m_fields.Fit();
    }
}

int CCardList::InsertCardVariant(const QString& baseId, const QString& newId, const QString& altArt,
                                 int offset)
{
    auto baseIt = m_rowByKey.Find(StrToInt(baseId));
    if (!baseIt)
        return -1;
    const CCardInfo& baseCard = baseIt->card;
    auto existingIt = m_rowByKey.Find(StrToInt(newId));
    if (!existingIt)
    {
        // The row is counted from the base. An offset of 0 puts the variant at the base's row,
        // just before it; 1 puts it just after.
        const int row = RowOf(baseIt) + offset;
        if (offset < 0 || row > GetItemCount())
            return -1; // a position outside the list would corrupt it
        CCardInfo variant = baseCard;
        variant.m_fields[FIELD_ID] = newId;
        variant.m_fields[FIELD_ALTART] = altArt;
        InsertRow(row, std::move(variant));
        return row;
    }
    CCardInfo& card = existingIt->card;
    // When newId equals baseId, the existing card is the base itself; only its id and alt art are
    // rewritten, the offset is not used and no listener call is made.
    if (&card != &baseCard)
        card = baseCard;
    card.m_fields[FIELD_ID] = newId;
    card.m_fields[FIELD_ALTART] = altArt;
    card.m_fields.Fit();
    return RowOf(existingIt);
}

int CCardList::InsertTranslation(const QString& baseId, const QString& newId, const QString& altArt,
                                 const QString& lang, int offset)
{
    const int row = InsertCardVariant(baseId, newId, altArt, offset);
    if (row != -1)
    {
        // The language is set on whichever row InsertCardVariant returned, whether it is new or
        // existing.
        GetCard(row)->m_fields[FIELD_LANG] = lang;
        GetCard(row)->m_fields.Fit();
    }
    return row;
}

void CCardList::AppendSplitHalf(const CCardInfo& half)
{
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

void CCardList::AppendOtherFace(const CCardInfo& face)
{
    auto it = m_rowByKey.Find(StrToInt(face.m_fields[FIELD_ID]));
    if (!it)
        return;
    // Only the face's part is built; it is appended as the split halves are.
    QString part = QStringLiteral("\n-----\n") + face.m_fields[FIELD_NAME] + QLatin1Char('\n') +
                   face.m_fields[FIELD_TYPE] + QLatin1Char('\n');
    // The power/toughness line is added when either value is set; a power of 3 with no toughness
    // gives "3/".
    if (!face.m_fields[FIELD_POWER].isEmpty() || !face.m_fields[FIELD_TOUGHNESS].isEmpty())
        part += face.m_fields[FIELD_POWER] + QLatin1Char('/') + face.m_fields[FIELD_TOUGHNESS] +
                QLatin1Char('\n');
    part += face.m_fields[FIELD_RULES];
    it->card.m_fields.Append(FIELD_RULES, part);
}

void CCardList::UpdateCardDetails(const QString& id, const QString& printedname, const QString& printedtype,
                                  const QString& printedrules, const QString& flavor,
                                  const QString& watermark, const QString& cardnum, const QString& artist,
                                  const QString& rulings)
{
    auto it = m_rowByKey.Find(StrToInt(id));
    if (!it)
        return;
    it->card.SetDetails(printedname, printedtype, printedrules, flavor, watermark, cardnum, artist, rulings);
    if (m_listener)
        m_listener->RowChanged(RowOf(it));
}

bool CCardList::DeleteCardAt(int row)
{
    // RemoveRow does no range check, so the check is done here.
    if (row < 0 || row >= GetItemCount())
        return false;
    RemoveRow(row);
    return true;
}

void CCardList::DeleteCard(const QString& id)
{
    const int row = FindCardRow(id);
    if (row >= 0)
        DeleteCardAt(row);
}

void CCardList::ClearCards()
{
    // The listener is told both before the rows are freed and after.
    if (m_listener)
        m_listener->AboutToReset();
    FreeRows();
    if (m_listener)
        m_listener->Reset();
}

void CCardList::InsertRow(int row, CCardInfo card)
{
    auto node = std::make_unique<RowNode>(RowNode{std::move(card), {}, 0});
    // The stored record is fitted so it has no room to spare, like the rows AddCard keeps.
    node->card.m_fields.Fit();
    const QString id = node->card.m_fields[FIELD_ID];
    node->SetText(id);
    node->key = StrToInt(id);
    if (m_listener)
        m_listener->RowAboutToBeInserted(row);
    // The node goes into the index and the tree between the two listener calls, so the listener
    // sees the new row only in RowInserted.
    m_rowByKey.Insert(node->key, node.get());
    LinkAt(row, node.release());
    if (m_listener)
        m_listener->RowInserted(row);
}

void CCardList::RemoveRow(int row)
{
    RowNode* node = NodeAt(row);
    if (m_listener)
        m_listener->RowAboutToBeRemoved(row);
    // The node leaves the index and the tree before it is deleted, so neither structure keeps a
    // dangling pointer.
    m_rowByKey.Erase(node->key);
    Unlink(node);
    delete node;
    if (m_listener)
        m_listener->RowRemoved(row);
}
