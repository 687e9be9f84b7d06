#include "varn/data/PTreeWriterXml.h"

#include "varn/base/Errors.h"

#include <cstdint>
#include <limits>

namespace Varn
{
void VarnPugiWriter::write(const void* data, size_t size)
{
    // After a short write the document is broken anyway: nothing more is sent.
    if (m_failed)
        return;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const int32_t chunk =
            static_cast<int32_t>(size < static_cast<size_t>(std::numeric_limits<int32_t>::max())
                                     ? size
                                     : static_cast<size_t>(std::numeric_limits<int32_t>::max()));
        if (m_stream.Write(bytes, chunk) != chunk)
        {
            m_failed = true;
            return;
        }
        bytes += chunk;
        size -= static_cast<size_t>(chunk);
    }
}

PTreeWriterXml::PTreeWriterXml(const PTree& source) : PTreeWriter(source) {}

PTreeWriterXml::PTreeWriterXml(const PTree& source, bool declaration)
    : PTreeWriter(source), m_declaration(declaration)
{
}

bool PTreeWriterXml::Write(IOStream& stream)
{
    pugi::xml_document document;
    WriteNode(document, m_tree);
    VarnPugiWriter writer(stream);
    document.save(writer, "\t",
                  m_declaration ? pugi::format_indent : pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_auto);
    if (writer.HasFailed())
    {
        if (enable_logs)
            Log("Cannot write XML: the stream took fewer bytes than it was given", VARN_SOURCE, __LINE__);
        return false;
    }
    return true;
}

void PTreeWriterXml::WriteNode(pugi::xml_node node, const PTree& tree)
{
    // At the document level pugixml refuses attributes, so the root's
    // attributes (and a root value beside children) are dropped there.
    if (!tree.Value().empty())
    {
        if (tree.Empty())
            node.append_child(pugi::node_pcdata).set_value(tree.Value().c_str());
        else
            node.append_attribute("value").set_value(tree.Value().c_str());
    }
    for (const auto& attribute : tree.GetAttributes())
        node.append_attribute(attribute.first.c_str()).set_value(attribute.second.c_str());
    for (const PTree::Child& child : tree)
        WriteNode(node.append_child(child.first.c_str()), child.second);
}
} // namespace Varn
