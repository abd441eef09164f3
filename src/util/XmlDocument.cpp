#include "util/XmlDocument.h"

#include "util/KeyedHash.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace
{
const char kInvalidIndex[] = "invalid index";
const char kInvalidKey[] = "invalid key";
const char kEmpty[] = "";

// A name index switches from a linear list to a hash beyond this many names.
constexpr size_t kLinearNames = 8;

// Names are short: compared in place rather than through a library call.
inline bool SameName(const CXmlString& a, std::string_view b) noexcept
{
    const size_t n = a.size();
    if (n != b.size())
        return false;
    const char* p = a.data();
    if (n > 16)
        return std::memcmp(p, b.data(), n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (p[i] != b[i])
            return false;
    return true;
}

inline bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline const char* SkipSpace(const char* p)
{
    while (IsXmlSpace(*p))
        ++p;
    return p;
}

[[noreturn]] inline void SyntaxError()
{
    throw 0;
}

// Position just after the next occurrence of what at or after p; a syntax error when there is none.
inline const char* SkipPast(const char* p, const char* what, size_t len)
{
    const char* q = std::strstr(p, what);
    if (!q)
        SyntaxError();
    return q + len;
}

// p is at "<!" of a declaration: skipped whole, a bracketed part (internal subset) included.
const char* SkipDeclaration(const char* p)
{
    for (p += 2;; ++p)
    {
        char c = *p;
        if (c == '>')
            return p + 1;
        if (c == '\0')
            SyntaxError();
        if (c == '[')
        {
            const char* close = std::strchr(p + 1, ']');
            if (!close)
                SyntaxError();
            p = close;
        }
    }
}

// Characters that end an element or attribute name: whitespace, "/", ">", NUL (and "=" for attributes).
struct NameStops
{
    bool element[256] = {};
    bool attribute[256] = {};
    bool text[256] = {}; // where a run of character data needs a look: "<", "&", NUL
    constexpr NameStops()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n', '/', '>', '\0'})
            element[c] = attribute[c] = true;
        attribute[static_cast<unsigned char>('=')] = true;
        for (unsigned char c : {'<', '&', '\0'})
            text[c] = true;
    }
};
constexpr NameStops kStops;

// The last search for each quote character of the document being read. A value with no closing quote
// sends the search to the end of the text; remembering where the next quote is (or that there is none)
// keeps a page full of such values linear.
struct QuoteSearch
{
    const char* from[2] = {};
    const char* found[2] = {};
};
thread_local QuoteSearch t_quoteSearch;

// The first quote at or after p.
const char* FindQuote(const char* p, char quote)
{
    QuoteSearch& s = t_quoteSearch;
    const int k = quote == '"' ? 0 : 1;
    if (s.from[k] && p >= s.from[k] && (!s.found[k] || p <= s.found[k]))
        return s.found[k];
    s.from[k] = p;
    s.found[k] = std::strchr(p, quote);
    return s.found[k];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CXmlString

CXmlString& CXmlString::Assign(std::string_view text)
{
    if (text.size() >= UINT32_MAX)
        throw std::length_error("XML text too long");
    uintptr_t made = EmptyBits();
    if (m_bits & kInArena)
    {
        const CXmlArena& arena = CXmlArena::Of(Piece());
        made = text.empty() ? EmptyIn(arena).m_bits : In(const_cast<CXmlArena&>(arena), text).m_bits;
    }
    else if (!text.empty())
    {
        char* copy = new char[sizeof(uint32_t) + text.size() + 1] + sizeof(uint32_t);
        std::memcpy(copy, text.data(), text.size());
        made = Sized(copy, text.size()) | kOwned;
    }
    Release();
    m_bits = made;
    return *this;
}

// A heap copy moved into a string of a tree becomes the tree's, so that it goes with the tree.
void CXmlString::TakeOwnedIn(CXmlArena& arena, CXmlString& other) noexcept
{
    try
    {
        const uintptr_t made = In(arena, other.view()).m_bits;
        other.Release();
        m_bits = made;
    }
    catch (...)
    {
        // Out of memory: the string keeps the heap copy, which then outlives the tree.
        if (this != &other)
            m_bits = std::exchange(other.m_bits, EmptyBits());
    }
}

std::ostream& operator<<(std::ostream& out, const CXmlString& text)
{
    return out << text.view();
}

// ---------------------------------------------------------------------------------------------
// CXmlNameIndex

uint32_t CXmlNameIndex::HashName(std::string_view name) noexcept
{
    return uint32_t(KeyedHash(name));
}

CXmlArena* CXmlNameIndex::Arena() const noexcept
{
    if (m_impl & kArenaOnly)
        return reinterpret_cast<CXmlArena*>(m_impl & ~kArenaOnly);
    if (m_impl & kInArena)
        return &CXmlArena::Of(Impl_());
    return nullptr;
}

CXmlNameIndex::CXmlNameIndex(const CXmlNameIndex& other)
{
    if (!other.Impl_())
        return;
    Impl& impl = Made(nullptr);
    try
    {
        impl.entries = other.Impl_()->entries;
        impl.table = other.Impl_()->table;
    }
    catch (...)
    {
        clear();
        throw;
    }
}

CXmlNameIndex& CXmlNameIndex::operator=(const CXmlNameIndex& other)
{
    if (this != &other)
    {
        CXmlNameIndex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// An index of a tree given a heap one takes a copy in the tree's arena, so that nothing it holds
// outlives the tree.
CXmlNameIndex& CXmlNameIndex::operator=(CXmlNameIndex&& other)
{
    if (this == &other)
        return *this;
    CXmlArena* arena = Arena();
    if (arena && !(other.m_impl & kInArena))
    {
        CXmlNameIndex made;
        made.TieTo(*arena);
        made.CopyIn(*arena, other);
        std::swap(m_impl, made.m_impl);
        other.clear();
        return *this;
    }
    CXmlNameIndex gone(std::move(other));
    std::swap(m_impl, gone.m_impl);
    return *this;
}

void CXmlNameIndex::clear() noexcept
{
    if (Impl* impl = Impl_())
    {
        if (m_impl & kInArena)
        {
            CXmlArena& arena = CXmlArena::Of(impl);
            impl->~Impl(); // lists in an arena free nothing
            CXmlArena::GiveUp(impl, sizeof(Impl));
            TieTo(arena);
            return;
        }
        delete impl;
        m_impl = 0;
    }
}

CXmlNameIndex::Impl& CXmlNameIndex::Made(CXmlArena* arena)
{
    if (Impl* impl = Impl_())
        return *impl;
    Impl* impl = arena ? ::new (arena->Allocate(sizeof(Impl))) Impl : new Impl;
    if (arena)
    {
        impl->entries.TieTo(*arena);
        impl->table.TieTo(*arena);
    }
    m_impl = reinterpret_cast<uintptr_t>(impl) | (arena ? kInArena : 0);
    return *impl;
}

void CXmlNameIndex::CopyIn(CXmlArena& arena, const CXmlNameIndex& other)
{
    const Impl* from = other.Impl_();
    if (!from)
        return;
    Impl& impl = Made(&arena);
    impl.entries.ReserveIn(&arena, from->entries.size());
    for (const value_type& e : from->entries)
        impl.entries.EmplaceIn(&arena, CXmlString::In(arena, e.first), e.second);
    impl.table.AssignIn(&arena, from->table.begin(), from->table.end());
}

const CXmlVector<CXmlNameIndex::value_type>& CXmlNameIndex::Entries() const
{
    static const CXmlVector<value_type> kNone;
    return Impl_() ? Impl_()->entries : kNone;
}

void CXmlNameIndex::PutSlot(uint32_t hash, int32_t entry) noexcept
{
    CXmlVector<Slot>& table = Impl_()->table;
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (table[i].entry < 0)
        {
            table[i] = {hash, entry};
            return;
        }
}

// A table of at least twice count slots, filled from the old slots' hashes (the first time, from the
// entries).
void CXmlNameIndex::BuildSlots(CXmlArena* arena, size_t count)
{
    size_t size = 16;
    while (size < count * 2)
        size *= 2;
    CXmlVector<Slot> old;
    Impl& impl = *Impl_();
    old.swap(impl.table);
    CXmlVector<Slot>& table = impl.table;
    try
    {
        table.ReserveIn(arena, size);
    }
    catch (...)
    {
        old.swap(table);
        throw;
    }
    for (size_t i = 0; i < size; ++i)
        table.push_back({0, -1}); // capacity reserved
    if (!old.empty())
    {
        for (const Slot& s : old)
            if (s.entry >= 0)
                PutSlot(s.hash, s.entry);
    }
    else
    {
        const CXmlVector<value_type>& entries = impl.entries;
        for (size_t i = 0; i < entries.size(); ++i)
            PutSlot(HashName(entries[i].first), int32_t(i));
    }
}

// stored: the name as the entry keeps it (its bytes outlive the index); null: a copy is made.
bool CXmlNameIndex::Insert(CXmlArena* arena, std::string_view name, const CXmlString* stored, int index,
                           const uint32_t* hashed)
{
    Impl& impl = Made(arena);
    CXmlVector<value_type>& entries = impl.entries;
    auto keep = [&]
    {
        if (stored)
            return CXmlString::Alias(*stored);
        return arena ? CXmlString::In(*arena, name) : CXmlString(name);
    };
    if (impl.table.empty())
    {
        for (const value_type& e : entries)
            if (SameName(e.first, name))
                return false;
        entries.ReserveOneMoreIn(arena);
        entries.EmplaceIn(arena, keep(), index);
        if (entries.size() > kLinearNames)
        {
            try
            {
                BuildSlots(arena, entries.size());
            }
            catch (...)
            {
                entries.pop_back();
                throw;
            }
        }
        return true;
    }
    const uint32_t hash = hashed ? *hashed : HashName(name);
    {
        const CXmlVector<Slot>& table = impl.table;
        const size_t mask = table.size() - 1;
        for (size_t i = hash & mask; table[i].entry >= 0; i = (i + 1) & mask)
            if (table[i].hash == hash && entries[size_t(table[i].entry)].first == name)
                return false;
    }
    entries.EmplaceIn(arena, keep(), index);
    if (entries.size() * 2 > impl.table.size())
    {
        try
        {
            BuildSlots(arena, entries.size()); // the new entry is not in the table yet: it goes in below
        }
        catch (...)
        {
            entries.pop_back();
            throw;
        }
    }
    PutSlot(hash, int32_t(entries.size() - 1));
    return true;
}

bool CXmlNameIndex::insert(std::string_view name, int index)
{
    return Insert(Arena(), name, nullptr, index);
}

bool CXmlNameIndex::InsertIn(CXmlArena& arena, const CXmlString& name, int index)
{
    return Insert(&arena, name.view(), &name, index);
}

bool CXmlNameIndex::InsertHashed(CXmlArena& arena, const CXmlString& name, uint32_t hash, int index)
{
    return Insert(&arena, name.view(), &name, index, &hash);
}

// Names go into their hashed indexes a few names late, each slot fetched when its name is queued: on a
// long run of distinct names the slot is then in the cache by the time the name goes in, instead of each
// insert waiting for memory. Lookups come only after the element is complete, and Flush comes first.
struct CXmlNameQueue
{
    struct Item // left unset until used: a queue is made for every start tag
    {
        CXmlNameIndex* index;
        const char* name; // the bytes of an arena's string
        int32_t at;
        uint32_t hash;
    };
    static constexpr size_t kAhead = 16;
    CXmlArena& arena;
    Item items[kAhead];
    size_t head = 0;
    size_t count = 0;

    explicit CXmlNameQueue(CXmlArena& a) : arena(a) {}

    // name is an arena's string.
    void Add(CXmlNameIndex& index, const CXmlString& name, int at)
    {
        if (!index.Hashed()) // nothing of this index waits here: a table once made stays
        {
            index.InsertIn(arena, name, at);
            return;
        }
        const uint32_t hash = CXmlNameIndex::HashOf(name);
        __builtin_prefetch(index.SlotOf(hash));
        if (count == kAhead)
            One();
        items[(head + count) % kAhead] = {&index, name.c_str(), at, hash};
        ++count;
    }
    void One()
    {
        Item& item = items[head];
        head = (head + 1) % kAhead;
        --count;
        item.index->InsertHashed(arena, CXmlString::At(item.name), item.hash, item.at);
    }
    void Flush()
    {
        while (count)
            One();
    }
};

CXmlNameIndex::const_iterator CXmlNameIndex::find(std::string_view name) const
{
    const Impl* impl = Impl_();
    if (!impl)
        return Entries().end();
    const CXmlVector<value_type>& entries = impl->entries;
    const CXmlVector<Slot>& table = impl->table;
    if (!table.empty())
    {
        const uint32_t hash = HashName(name);
        const size_t mask = table.size() - 1;
        for (size_t i = hash & mask; table[i].entry >= 0; i = (i + 1) & mask)
            if (table[i].hash == hash && entries[size_t(table[i].entry)].first == name)
                return entries.begin() + table[i].entry;
        return entries.end();
    }
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (SameName(it->first, name))
            return it;
    return entries.end();
}

int CXmlNameIndex::IndexOf(std::string_view name) const
{
    auto it = find(name);
    return it == end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------------------------
// CXmlAttributes, CXmlChildren

void CXmlAttributes::Add(std::string_view value, std::string_view name)
{
    CXmlArena* arena = m_values.Arena();
    CXmlString stored = arena ? CXmlString::In(*arena, value) : CXmlString(value);
    m_values.ReserveOneMoreIn(arena);
    AddName(name, int(m_values.size()));
    m_values.EmplaceIn(arena, std::move(stored)); // room reserved
}

void CXmlAttributes::AddName(std::string_view name, int index)
{
    m_nameToIndex.insert(name, index);
}

CXmlString& CXmlAttributes::operator[](std::string_view name)
{
    int i = m_nameToIndex.IndexOf(name);
    if (i < 0)
        throw static_cast<const char*>(kInvalidKey);
    return m_values[size_t(i)];
}

const CXmlString& CXmlAttributes::operator[](std::string_view name) const
{
    int i = m_nameToIndex.IndexOf(name);
    if (i < 0)
        throw static_cast<const char*>(kInvalidKey);
    return m_values[size_t(i)];
}

namespace
{
void DeleteNode(void* node)
{
    delete static_cast<CXmlNode*>(node);
}
} // namespace

void CXmlChildren::Add(CXmlNode* node, std::string_view name)
{
    CXmlArena* arena = m_nodes.Arena();
    m_nodes.ReserveOneMoreIn(arena);
    if (arena && node && !node->InArena())
        arena->Adopt(node, DeleteNode);
    AddName(name, int(m_nodes.size()));
    m_nodes.EmplaceIn(arena, node); // room reserved
}

void CXmlChildren::AddName(std::string_view name, int index)
{
    m_nameToIndex.insert(name, index);
}

// ---------------------------------------------------------------------------------------------
// CXmlNode: storage, lifetime, copies

CXmlNode* CXmlNode::MakeIn(CXmlArena& arena)
{
    return ::new (arena.Allocate(sizeof(CXmlNode))) CXmlNode(arena, CXmlString::EmptyIn(arena));
}

CXmlNode::CXmlNode(CXmlArena& arena, const CXmlString& empty) noexcept
    : m_name(CXmlString::Alias(empty)), m_text(CXmlString::Alias(empty)), m_attributes(arena),
      m_children(arena), m_textNodes(arena), m_cdataNodes(arena), m_content(arena),
      m_arena(reinterpret_cast<uintptr_t>(&arena) | kInArena)
{
}

void CXmlNode::TieTo(CXmlArena& arena) noexcept
{
    // The node made aside takes this node's empty members, which hold nothing to free.
    CXmlNode tied(arena, CXmlString::EmptyIn(arena));
    SwapContent(tied);
}

CXmlNode::~CXmlNode()
{
    if (InArena())
        return; // goes with its arena
    DestroyContent();
    if (CXmlArena* arena = Arena())
    {
        {
            // The members point into the arena: they let go while it is still there.
            CXmlNode gone;
            gone.m_arena = m_arena | kInArena;
            SwapContent(gone);
        }
        delete arena;
    }
}

// Deletes the nodes made by hand below this one (a read or copied tree's nodes go with its arena), with
// an explicit stack.
void CXmlNode::DestroyContent() noexcept
{
    std::vector<CXmlNode*> found;
    auto collect = [&found](const CXmlNode* n)
    {
        for (const CXmlNodeList* list : {&n->m_children.m_nodes, &n->m_textNodes, &n->m_cdataNodes})
            for (CXmlNode* c : *list)
                if (c && !c->InArena())
                    found.push_back(c);
    };
    try
    {
        collect(this);
        for (size_t i = 0; i < found.size(); ++i)
            collect(found[i]);
    }
    catch (...)
    {
        return; // out of memory: what was not found stays
    }
    for (CXmlNode* n : found)
    {
        n->m_children.m_nodes.clear();
        n->m_textNodes.clear();
        n->m_cdataNodes.clear();
        delete n;
    }
    m_children.m_nodes.clear();
    m_textNodes.clear();
    m_cdataNodes.clear();
}

// Deep copy of other into this (which holds nothing yet), everything made in arena, with an explicit stack.
void CXmlNode::CopyIn(CXmlArena& arena, const CXmlNode& other)
{
    std::vector<std::pair<const CXmlNode*, CXmlNode*>> pending;
    pending.emplace_back(&other, this);
    auto copyLeaves = [&arena](CXmlNodeList& to, const CXmlNodeList& from)
    {
        to.ReserveIn(&arena, from.size());
        for (const CXmlNode* s : from)
        {
            CXmlNode* n = MakeIn(arena);
            n->m_name = CXmlString::In(arena, s->m_name);
            n->m_text = CXmlString::In(arena, s->m_text);
            to.EmplaceIn(&arena, n); // room reserved
        }
    };
    while (!pending.empty())
    {
        auto [from, to] = pending.back();
        pending.pop_back();
        to->m_name = CXmlString::In(arena, from->m_name);
        to->m_text = CXmlString::In(arena, from->m_text);
        const CXmlVector<CXmlString>& values = from->m_attributes.m_values;
        to->m_attributes.m_values.ReserveIn(&arena, values.size());
        for (const CXmlString& v : values)
            to->m_attributes.m_values.EmplaceIn(&arena, CXmlString::In(arena, v));
        to->m_attributes.m_nameToIndex.CopyIn(arena, from->m_attributes.m_nameToIndex);
        to->m_children.m_nameToIndex.CopyIn(arena, from->m_children.m_nameToIndex);
        to->m_content.AssignIn(&arena, from->m_content.begin(), from->m_content.end());
        copyLeaves(to->m_textNodes, from->m_textNodes);
        copyLeaves(to->m_cdataNodes, from->m_cdataNodes);
        const CXmlNodeList& children = from->m_children.m_nodes;
        to->m_children.m_nodes.ReserveIn(&arena, children.size());
        pending.reserve(pending.size() + children.size());
        for (size_t i = 0; i < children.size(); ++i)
            to->m_children.m_nodes.EmplaceIn(&arena, MakeIn(arena)); // room reserved
        for (size_t i = children.size(); i-- > 0;)
            pending.emplace_back(children[i], to->m_children.m_nodes[i]);
    }
}

CXmlNode::CXmlNode(const CXmlNode& other)
{
    CXmlArena* arena = new CXmlArena;
    m_arena = reinterpret_cast<uintptr_t>(arena);
    TieTo(*arena);
    try
    {
        CopyIn(*arena, other);
    }
    catch (...)
    {
        {
            CXmlNode gone;
            gone.m_arena = m_arena | kInArena;
            SwapContent(gone);
        }
        delete arena;
        throw;
    }
}

void CXmlNode::SwapContent(CXmlNode& other) noexcept
{
    m_name.swap(other.m_name);
    m_text.swap(other.m_text);
    m_attributes.m_values.swap(other.m_attributes.m_values);
    m_attributes.m_nameToIndex.swap(other.m_attributes.m_nameToIndex);
    m_children.m_nodes.swap(other.m_children.m_nodes);
    m_children.m_nameToIndex.swap(other.m_children.m_nameToIndex);
    m_textNodes.swap(other.m_textNodes);
    m_cdataNodes.swap(other.m_cdataNodes);
    m_content.swap(other.m_content);
}

CXmlNode& CXmlNode::operator=(const CXmlNode& other)
{
    if (this == &other)
        return *this;
    if (InArena())
    {
        // A node of a tree: the copy is made in the tree's arena; the old subtree stays there unused
        // until the tree goes.
        CXmlNode made;
        made.m_arena = m_arena;
        made.TieTo(*Arena());
        made.CopyIn(*Arena(), other);
        SwapContent(made);
        return *this;
    }
    CXmlNode made;
    made.m_arena = reinterpret_cast<uintptr_t>(new CXmlArena);
    made.TieTo(*made.Arena());
    made.CopyIn(*made.Arena(), other); // complete before our subtree (which may hold other) goes
    SwapContent(made);
    std::swap(m_arena, made.m_arena);
    return *this; // made takes the previous subtree and its arena with it
}

// ---------------------------------------------------------------------------------------------
// Queries

CXmlNode* CXmlNode::GetChild(int index)
{
    if (index < 0 || index >= GetChildCount())
        throw static_cast<const char*>(kInvalidIndex);
    return m_children.m_nodes[size_t(index)];
}

const CXmlNode* CXmlNode::GetChild(int index) const
{
    return const_cast<CXmlNode*>(this)->GetChild(index);
}

bool CXmlNode::HasChild(const char* name) const
{
    return m_children.m_nameToIndex.contains(name);
}

CXmlNode* CXmlNode::GetChild(const char* name)
{
    int i = m_children.m_nameToIndex.IndexOf(name);
    if (i < 0)
        throw static_cast<const char*>(kInvalidKey);
    return m_children.m_nodes[size_t(i)];
}

const CXmlNode* CXmlNode::GetChild(const char* name) const
{
    return const_cast<CXmlNode*>(this)->GetChild(name);
}

CXmlNode* CXmlNode::GetChildNode(int index)
{
    if (index < 0 || size_t(index) >= m_content.size())
        throw static_cast<const char*>(kInvalidIndex);
    auto [kind, i] = m_content[size_t(index)];
    const CXmlNodeList& list = kind == XML_CONTENT_TEXT    ? m_textNodes
                               : kind == XML_CONTENT_CDATA ? m_cdataNodes
                                                           : m_children.m_nodes;
    if (i < 0 || size_t(i) >= list.size())
        throw static_cast<const char*>(kInvalidIndex);
    return list[size_t(i)];
}

const CXmlNode* CXmlNode::GetChildNode(int index) const
{
    return const_cast<CXmlNode*>(this)->GetChildNode(index);
}

bool CXmlNode::HasAttribute(const char* name) const
{
    return m_attributes.m_nameToIndex.contains(name);
}

const char* CXmlNode::GetAttribute(const char* name) const
{
    int i = m_attributes.m_nameToIndex.IndexOf(name);
    return i < 0 ? kEmpty : m_attributes.m_values[size_t(i)].c_str();
}

const CXmlNode* FindXmlElement(const CXmlNode* node, const char* tag, const char* attrName, const char* value)
{
    if (!node)
        return nullptr;
    std::vector<const CXmlNode*> pending{node};
    while (!pending.empty())
    {
        const CXmlNode* n = pending.back();
        pending.pop_back();
        if (n->m_name == tag)
        {
            int i = n->m_attributes.m_nameToIndex.IndexOf(attrName);
            if (i >= 0 && n->m_attributes.m_values[size_t(i)] == value)
                return n;
        }
        const auto& children = n->m_children.m_nodes;
        for (size_t i = children.size(); i-- > 0;) // first child on top
            pending.push_back(children[i]);
    }
    return nullptr;
}

CXmlNode* FindXmlElement(CXmlNode* node, const char* tag, const char* attrName, const char* value)
{
    return const_cast<CXmlNode*>(FindXmlElement(static_cast<const CXmlNode*>(node), tag, attrName, value));
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace
{
struct Entity
{
    const char* text;
    size_t len;
    char ch;
};
const Entity kEntities[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}, {"&amp;", 5, '&'}};

// Copies [in, end) to out, each of the five predefined entities decoded once; returns the bytes written.
// The entities cannot overlap, so one left-to-right pass equals one replace-all pass per entity.
size_t CopyDecoded(char* out, const char* in, const char* end) noexcept
{
    char* o = out;
    while (in < end)
    {
        const char* amp = static_cast<const char*>(std::memchr(in, '&', size_t(end - in)));
        if (!amp)
        {
            std::memcpy(o, in, size_t(end - in));
            o += end - in;
            break;
        }
        std::memcpy(o, in, size_t(amp - in));
        o += amp - in;
        in = amp;
        const Entity* hit = nullptr;
        for (const Entity& e : kEntities)
            if (size_t(end - in) >= e.len && std::memcmp(in, e.text, e.len) == 0)
            {
                hit = &e;
                break;
            }
        if (hit)
        {
            *o++ = hit->ch;
            in += hit->len;
        }
        else
            *o++ = *in++;
    }
    return size_t(o - out);
}

// [p, end) decoded into a string of arena.
CXmlString DecodedIn(CXmlArena& arena, const char* p, const char* end)
{
    const size_t size = size_t(end - p);
    char* out = CXmlString::Room(arena, size);
    if (!std::memchr(p, '&', size))
    {
        std::memcpy(out, p, size);
        return CXmlString::Made(out, size);
    }
    return CXmlString::Made(out, CopyDecoded(out, p, end));
}

// The end of the text being read (its NUL).
thread_local const char* t_textEnd = nullptr;

} // namespace

int CXmlDocument::Parse(const char* text)
{
    t_quoteSearch = QuoteSearch();
    t_textEnd = text + std::strlen(text);
    try
    {
        if (!Arena())
        {
            m_arena = reinterpret_cast<uintptr_t>(new CXmlArena);
            TieTo(*Arena());
        }
        const char* p = text;
        if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
            static_cast<unsigned char>(p[2]) == 0xBF)
            p += 3;
        if (std::strncmp(p, "<?xml", 5) != 0)
            return XML_PARSE_NO_DECLARATION;
        const char* end = std::strstr(p + 5, "?>");
        if (!end)
            return XML_PARSE_NO_DECLARATION;
        ParseElement(end + 2);
        return XML_PARSE_OK;
    }
    catch (const std::bad_alloc&)
    {
        return XML_PARSE_NO_MEMORY;
    }
    catch (...)
    {
        return XML_PARSE_SYNTAX_ERROR;
    }
}

const char* CXmlNode::ParseElement(const char* p)
{
    p = SkipMisc(p);
    p = ParseName(p);
    p = ParseAttributes(p);
    bool open = false;
    p = ParseStartTagEnd(p, open);
    return open ? ParseContent(p) : p;
}

const char* CXmlNode::SkipMisc(const char* p)
{
    for (;;)
    {
        if (IsXmlSpace(*p))
            ++p;
        else if (p[0] == '<' && p[1] == '!')
        {
            if (p[2] == '-' && p[3] == '-')
                p = SkipPast(p + 4, "-->", 3);
            else if (p[2] == '[')
            {
                if (std::strncmp(p + 3, "CDATA[", 6) == 0)
                    SyntaxError(); // character data cannot stand outside an element
                p = SkipPast(p + 3, "]]>", 3);
            }
            else
                p = SkipDeclaration(p);
        }
        else if (p[0] == '<' && p[1] == '?')
            p = SkipPast(p + 2, "?>", 2);
        else
            return p;
    }
}

const char* CXmlNode::ParseName(const char* p)
{
    if (*p != '<')
        SyntaxError();
    const char* q = ++p;
    while (!kStops.element[static_cast<unsigned char>(*q)])
        ++q;
    if (*q == '\0')
        SyntaxError();
    m_name = CXmlString::In(*Arena(), std::string_view(p, size_t(q - p)));
    return q;
}

const char* CXmlNode::ParseAttributes(const char* p)
{
    CXmlNameQueue names(*Arena());
    p = SkipSpace(p);
    while (*p != '/' && *p != '>')
    {
        const char* next = nullptr;
        try
        {
            next = ParseAttribute(p, names);
        }
        catch (...)
        {
            next = nullptr; // out of memory: the attribute is simply missing
        }
        if (!next)
        {
            // Drop this attribute and the rest of the tag: on to the first "/>" or ">".
            for (; *p; ++p)
                if (*p == '>' || (p[0] == '/' && p[1] == '>'))
                {
                    names.Flush();
                    return p;
                }
            SyntaxError();
        }
        p = SkipSpace(next);
    }
    names.Flush();
    return p;
}

const char* CXmlNode::ParseAttribute(const char* p)
{
    CXmlNameQueue names(*Arena());
    p = ParseAttribute(p, names);
    names.Flush();
    return p;
}

const char* CXmlNode::ParseAttribute(const char* p, CXmlNameQueue& names)
{
    const char* q = p;
    while (!kStops.attribute[static_cast<unsigned char>(*q)])
        ++q;
    std::string_view name(p, size_t(q - p));
    q = SkipSpace(q);
    if (*q != '=')
        return nullptr;
    q = SkipSpace(q + 1);
    const char quote = *q;
    if (quote != '"' && quote != '\'')
        return nullptr;
    const char* close = FindQuote(q + 1, quote);
    if (!close)
        return nullptr;
    CXmlArena& arena = *Arena();
    CXmlString value = DecodedIn(arena, q + 1, close);
    CXmlVector<CXmlString>& values = m_attributes.m_values;
    values.ReserveOneMoreIn(&arena);
    const CXmlString stored = CXmlString::In(arena, name);
    names.Add(m_attributes.m_nameToIndex, stored, int(values.size()));
    values.EmplaceIn(&arena, std::move(value)); // room reserved
    return close + 1;
}

const char* CXmlNode::ParseStartTagEnd(const char* p, bool& open)
{
    if (*p == '/')
    {
        p = SkipSpace(p + 1);
        if (*p != '>')
            SyntaxError();
        open = false;
        return p + 1;
    }
    if (*p == '>')
    {
        open = true;
        return p + 1;
    }
    SyntaxError();
}

const char* CXmlNode::ParseEndTag(const char* p)
{
    const char* name = p + 2;
    const char* q = name;
    while (*q != '>' && !IsXmlSpace(*q))
    {
        if (*q == '\0')
            SyntaxError();
        ++q;
    }
    if (std::string_view(name, size_t(q - name)) != m_name.view())
        SyntaxError();
    q = SkipSpace(q);
    if (*q != '>')
        SyntaxError();
    return q + 1;
}

// The content of the elements being read stays on these shared stacks until an element is complete;
// then each of its lists is made once, at its exact size, in the arena. Everything lies in the arena,
// so elements that fail half-way are simply left there.
struct CXmlReading
{
    struct Frame
    {
        CXmlNode* node;
        size_t content, children, texts, cdata, runs; // where the node's entries begin
        size_t runBytes;                              // the size of its runs together
    };
    struct Run
    {
        const char* bytes;
        size_t size;
    };
    // The stacks are the thread's, kept from one document to the next unless they grew large.
    struct Stacks
    {
        std::vector<Frame> frames;
        std::vector<std::pair<int32_t, int32_t>> content;
        std::vector<CXmlNode*> children, texts, cdata;
        std::vector<Run> runs; // character data and CDATA in document order
    };
    static Stacks& ThreadStacks()
    {
        thread_local Stacks stacks;
        return stacks;
    }

    CXmlArena& arena;
    CXmlNameQueue names{arena};
    const CXmlString textName = CXmlString::In(arena, "#text");
    const CXmlString cdataName = CXmlString::In(arena, "#cdata-section");
    Stacks& stacks = ThreadStacks();
    std::vector<Frame>& frames = stacks.frames;
    std::vector<std::pair<int32_t, int32_t>>& content = stacks.content;
    std::vector<CXmlNode*>& children = stacks.children;
    std::vector<CXmlNode*>& texts = stacks.texts;
    std::vector<CXmlNode*>& cdata = stacks.cdata;
    std::vector<Run>& runs = stacks.runs;

    explicit CXmlReading(CXmlArena& a) : arena(a) { Clear(); }
    ~CXmlReading()
    {
        Clear();
        // What the thread keeps has a small bound, whatever the page was.
        constexpr size_t kKept = size_t(4) << 20; // bytes
        auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
        if (bytes(frames) + bytes(content) + bytes(children) + bytes(texts) + bytes(cdata) + bytes(runs) >
            kKept)
            stacks = Stacks();
    }
    void Clear() noexcept
    {
        frames.clear();
        content.clear();
        children.clear();
        texts.clear();
        cdata.clear();
        runs.clear();
    }

    void Open(CXmlNode* node)
    {
        frames.push_back({node, content.size(), children.size(), texts.size(), cdata.size(), runs.size(), 0});
    }

    // A run of character data or CDATA of the innermost element.
    void AddLeaf(int kind, const CXmlString& text)
    {
        std::vector<CXmlNode*>& list = kind == XML_CONTENT_TEXT ? texts : cdata;
        const size_t first = kind == XML_CONTENT_TEXT ? frames.back().texts : frames.back().cdata;
        CXmlNode* leaf = CXmlNode::MakeIn(arena);
        leaf->m_name = CXmlString::Alias(kind == XML_CONTENT_TEXT ? textName : cdataName);
        leaf->m_text = CXmlString::Alias(text);
        list.push_back(leaf);
        content.emplace_back(kind, int32_t(list.size() - 1 - first));
        runs.push_back({text.data(), text.size()});
        frames.back().runBytes += text.size();
    }

    // A complete child element of the innermost element.
    void AddChild(CXmlNode* child)
    {
        // Its name is indexed now, while the child is fresh in the cache, not when the parent closes.
        const int32_t index = int32_t(children.size() - frames.back().children);
        names.Add(frames.back().node->m_children.m_nameToIndex, child->m_name, index);
        children.push_back(child);
        content.emplace_back(XML_CONTENT_ELEMENT, index);
    }

    // Gives the innermost element its content and returns it.
    CXmlNode* Close()
    {
        names.Flush(); // the element's index complete
        const Frame f = frames.back();
        CXmlNode& node = *f.node;
        CXmlArena* a = &arena;
        const size_t count = runs.size() - f.runs;
        if (count == 1)
        {
            // The element's text is its one run: the same bytes serve both.
            const CXmlNode* leaf = texts.size() > f.texts ? texts.back() : cdata.back();
            node.m_text = CXmlString::Alias(leaf->m_text);
        }
        else if (count > 1)
        {
            char* out = CXmlString::Room(arena, f.runBytes);
            char* o = out;
            for (size_t i = f.runs; i < runs.size(); ++i)
            {
                std::memcpy(o, runs[i].bytes, runs[i].size);
                o += runs[i].size;
            }
            node.m_text = CXmlString::Made(out, f.runBytes);
        }
        node.m_content.AssignIn(a, content.begin() + long(f.content), content.end());
        node.m_children.m_nodes.AssignIn(a, children.begin() + long(f.children), children.end());
        node.m_textNodes.AssignIn(a, texts.begin() + long(f.texts), texts.end());
        node.m_cdataNodes.AssignIn(a, cdata.begin() + long(f.cdata), cdata.end());
        Drop();
        return &node;
    }

    // Forgets the innermost element's content (it stays in the arena, unused).
    void Drop() noexcept
    {
        const Frame f = frames.back();
        content.resize(f.content);
        children.resize(f.children);
        texts.resize(f.texts);
        cdata.resize(f.cdata);
        runs.resize(f.runs);
        frames.pop_back();
    }
};

// Each of the five predefined entities is decoded once; others (and character references) stay as written.
void CXmlNode::DecodeEntities(std::string& text)
{
    const size_t amp = text.find('&');
    if (amp == std::string::npos)
        return;
    char* start = text.data() + amp;
    const size_t n = CopyDecoded(start, start, text.data() + text.size()); // never writes ahead of reading
    text.resize(amp + n);
}

const char* CXmlNode::ParseContent(const char* p)
{
    // frames[0] is this element; the others are elements opened below it, innermost last. Each joins
    // its parent only once complete, so a failure leaves out exactly the partly read ones.
    CXmlReading reading(*Arena());
    CXmlArena& arena = reading.arena;
    const char* const textEnd = t_textEnd;
    reading.frames.reserve(64);
    reading.Open(this);
    try
    {
        for (;;)
        {
            if (*p != '<')
            {
                const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(textEnd - p)));
                if (!lt)
                    SyntaxError(); // the text ends inside the element
                reading.AddLeaf(XML_CONTENT_TEXT, DecodedIn(arena, p, lt));
                p = lt;
            }
            if (p[1] == '/')
            {
                p = reading.frames.back().node->ParseEndTag(p);
                CXmlNode* done = reading.Close();
                if (reading.frames.empty())
                    return p;
                reading.AddChild(done);
                continue;
            }
            if (p[1] == '!')
            {
                if (p[2] == '-' && p[3] == '-')
                    p = SkipPast(p + 4, "-->", 3);
                else if (p[2] == '[')
                {
                    if (std::strncmp(p + 3, "CDATA[", 6) == 0)
                    {
                        const char* body = p + 9;
                        const char* close = std::strstr(body, "]]>");
                        if (!close)
                            SyntaxError();
                        const size_t size = size_t(close - body);
                        reading.AddLeaf(XML_CONTENT_CDATA,
                                        CXmlString::In(arena, std::string_view(body, size)));
                        p = close + 3;
                    }
                    else
                        p = SkipPast(p + 3, "]]>", 3);
                }
                else
                    p = SkipDeclaration(p);
                continue;
            }
            // A child element (a processing instruction before it is skipped by its SkipMisc).
            if (reading.frames.size() >= size_t(XML_MAX_DEPTH))
                SyntaxError(); // nested deeper than any real page or file
            CXmlNode* child = MakeIn(arena);
            p = child->SkipMisc(p);
            p = child->ParseName(p);
            p = child->ParseAttributes(p);
            bool childOpen = false;
            p = child->ParseStartTagEnd(p, childOpen);
            if (childOpen)
                reading.Open(child);
            else
                reading.AddChild(child);
        }
    }
    catch (...)
    {
        const bool inChild = reading.frames.size() > 1;
        // Partly read elements are left out; this element keeps what was complete.
        while (reading.frames.size() > 1)
            reading.Drop();
        try
        {
            reading.Close();
        }
        catch (...)
        {
            reading.Drop(); // out of memory even for that: this element keeps no content
        }
        if (!inChild)
            throw;     // a failure in this element's own content
        SyntaxError(); // whatever failed inside a child element
    }
}
