#pragma once
// The common base of the property tree writers (KVP, XML).
#include "varn/base/Streams.h"
#include "varn/data/PTree.h"

namespace Varn
{
class PTreeWriter
{
public:
    // source is written by Write; it is not owned and must outlive the writer.
    explicit PTreeWriter(const PTree& source) : m_tree(source) {}
    virtual ~PTreeWriter() = default;
    PTreeWriter(const PTreeWriter&) = delete;
    PTreeWriter& operator=(const PTreeWriter&) = delete;

    // Writes the source tree to the stream. Returns false (and logs) when the
    // stream did not take every byte.
    virtual bool Write(IOStream& stream) = 0;

protected:
    const PTree& m_tree;
};
} // namespace Varn
