#pragma once
// A small non-validating XML/XHTML reader: pages of the card site and the XML card database.
// Names and texts stay the UTF-8 bytes of the input; converting them is the caller's business.
// Nothing here recurses per nesting level, so deeply nested input cannot exhaust the stack.
#include "util/XmlAllocator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The reader's lists take their storage from the reader's per-thread blocks (XmlAllocator.h).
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
    using value_type = std::pair<std::string, int>;
    using const_iterator = CXmlVector<value_type>::const_iterator;

    CXmlNameIndex() = default;
    CXmlNameIndex(const CXmlNameIndex& other);
    CXmlNameIndex(CXmlNameIndex&&) noexcept = default;
    CXmlNameIndex& operator=(const CXmlNameIndex& other);
    CXmlNameIndex& operator=(CXmlNameIndex&&) noexcept = default;

    // Records (name, index) unless the name is there already; true when it was added.
    bool insert(std::string_view name, int index);
    const_iterator find(std::string_view name) const;
    size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The index recorded for name, or -1.
    int IndexOf(std::string_view name) const;

    const_iterator begin() const { return Entries().begin(); }
    const_iterator end() const { return Entries().end(); }
    size_t size() const { return m_impl ? m_impl->entries.size() : 0; }
    bool empty() const { return size() == 0; }
    void clear() { m_impl.reset(); }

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
        static void* operator new(size_t size) { return XmlAllocate(size); }
        static void operator delete(void* p, size_t size) noexcept { XmlFree(p, size); }
        CXmlVector<value_type> entries; // insertion order
        CXmlVector<Slot> table;         // empty while the list is short; a power of two, at most half full
    };
    static uint32_t HashName(std::string_view name) noexcept;
    void BuildSlots(size_t count);
    void PutSlot(uint32_t hash, int32_t entry) noexcept;
    const CXmlVector<value_type>& Entries() const;

    std::unique_ptr<Impl> m_impl; // none while empty: most elements have no attributes or children
};

class CXmlAttributes
{
public:
    // Records name with the index value will get, then appends value.
    void Add(std::string value, std::string_view name);
    void AddName(std::string_view name, int index);

    // The value of the first attribute of that name; throws "invalid key" when there is none.
    std::string& operator[](std::string_view name);
    const std::string& operator[](std::string_view name) const;

    CXmlVector<std::string> m_values; // decoded, in document order
    CXmlNameIndex m_nameToIndex;      // first occurrence of a name wins
};

class CXmlChildren
{
public:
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

    std::string m_name; // element name, "#text" or "#cdata-section"
    std::string m_text; // own character data (decoded) and CDATA, in document order
    CXmlAttributes m_attributes;
    CXmlChildren m_children;
    CXmlNodeList m_textNodes;  // owned
    CXmlNodeList m_cdataNodes; // owned
    CXmlContentList m_content; // (kind, index) in document order

    static void* operator new(size_t size) { return XmlAllocate(size); }
    static void operator delete(void* p, size_t size) noexcept { XmlFree(p, size); }

protected:
    // Reading steps; each takes the position in the text and returns the position after what it read,
    // and throws the integer 0 on a syntax error.
    const char* ParseElement(const char* p);
    const char* SkipMisc(const char* p);
    const char* ParseName(const char* p);
    const char* ParseAttributes(const char* p);
    // Returns null when the attribute cannot be read (the caller recovers).
    const char* ParseAttribute(const char* p);
    // Sets open when content follows the start tag.
    const char* ParseStartTagEnd(const char* p, bool& open);
    // The content of this element up to and including its end tag, nested elements included
    // (read with an explicit stack).
    const char* ParseContent(const char* p);
    const char* ParseEndTag(const char* p);
    static void DecodeEntities(std::string& text);

private:
    // A "#text" or "#cdata-section" node holding one run.
    template <size_t N>
    CXmlNode(const char (&name)[N], std::string_view text) : m_name(name, N - 1), m_text(text)
    {
    }
    void DestroyContent();
    void CopyFrom(const CXmlNode& other);
    void SwapContent(CXmlNode& other) noexcept;
    friend class CXmlDocument;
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
