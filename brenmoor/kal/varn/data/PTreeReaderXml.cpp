#include "varn/data/PTreeReaderXml.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

#include <pugixml.hpp>

#include <cstring>

namespace Varn
{
namespace
{
// The stream's bytes, in one block of the default allocator.
class ReadBuffer
{
public:
    explicit ReadBuffer(int32_t size)
        : m_data(size > 0 ? AllocatorCore::Instance()->Allocate(static_cast<size_t>(size), 16) : nullptr)
    {
        if (m_data != nullptr)
            std::memset(m_data, 0, static_cast<size_t>(size));
    }
    ~ReadBuffer() { AllocatorCore::Instance()->Deallocate(m_data); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    void* Data() const { return m_data; }

private:
    void* m_data;
};

// Whether the tree made of root would be deeper than maxDepth. Elements nest
// one level each; an attribute name holding "." adds one level per "." to
// its element (it names an attribute of a descendant). Walked without
// recursion, so that no document can exhaust the stack here.
bool IsNestedTooDeeply(const pugi::xml_node& root, int32_t maxDepth)
{
    pugi::xml_node node = root;
    int32_t depth = 1;
    for (;;)
    {
        if (node.type() == pugi::node_element)
        {
            if (depth > maxDepth)
                return true;
            for (const pugi::xml_attribute& attribute : node.attributes())
            {
                int32_t attributeDepth = depth;
                for (const char* c = attribute.name(); *c != '\0' && attributeDepth <= maxDepth; ++c)
                    attributeDepth += *c == '.' ? 1 : 0;
                if (attributeDepth > maxDepth)
                    return true;
            }
        }
        if (pugi::xml_node child = node.first_child())
        {
            node = child;
            ++depth;
            continue;
        }
        while (node != root && !node.next_sibling())
        {
            node = node.parent();
            --depth;
        }
        if (node == root)
            return false;
        node = node.next_sibling();
    }
}
} // namespace

PTreeReaderXml::PTreeReaderXml(PTree& target) : PTreeReader(target) {}

bool PTreeReaderXml::Read(SeekableStream& stream)
{
    const int32_t size = stream.GetSize();
    ReadBuffer buffer(size);
    if (size > 0 && buffer.Data() == nullptr)
    {
        if (enable_logs)
            Log(UtfString::Format("XML error: no memory for a document of %d bytes", static_cast<int>(size))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    // A stream that is not at its start delivers fewer bytes than its size:
    // only what was read is parsed.
    int32_t length = size > 0 ? stream.Read(buffer.Data(), size) : 0;
    if (length < 0)
        length = 0;

    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(buffer.Data(), static_cast<size_t>(length),
                                                               pugi::parse_default, pugi::encoding_auto);
    if (!result)
    {
        if (enable_logs)
            Log(UtfString::Format("XML error: %s at byte %lld", result.description(),
                                  static_cast<long long>(result.offset))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }

    const pugi::xml_node root = document.document_element();
    if (!root)
        return true;
    if (IsNestedTooDeeply(root, MAX_DEPTH))
    {
        if (enable_logs)
            Log(UtfString::Format("XML error: elements nested deeper than %d levels",
                                  static_cast<int>(MAX_DEPTH))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    ReadNode(root, m_tree);
    return true;
}

void PTreeReaderXml::ReadNode(const pugi::xml_node& node, PTree& tree)
{
    if (node.name()[0] != '\0')
    {
        PTree& child = tree.AddChild(node.name(), node.value());
        for (const pugi::xml_attribute& attribute : node.attributes())
            child.PutAttribute(attribute.name(), attribute.value());
        for (const pugi::xml_node& inner : node.children())
            ReadNode(inner, child);
    }
    else
    {
        tree.SetValue(node.value());
    }
}
} // namespace Varn
