#pragma once
// A small non-validating XML/XHTML reader: pages of the card site and the XML card database.
// Names and texts stay the UTF-8 bytes of the input; converting them is the caller's business.
// Nothing here recurses per nesting level, so deeply nested input cannot exhaust the stack.
#include "util/XmlAllocator.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// CXmlDocument::Parse results.
enum
{
    XML_PARSE_OK = 0,
    XML_PARSE_NO_MEMORY = 1,
    XML_PARSE_NO_DECLARATION = 202,
    XML_PARSE_SYNTAX_ERROR = 203,
};

class CXmlNode;
struct CXmlNameQueue;

// A name or text of the reader: one pointer to its bytes, which have their size in front of them and a
// NUL after them. A string of a read tree points into the tree's arena (even when empty) and frees
// nothing; changed in place, it takes its new copy from that same arena, which it finds from its bytes.
// Any other string holds a heap copy of its own. Moving one keeps it tied to the arena it points into.
class CXmlString
{
public:
    CXmlString() noexcept = default;
    CXmlString(const char* text) { Assign(std::string_view(text)); }
    CXmlString(std::string_view text) { Assign(text); }
    CXmlString(const std::string& text) { Assign(text); }
    CXmlString(const CXmlString& other) { Assign(other.view()); }
    CXmlString(CXmlString&& other) noexcept { Take(other); }
    ~CXmlString() { Release(); }

    CXmlString& operator=(const CXmlString& other)
    {
        if (this != &other)
            Assign(other.view());
        return *this;
    }
    CXmlString& operator=(CXmlString&& other) noexcept
    {
        if (this == &other)
            return *this;
        // A heap copy given to a string of a tree goes into the tree.
        if ((other.m_bits & kOwned) && (m_bits & kInArena))
            TakeOwnedIn(CXmlArena::Of(Piece()), other);
        else
        {
            Release();
            Take(other);
        }
        return *this;
    }
    CXmlString& operator=(std::string_view text) { return Assign(text); }
    CXmlString& operator=(const char* text) { return Assign(std::string_view(text)); }
    CXmlString& operator=(const std::string& text) { return Assign(text); }

    // Room in arena for a string of at most size bytes; Made gives the string once they are written.
    static char* Room(CXmlArena& arena, size_t size)
    {
        if (size >= UINT32_MAX)
            throw std::bad_alloc();
        return static_cast<char*>(arena.Allocate(sizeof(uint32_t) + size + 1)) + sizeof(uint32_t);
    }
    // The string of the first size bytes at bytes (from Room): nothing copied.
    static CXmlString Made(char* bytes, size_t size) noexcept
    {
        CXmlString s;
        s.m_bits = Sized(bytes, size) | kInArena;
        return s;
    }
    // A copy in arena.
    static CXmlString In(CXmlArena& arena, std::string_view text)
    {
        char* bytes = Room(arena, text.size());
        if (!text.empty())
            std::memcpy(bytes, text.data(), text.size());
        return Made(bytes, text.size());
    }
    // The empty string of arena.
    static CXmlString EmptyIn(const CXmlArena& arena) noexcept
    {
        CXmlString s;
        s.m_bits = (reinterpret_cast<uintptr_t>(arena.Zeros()) + sizeof(uint32_t)) | kInArena;
        return s;
    }
    // The string whose bytes (from Room, given their size by Made) are at bytes: nothing copied.
    static CXmlString At(const char* bytes) noexcept
    {
        CXmlString s;
        s.m_bits = reinterpret_cast<uintptr_t>(bytes) | kInArena;
        return s;
    }
    // The same bytes as other, which stay put (an arena's or static) while this string is used.
    static CXmlString Alias(const CXmlString& other) noexcept
    {
        CXmlString s;
        s.m_bits = other.m_bits & ~kOwned;
        return s;
    }

