#pragma once
// Reader of the XML form of a property tree: elements become child nodes
// named after the element, XML attributes become the node's attributes and
// character data (plain or CDATA) becomes the node's value.
#include "varn/data/PTreeReader.h"

namespace pugi
{
class xml_node;
}

namespace Varn
{
class PTreeReaderXml : public PTreeReader
{
public:
    // Documents whose tree would be deeper than this are refused: such a
    // tree would exhaust the stack when it is built, copied or destroyed.
    static constexpr int32_t MAX_DEPTH = 256;

    explicit PTreeReaderXml(PTree& target);

    // Parses the stream, from its current position to its end, as one XML
    // document and appends its document element, converted, to the target
    // tree. A document that does not parse (or nests too deeply) is logged
    // and adds nothing; the result is then false.
    bool Read(SeekableStream& stream) override;

private:
    // Converts the XML node into tree: an element becomes a new child of
    // tree, character data becomes tree's value (a later text node of the
    // same element replaces an earlier one).
    static void ReadNode(const pugi::xml_node& node, PTree& tree);
};
} // namespace Varn
