// Reads arbitrary text as an XML document and walks what was built with every query.
#include "util/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Exercises the queries on one node; the thrown texts must come exactly where the bounds say.
void Query(const CXmlNode& node)
{
    const int count = node.GetChildCount();
    for (int i : {-1, count})
    {
        try
        {
            node.GetChild(i);
            Check(false);
        }
        catch (const char* text)
        {
            Check(std::string(text) == "invalid index");
        }
    }
    for (int i = 0; i < count; ++i)
    {
        const CXmlNode* child = node.GetChild(i);
        Check(node.HasChild(child->m_name.c_str()));
        Check(node.GetChild(child->m_name.c_str()) ==
              node.GetChild(node.m_children.m_nameToIndex.IndexOf(child->m_name)));
    }
    for (size_t i = 0; i < node.m_content.size(); ++i)
        Check(node.GetChildNode(int(i)) != nullptr);
    for (const auto& [name, index] : node.m_attributes.m_nameToIndex)
    {
        Check(node.HasAttribute(name.c_str()));
        Check(node.GetAttribute(name.c_str()) == node.m_attributes.m_values[size_t(index)].c_str() ||
              std::string_view(name).find('\0') != std::string_view::npos);
    }
    const bool has = node.HasChild("\x01missing");
    try
    {
        node.GetChild("\x01missing");
        Check(has);
    }
    catch (const char* text)
    {
        Check(!has && std::string(text) == "invalid key");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size); // NUL-terminated copy
    CXmlDocument doc;
    const int result = doc.Parse(text.c_str());
    Check(result == 0 || result == 1 || result == 202 || result == 203);

    // Every node of the tree, without recursion.
    std::vector<const CXmlNode*> pending{&doc};
    size_t elements = 0;
    const CXmlNode* last = &doc;
    while (!pending.empty())
    {
        const CXmlNode* n = pending.back();
        pending.pop_back();
        ++elements;
        last = n;
        Query(*n);
        Check(n->m_content.size() ==
              n->m_children.m_nodes.size() + n->m_textNodes.size() + n->m_cdataNodes.size());
        for (const CXmlNode* c : n->m_children.m_nodes)
            pending.push_back(c);
    }
    Check(elements <= size + 1); // every element needs at least one "<" of its own

    if (!doc.m_name.empty())
    {
        const char* cls = doc.GetAttribute("class");
        FindXmlElement(&doc, last->m_name.c_str(), "class", cls);
        Check(FindXmlElement(&doc, doc.m_name.c_str(), "class", cls) == &doc || !doc.HasAttribute("class"));
    }
    // Copies, also from inside the target's own subtree.
    CXmlNode copy(doc);
    Check(copy.m_content == doc.m_content && copy.m_text == doc.m_text);
    if (copy.GetChildCount() > 0)
        copy = *copy.GetChild(copy.GetChildCount() - 1);
    return 0;
}