    const char* c_str() const noexcept { return reinterpret_cast<const char*>(m_bits & ~kTags); }
    const char* data() const noexcept { return c_str(); }
    size_t size() const noexcept
    {
        uint32_t n;
        std::memcpy(&n, data() - sizeof n, sizeof n);
        return n;
    }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_t i) const noexcept { return data()[i]; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }
    void clear() noexcept
    {
        if (m_bits & kInArena)
            m_bits = EmptyIn(CXmlArena::Of(Piece())).m_bits;
        else
            Release();
    }
    // A heap copy of this string's own becomes a copy in arena (for a string put into arena's tree).
    void KeepIn(CXmlArena& arena) noexcept
    {
        if (m_bits & kOwned)
            TakeOwnedIn(arena, *this);
    }
    void swap(CXmlString& other) noexcept { std::swap(m_bits, other.m_bits); }

    friend bool operator==(const CXmlString& a, const CXmlString& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CXmlString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CXmlString& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const CXmlString& a, const std::string& b) noexcept { return a.view() == b; }
    friend auto operator<=>(const CXmlString& a, const CXmlString& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend auto operator<=>(const CXmlString& a, std::string_view b) noexcept { return a.view() <=> b; }

    // A static text with its size in front, laid out as a string's bytes are: the bytes of the empty
    // strings that are no tree's (kXmlEmptyText).
    template <size_t N> struct Static
    {
        uint32_t size = N - 1;
        char bytes[N];
        constexpr Static(const char (&text)[N])
        {
            for (size_t i = 0; i < N; ++i)
                bytes[i] = text[i];
        }
    };

private:
    static constexpr uintptr_t kOwned = 1;   // a heap copy of this string's own
    static constexpr uintptr_t kInArena = 2; // bytes handed out by an arena
    static constexpr uintptr_t kTags = 3;
    static uintptr_t EmptyBits() noexcept;
    static uintptr_t Sized(char* bytes, size_t size) noexcept
    {
        const uint32_t n = uint32_t(size);
        std::memcpy(bytes - sizeof n, &n, sizeof n);
        bytes[size] = '\0';
        return reinterpret_cast<uintptr_t>(bytes);
    }
    // Where the bytes and their size begin: the start of an arena's piece.
    const char* Piece() const noexcept { return c_str() - sizeof(uint32_t); }
    CXmlString& Assign(std::string_view text);
    // Into a string that holds nothing of its own.
    void Take(CXmlString& other) noexcept
    {
        if (other.m_bits & kOwned)
            m_bits = std::exchange(other.m_bits, EmptyBits());
        else
            m_bits = other.m_bits; // an arena's or static bytes: both may point there
    }
    void TakeOwnedIn(CXmlArena& arena, CXmlString& other) noexcept;
    void Release() noexcept
    {
        if (m_bits & kOwned)
            delete[] Piece();
        m_bits = EmptyBits();
    }

    uintptr_t m_bits = EmptyBits();
};

inline const CXmlString::Static kXmlEmptyText("");
inline uintptr_t CXmlString::EmptyBits() noexcept
{
    return reinterpret_cast<uintptr_t>(kXmlEmptyText.bytes);
}

std::ostream& operator<<(std::ostream& out, const CXmlString& text);

template <> struct CXmlArenaKeep<CXmlString>
{
    static constexpr bool kNeeded = true;
    static void In(CXmlArena& arena, CXmlString& s) noexcept { s.KeepIn(arena); }
};
template <typename T> struct CXmlArenaKeep<std::pair<CXmlString, T>>
{
    static constexpr bool kNeeded = true;
    static void In(CXmlArena& arena, std::pair<CXmlString, T>& p) noexcept { p.first.KeepIn(arena); }
};

// The reader's lists take their storage from the tree's arena, or from the heap (XmlAllocator.h).
template <typename T> using CXmlVector = CXmlList<T>;
using CXmlNodeList = CXmlVector<CXmlNode*>;
using CXmlContentList = CXmlVector<std::pair<int32_t, int32_t>>;

// Kinds of the entries of CXmlNode::m_content.
enum
{
    XML_CONTENT_ELEMENT = 1,
    XML_CONTENT_TEXT = 3,
    XML_CONTENT_CDATA = 4,
};

// Elements nested deeper than this are rejected as a syntax error (the root is level 1).
constexpr int XML_MAX_DEPTH = 1000;

// Name -> index, keeping the first index recorded for a name. Small maps are a flat list; large
// ones get a hash index so that pages with thousands of distinct names stay linear.
class CXmlNameIndex
{
public:
    using value_type = std::pair<CXmlString, int>;
    using const_iterator = CXmlVector<value_type>::const_iterator;

