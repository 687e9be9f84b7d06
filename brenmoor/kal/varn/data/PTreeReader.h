#pragma once
// The common base of the property tree readers (KVP, INI, XML).
#include "varn/base/Streams.h"
#include "varn/data/PTree.h"

namespace Varn
{
class PTreeReader
{
public:
    // target is filled by Read; it is not owned and must outlive the reader.
    explicit PTreeReader(PTree& target) : m_tree(target) {}
    virtual ~PTreeReader() = default;
    PTreeReader(const PTreeReader&) = delete;
    PTreeReader& operator=(const PTreeReader&) = delete;

    // Appends what is read from the stream's current position to the target
    // tree. Returns false when the text was malformed (the error is logged;
    // whatever could be read stays in the tree).
    virtual bool Read(SeekableStream& stream) = 0;

protected:
    PTree& m_tree;
};
} // namespace Varn
