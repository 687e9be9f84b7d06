#pragma once
// Writer of the XML form of a property tree: every child becomes an element
// named by its key, attributes become XML attributes, a value becomes the
// element's text (or, on a node that also has children, its attribute
// "value"). The output starts with an XML declaration and is indented with
// tabs.
#include "varn/data/PTreeWriter.h"

#include <pugixml.hpp>

#include <cstddef>

namespace Varn
{
// Passes pugixml's output unchanged to an engine stream and remembers
// whether the stream ever took fewer bytes than it was given.
class VarnPugiWriter : public pugi::xml_writer
{
public:
    explicit VarnPugiWriter(IOStream& stream) : m_stream(stream), m_failed(false) {}

    void write(const void* data, size_t size) override;

    bool HasFailed() const { return m_failed; }

private:
    IOStream& m_stream;
    bool m_failed;
};

class PTreeWriterXml : public PTreeWriter
{
public:
    explicit PTreeWriterXml(const PTree& source);
    // Without the XML declaration: the output starts with the first element
    // (lists of values that are read line by line).
    PTreeWriterXml(const PTree& source, bool declaration);

    // The root's children become the top-level elements. The root's own
    // attributes are not written (a document has none), nor is its value
    // unless the root has no children, when it is written as top-level text.
    // Returns false, after logging, when the stream did not take every byte.
    bool Write(IOStream& stream) override;

private:
    static void WriteNode(pugi::xml_node node, const PTree& tree);

    bool m_declaration = true;
};
} // namespace Varn