    CXmlNameIndex() = default;
    // An empty index of arena's.
    explicit CXmlNameIndex(const CXmlArena& arena) noexcept
        : m_impl(reinterpret_cast<uintptr_t>(&arena) | kArenaOnly)
    {
    }
    CXmlNameIndex(const CXmlNameIndex& other);
    CXmlNameIndex(CXmlNameIndex&& other) noexcept : m_impl(other.m_impl) { other.m_impl = other.EmptyBits(); }
    CXmlNameIndex& operator=(const CXmlNameIndex& other);
    CXmlNameIndex& operator=(CXmlNameIndex&& other);
    ~CXmlNameIndex() { clear(); }
    void swap(CXmlNameIndex& other) noexcept { std::swap(m_impl, other.m_impl); }

    // Makes this empty index one of arena's.
    void TieTo(const CXmlArena& arena) noexcept { m_impl = reinterpret_cast<uintptr_t>(&arena) | kArenaOnly; }
    // The arena this index's storage comes from, or null.
    CXmlArena* Arena() const noexcept;

    // Records (name, index) unless the name is there already; true when it was added.
    bool insert(std::string_view name, int index);
    // The same while a tree is read or copied into arena: name is stored as given (its bytes must live as
    // long as the arena).
    bool InsertIn(CXmlArena& arena, const CXmlString& name, int index);
    // This index made a copy of other in arena (this one empty).
    void CopyIn(CXmlArena& arena, const CXmlNameIndex& other);
    const_iterator find(std::string_view name) const;
    size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The index recorded for name, or -1.
    int IndexOf(std::string_view name) const;

    // For a reader that inserts a few names late: whether names go through the hash table, a name's hash,
    // where the insert of that hash starts looking (for the reader to fetch ahead of time), and the insert
    // with the hash already made. The fetch is the caller's: a function that did nothing but fetch would
    // have no effect the compiler must keep, and GCC drops its calls.
    bool Hashed() const noexcept { return Impl_() && !Impl_()->table.empty(); }
    static uint32_t HashOf(std::string_view name) noexcept { return HashName(name); }
    const void* SlotOf(uint32_t hash) const noexcept
    {
        const CXmlVector<Slot>& table = Impl_()->table;
        return table.data() + (hash & (table.size() - 1));
    }
    bool InsertHashed(CXmlArena& arena, const CXmlString& name, uint32_t hash, int index);

    const_iterator begin() const { return Entries().begin(); }
    const_iterator end() const { return Entries().end(); }
    size_t size() const { return Impl_() ? Impl_()->entries.size() : 0; }
    bool empty() const { return size() == 0; }
    void clear() noexcept;

private:
    // The hash index: open addressing over the entries, each slot keeping its name's hash so that a
    // name is hashed once. The hash is keyed with a per-process random key, so that no set of names
    // chosen in advance shares one hash value.
    struct Slot
    {
        uint32_t hash;
        int32_t entry; // -1: empty
    };
    struct Impl
    {
        CXmlVector<value_type> entries; // insertion order
        CXmlVector<Slot> table;         // empty while the list is short; a power of two, at most half full
    };
    static constexpr uintptr_t kInArena = 1;   // the Impl lies in an arena
    static constexpr uintptr_t kArenaOnly = 2; // no Impl yet; the bits are the arena
    static uint32_t HashName(std::string_view name) noexcept;
    Impl* Impl_() const noexcept
    {
        return (m_impl & kArenaOnly) ? nullptr : reinterpret_cast<Impl*>(m_impl & ~kInArena);
    }
    uintptr_t EmptyBits() const noexcept
    {
        const CXmlArena* arena = Arena();
        return arena ? reinterpret_cast<uintptr_t>(arena) | kArenaOnly : 0;
    }
    Impl& Made(CXmlArena* arena);
    bool Insert(CXmlArena* arena, std::string_view name, const CXmlString* stored, int index,
                const uint32_t* hashed = nullptr);
    void BuildSlots(CXmlArena* arena, size_t count);
    void PutSlot(uint32_t hash, int32_t entry) noexcept;
    const CXmlVector<value_type>& Entries() const;

    uintptr_t m_impl = 0; // no Impl while empty: most elements have no attributes or children
};

class CXmlAttributes
{
public:
    CXmlAttributes() = default;
    explicit CXmlAttributes(const CXmlArena& arena) noexcept : m_values(arena), m_nameToIndex(arena) {}

    // Records name with the index value will get, then appends value.
    void Add(std::string_view value, std::string_view name);
    void AddName(std::string_view name, int index);

    // The value of the first attribute of that name; throws "invalid key" when there is none.
    CXmlString& operator[](std::string_view name);
    const CXmlString& operator[](std::string_view name) const;

