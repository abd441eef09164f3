#include "util/XmlDocument.h"

#include "util/KeyedHash.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace
{
const char kInvalidIndex[] = "invalid index";
const char kInvalidKey[] = "invalid key";
const char kEmpty[] = "";

// A name index switches from a linear list to a hash beyond this many names.
constexpr size_t kLinearNames = 8;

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
// CXmlNameIndex


uint32_t CXmlNameIndex::HashName(std::string_view name) noexcept
{
    return uint32_t(KeyedHash(name));
}

CXmlNameIndex::CXmlNameIndex(const CXmlNameIndex& other)
{
    if (other.m_impl)
    {
        m_impl.reset(new Impl);
        m_impl->entries = other.m_impl->entries;
        m_impl->table = other.m_impl->table;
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

const CXmlVector<CXmlNameIndex::value_type>& CXmlNameIndex::Entries() const
{
    static const CXmlVector<value_type> kNone;
    return m_impl ? m_impl->entries : kNone;
}

void CXmlNameIndex::PutSlot(uint32_t hash, int32_t entry) noexcept
{
    CXmlVector<Slot>& table = m_impl->table;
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
void CXmlNameIndex::BuildSlots(size_t count)
{
    size_t size = 16;
    while (size < count * 2)
        size *= 2;
    CXmlVector<Slot> old;
    old.swap(m_impl->table);
    CXmlVector<Slot>& table = m_impl->table;
    table.reserve(size);
    for (size_t i = 0; i < size; ++i)
        table.push_back({0, -1});
    if (!old.empty())
    {
        for (const Slot& s : old)
            if (s.entry >= 0)
                PutSlot(s.hash, s.entry);
    }
    else
    {
        const CXmlVector<value_type>& entries = m_impl->entries;
        for (size_t i = 0; i < entries.size(); ++i)
            PutSlot(HashName(entries[i].first), int32_t(i));
    }
}

bool CXmlNameIndex::insert(std::string_view name, int index)
{
    if (!m_impl)
        m_impl.reset(new Impl);
    CXmlVector<value_type>& entries = m_impl->entries;
    if (m_impl->table.empty())
    {
        for (const value_type& e : entries)
            if (e.first == name)
                return false;
        entries.emplace_back(std::string(name), index);
        if (entries.size() > kLinearNames)
            BuildSlots(entries.size());
        return true;
    }
    const uint32_t hash = HashName(name);
    CXmlVector<Slot>& table = m_impl->table;
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask; table[i].entry >= 0; i = (i + 1) & mask)
        if (table[i].hash == hash && entries[size_t(table[i].entry)].first == name)
            return false;
    entries.emplace_back(std::string(name), index);
    if (entries.size() * 2 > table.size())
        BuildSlots(entries.size()); // the new entry is not in the table yet: it goes in below
    PutSlot(hash, int32_t(entries.size() - 1));
    return true;
}

CXmlNameIndex::const_iterator CXmlNameIndex::find(std::string_view name) const
{
    if (!m_impl)
        return Entries().end();
    const CXmlVector<value_type>& entries = m_impl->entries;
    const CXmlVector<Slot>& table = m_impl->table;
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
        if (it->first == name)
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

void CXmlAttributes::Add(std::string value, std::string_view name)
{
    AddName(name, int(m_values.size()));
    m_values.push_back(std::move(value));
}

void CXmlAttributes::AddName(std::string_view name, int index)
{
    m_nameToIndex.insert(name, index);
}

std::string& CXmlAttributes::operator[](std::string_view name)
{
    int i = m_nameToIndex.IndexOf(name);
    if (i < 0)
        throw static_cast<const char*>(kInvalidKey);
    return m_values[size_t(i)];
}

const std::string& CXmlAttributes::operator[](std::string_view name) const
{
    int i = m_nameToIndex.IndexOf(name);
    if (i < 0)
        throw static_cast<const char*>(kInvalidKey);
    return m_values[size_t(i)];
}

void CXmlChildren::Add(CXmlNode* node, std::string_view name)
{
    AddName(name, int(m_nodes.size()));
    m_nodes.push_back(node);
}

void CXmlChildren::AddName(std::string_view name, int index)
{
    m_nameToIndex.insert(name, index);
}

// ---------------------------------------------------------------------------------------------
// CXmlNode: storage, lifetime, copies

CXmlNode::~CXmlNode()
{
    DestroyContent();
}

namespace
{
// Deletes a node's text and CDATA nodes, which have nothing below them. They lie spread among the
// node's descendants, so the next ones are fetched while one is deleted.
void DeleteLeaves(CXmlNodeList& leaves) noexcept
{
    const size_t n = leaves.size();
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n && i < kAhead; ++i)
        __builtin_prefetch(leaves[i], 1);
    for (size_t i = 0; i < n; ++i)
    {
        if (i + kAhead < n)
            __builtin_prefetch(leaves[i + kAhead], 1);
        delete leaves[i];
    }
    leaves.clear();
}
} // namespace

// Destroys every node below this one with an explicit stack, children in document order: that is the
// order in which the reader made them, so the walk moves forward through memory.
void CXmlNode::DestroyContent()
{
    if (m_children.m_nodes.empty() && m_textNodes.empty() && m_cdataNodes.empty())
        return;
    DeleteLeaves(m_textNodes);
    DeleteLeaves(m_cdataNodes);
    if (m_children.m_nodes.empty())
        return;
    struct Frame
    {
        CXmlNode* node;
        size_t next; // the next child to go
    };
    std::vector<Frame> pending;
    pending.reserve(16);
    pending.push_back({this, 0});
    while (!pending.empty())
    {
        Frame& f = pending.back();
        CXmlNodeList& children = f.node->m_children.m_nodes;
        if (f.next < children.size())
        {
            // Siblings ahead: their nodes first, then (once those are likely in) their lists.
            const size_t i = f.next++;
            if (i + 8 < children.size())
                __builtin_prefetch(children[i + 8], 1);
            if (i + 4 < children.size())
            {
                const CXmlNode* ahead = children[i + 4];
                __builtin_prefetch(ahead->m_textNodes.data(), 1);
                __builtin_prefetch(ahead->m_children.m_nodes.data(), 1);
            }
            CXmlNode* child = children[i];
            DeleteLeaves(child->m_textNodes);
            DeleteLeaves(child->m_cdataNodes);
            if (child->m_children.m_nodes.empty())
                delete child;
            else
                pending.push_back({child, 0}); // may move f
            continue;
        }
        CXmlNode* done = f.node;
        pending.pop_back();
        done->m_children.m_nodes.clear();
        if (done != this)
            delete done;
    }
}

namespace
{
// Everything of a node except the nodes it owns.
void CopyOwnFields(CXmlNode& to, const CXmlNode& from)
{
    to.m_name = from.m_name;
    to.m_text = from.m_text;
    to.m_attributes = from.m_attributes;
    to.m_children.m_nameToIndex = from.m_children.m_nameToIndex;
    to.m_content = from.m_content;
}

void CopyLeaves(CXmlNodeList& to, const CXmlNodeList& from)
{
    to.reserve(from.size());
    for (const CXmlNode* s : from)
    {
        CXmlNode* n = new CXmlNode;
        to.push_back(n); // capacity reserved: cannot throw
        n->m_name = s->m_name;
        n->m_text = s->m_text;
    }
}
} // namespace

// Deep copy of other into this (which owns no nodes yet), with an explicit stack.
void CXmlNode::CopyFrom(const CXmlNode& other)
{
    std::vector<std::pair<const CXmlNode*, CXmlNode*>> pending;
    pending.emplace_back(&other, this);
    while (!pending.empty())
    {
        auto [from, to] = pending.back();
        pending.pop_back();
        CopyOwnFields(*to, *from);
        CopyLeaves(to->m_textNodes, from->m_textNodes);
        CopyLeaves(to->m_cdataNodes, from->m_cdataNodes);
        to->m_children.m_nodes.reserve(from->m_children.m_nodes.size());
        pending.reserve(pending.size() + from->m_children.m_nodes.size());
        for (size_t i = 0; i < from->m_children.m_nodes.size(); ++i)
            to->m_children.m_nodes.push_back(new CXmlNode); // capacity reserved: cannot throw
        for (size_t i = from->m_children.m_nodes.size(); i-- > 0;)
            pending.emplace_back(from->m_children.m_nodes[i], to->m_children.m_nodes[i]);
    }
}

CXmlNode::CXmlNode(const CXmlNode& other)
{
    try
    {
        CopyFrom(other);
    }
    catch (...)
    {
        DestroyContent();
        throw;
    }
}

void CXmlNode::SwapContent(CXmlNode& other) noexcept
{
    m_name.swap(other.m_name);
    m_text.swap(other.m_text);
    std::swap(m_attributes, other.m_attributes);
    std::swap(m_children, other.m_children);
    m_textNodes.swap(other.m_textNodes);
    m_cdataNodes.swap(other.m_cdataNodes);
    m_content.swap(other.m_content);
}

CXmlNode& CXmlNode::operator=(const CXmlNode& other)
{
    if (this == &other)
        return *this;
    CXmlNode copy(other); // complete before our subtree (which may hold other) goes
    SwapContent(copy);
    return *this; // copy takes the previous subtree with it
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

int CXmlDocument::Parse(const char* text)
{
    t_quoteSearch = QuoteSearch();
    try
    {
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
    m_name.assign(p, size_t(q - p));
    return q;
}

const char* CXmlNode::ParseAttributes(const char* p)
{
    p = SkipSpace(p);
    while (*p != '/' && *p != '>')
    {
        const char* next = nullptr;
        try
        {
            next = ParseAttribute(p);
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
                    return p;
            SyntaxError();
        }
        p = SkipSpace(next);
    }
    return p;
}

const char* CXmlNode::ParseAttribute(const char* p)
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
    std::string value(q + 1, size_t(close - q - 1));
    DecodeEntities(value);
    m_attributes.Add(std::move(value), name);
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
    if (std::string_view(name, size_t(q - name)) != m_name)
        SyntaxError();
    q = SkipSpace(q);
    if (*q != '>')
        SyntaxError();
    return q + 1;
}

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

// The content of the elements being read stays on these shared stacks until an element is complete;
// then each of its lists is allocated once at its exact size. Nodes on the stacks are owned here.
struct ContentStacks
{
    struct Frame
    {
        CXmlNode* node;
        size_t content, children, texts, cdata; // where the node's entries begin
    };
    std::vector<Frame> frames;
    std::vector<std::pair<int32_t, int32_t>> content;
    std::vector<CXmlNode*> children, texts, cdata;

    ~ContentStacks()
    {
        for (size_t i = 1; i < frames.size(); ++i) // only left when closing failed for want of memory
            delete frames[i].node;
        for (auto* list : {&children, &texts, &cdata})
            for (CXmlNode* n : *list)
                delete n;
    }

    void Open(CXmlNode* node)
    {
        frames.push_back({node, content.size(), children.size(), texts.size(), cdata.size()});
    }

    // Room for one more run of character data or CDATA of the innermost element, so that adding its
    // node cannot fail.
    void Reserve(int kind)
    {
        std::vector<CXmlNode*>& list = kind == XML_CONTENT_TEXT ? texts : cdata;
        if (content.size() == content.capacity())
            content.reserve(content.size() * 2 + 64);
        if (list.size() == list.capacity())
            list.reserve(list.size() * 2 + 64);
    }

    // The node of a run of the innermost element (room reserved).
    void AddLeaf(int kind, CXmlNode* leaf) noexcept
    {
        std::vector<CXmlNode*>& list = kind == XML_CONTENT_TEXT ? texts : cdata;
        const size_t first = kind == XML_CONTENT_TEXT ? frames.back().texts : frames.back().cdata;
        list.push_back(leaf);
        content.emplace_back(kind, int32_t(list.size() - 1 - first));
    }

    // A complete child element of the innermost element.
    void AddChild(CXmlNode* child)
    {
        // Its name is indexed now, while the child is fresh in the cache, not when the parent closes.
        const int32_t index = int32_t(children.size() - frames.back().children);
        try
        {
            if (content.size() == content.capacity())
                content.reserve(content.size() * 2 + 64);
            if (children.size() == children.capacity())
                children.reserve(children.size() * 2 + 64);
            frames.back().node->m_children.AddName(child->m_name, index);
        }
        catch (...)
        {
            delete child;
            throw;
        }
        children.push_back(child); // capacity reserved
        content.emplace_back(XML_CONTENT_ELEMENT, index);
    }

    // Moves the innermost element's content into it and returns it.
    CXmlNode* Close()
    {
        const Frame f = frames.back();
        CXmlNode& node = *f.node;
        node.m_content.reserve(content.size() - f.content);
        node.m_children.m_nodes.reserve(children.size() - f.children);
        node.m_textNodes.reserve(texts.size() - f.texts);
        node.m_cdataNodes.reserve(cdata.size() - f.cdata);
        // Capacity is there: from here on nothing throws.
        node.m_content.assign(content.begin() + long(f.content), content.end());
        node.m_children.m_nodes.assign(children.begin() + long(f.children), children.end());
        node.m_textNodes.assign(texts.begin() + long(f.texts), texts.end());
        node.m_cdataNodes.assign(cdata.begin() + long(f.cdata), cdata.end());
        content.resize(f.content);
        children.resize(f.children);
        texts.resize(f.texts);
        cdata.resize(f.cdata);
        frames.pop_back();
        return &node;
    }
};
} // namespace

// Each of the five predefined entities is decoded once; others (and character references) stay as written.
// The entities cannot overlap, so one left-to-right pass equals one replace-all pass per entity.
void CXmlNode::DecodeEntities(std::string& text)
{
    size_t amp = text.find('&');
    if (amp == std::string::npos)
        return;
    char* out = text.data() + amp;
    const char* in = out;
    const char* end = text.data() + text.size();
    while (in < end)
    {
        if (*in == '&')
        {
            const Entity* hit = nullptr;
            for (const Entity& e : kEntities)
                if (size_t(end - in) >= e.len && std::memcmp(in, e.text, e.len) == 0)
                {
                    hit = &e;
                    break;
                }
            if (hit)
            {
                *out++ = hit->ch;
                in += hit->len;
                continue;
            }
        }
        *out++ = *in++;
    }
    text.resize(size_t(out - text.data()));
}

const char* CXmlNode::ParseContent(const char* p)
{
    // frames[0] is this element; the others are elements opened below it, innermost last. Each joins
    // its parent only once complete, so a failure destroys exactly the partly read ones.
    ContentStacks stacks;
    stacks.frames.reserve(64);
    stacks.Open(this);
    try
    {
        for (;;)
        {
            if (*p != '<')
            {
                // One pass finds the run's end and whether it holds an entity (most runs are short).
                const char* lt = p;
                bool entities = false;
                for (;; ++lt)
                {
                    while (!kStops.text[static_cast<unsigned char>(*lt)])
                        ++lt;
                    if (*lt == '<')
                        break;
                    if (*lt == '\0')
                        SyntaxError(); // the text ends inside the element
                    entities = true;
                }
                stacks.Reserve(XML_CONTENT_TEXT);
                CXmlNode* leaf = new CXmlNode("#text", std::string_view(p, size_t(lt - p)));
                stacks.AddLeaf(XML_CONTENT_TEXT, leaf);
                std::string& run = leaf->m_text;
                if (entities)
                    DecodeEntities(run);
                stacks.frames.back().node->m_text += run;
                p = lt;
            }
            if (p[1] == '/')
            {
                p = stacks.frames.back().node->ParseEndTag(p);
                CXmlNode* done = stacks.Close();
                if (stacks.frames.empty())
                    return p;
                stacks.AddChild(done);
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
                        stacks.Reserve(XML_CONTENT_CDATA);
                        CXmlNode* leaf =
                            new CXmlNode("#cdata-section", std::string_view(body, size_t(close - body)));
                        stacks.AddLeaf(XML_CONTENT_CDATA, leaf);
                        const std::string& section = leaf->m_text;
                        stacks.frames.back().node->m_text += section;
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
            if (stacks.frames.size() >= size_t(XML_MAX_DEPTH))
                SyntaxError(); // nested deeper than any real page or file
            auto child = std::make_unique<CXmlNode>();
            p = child->SkipMisc(p);
            p = child->ParseName(p);
            p = child->ParseAttributes(p);
            bool childOpen = false;
            p = child->ParseStartTagEnd(p, childOpen);
            if (childOpen)
            {
                stacks.Open(child.get());
                child.release();
            }
            else
                stacks.AddChild(child.release());
        }
    }
    catch (...)
    {
        const bool inChild = stacks.frames.size() > 1;
        // Partly read elements go with everything read inside them; this element keeps what was complete.
        while (stacks.frames.size() > 1)
            delete stacks.Close();
        stacks.Close();
        if (!inChild)
            throw;     // a failure in this element's own content
        SyntaxError(); // whatever failed inside a child element
    }
}