    CXmlVector<CXmlString> m_values; // decoded, in document order
    CXmlNameIndex m_nameToIndex;     // first occurrence of a name wins
};

class CXmlChildren
{
public:
    CXmlChildren() = default;
    explicit CXmlChildren(const CXmlArena& arena) noexcept : m_nodes(arena), m_nameToIndex(arena) {}

    // Inside a read tree, a node made outside it is adopted: it goes with the tree.
    void Add(CXmlNode* node, std::string_view name);
    void AddName(std::string_view name, int index);

    CXmlNodeList m_nodes;        // document order; owned by the CXmlNode holding this
    CXmlNameIndex m_nameToIndex; // first child of a name wins
};

class CXmlNode
{
public:
    CXmlNode() = default;
    CXmlNode(const CXmlNode& other);
    // The source may lie inside this node's own subtree; the copy is complete before the old
    // subtree goes, so pointers into it (the source among them) are invalid afterwards.
    CXmlNode& operator=(const CXmlNode& other);
    ~CXmlNode();

    // Queries; they never change the tree.
    int GetChildCount() const { return int(m_children.m_nodes.size()); }
    CXmlNode* GetChild(int index);             // throws "invalid index"
    const CXmlNode* GetChild(int index) const; // throws "invalid index"
    bool HasChild(const char* name) const;
    CXmlNode* GetChild(const char* name);             // throws "invalid key"
    const CXmlNode* GetChild(const char* name) const; // throws "invalid key"
    CXmlNode* GetChildNode(int index);                // throws "invalid index"
    const CXmlNode* GetChildNode(int index) const;    // throws "invalid index"
    bool HasAttribute(const char* name) const;
    const char* GetAttribute(const char* name) const; // "" when absent

    CXmlString m_name; // element name, "#text" or "#cdata-section"
    CXmlString m_text; // own character data (decoded) and CDATA, in document order
    CXmlAttributes m_attributes;
    CXmlChildren m_children;
    CXmlNodeList m_textNodes;  // owned
    CXmlNodeList m_cdataNodes; // owned
    CXmlContentList m_content; // (kind, index) in document order

    // True for a node of a read or copied tree, which lives and goes with that tree's arena.
    bool InArena() const noexcept { return (m_arena & kInArena) != 0; }

protected:
    // Reading steps; each takes the position in the text and returns the position after what it read,
    // and throws the integer 0 on a syntax error.
    const char* ParseElement(const char* p);
    const char* SkipMisc(const char* p);
    const char* ParseName(const char* p);
    const char* ParseAttributes(const char* p);
    // Returns null when the attribute cannot be read (the caller recovers).
    const char* ParseAttribute(const char* p);
    const char* ParseAttribute(const char* p, CXmlNameQueue& names);
    // Sets open when content follows the start tag.
    const char* ParseStartTagEnd(const char* p, bool& open);
    // The content of this element up to and including its end tag, nested elements included
    // (read with an explicit stack).
    const char* ParseContent(const char* p);
    const char* ParseEndTag(const char* p);
    static void DecodeEntities(std::string& text);

private:
    static constexpr uintptr_t kInArena = 1;
    // The arena this node's storage comes from: the one it lies in (kInArena set), or one it owns.
    CXmlArena* Arena() const noexcept { return reinterpret_cast<CXmlArena*>(m_arena & ~kInArena); }
    // A node made in arena (its lists and strings empty, and arena's).
    static CXmlNode* MakeIn(CXmlArena& arena);
    CXmlNode(CXmlArena& arena, const CXmlString& empty) noexcept;
    // Makes this node's empty strings and lists arena's.
    void TieTo(CXmlArena& arena) noexcept;
    void DestroyContent() noexcept;
    void CopyIn(CXmlArena& arena, const CXmlNode& other);
    void SwapContent(CXmlNode& other) noexcept;
    friend class CXmlDocument;
    friend struct CXmlReading;

    uintptr_t m_arena = 0;
};

class CXmlDocument : public CXmlNode
{
public:
    CXmlDocument() = default;
    // 0 success, 1 out of memory, 202 no XML declaration at the start, 203 syntax error.
    // Called once on a fresh document; never throws.
    int Parse(const char* text);
};

// The first element at or below node (pre-order) named tag whose first attribute attrName equals value.
CXmlNode* FindXmlElement(CXmlNode* node, const char* tag, const char* attrName, const char* value);
const CXmlNode* FindXmlElement(const CXmlNode* node, const char* tag, const char* attrName,
                               const char* value);
