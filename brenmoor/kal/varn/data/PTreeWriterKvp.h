#pragma once
// Writer of the KVP text form, in the pretty layout (tab indentation, values
// always quoted, an empty line after each block) or the compact one (no
// indentation, values quoted only when they hold blanks or line breaks).
#include "varn/data/PTreeWriter.h"

namespace Varn
{
class PTreeWriterKvp : public PTreeWriter
{
public:
    PTreeWriterKvp(const PTree& source, int32_t pretty);

    // Writes the children of the source root (not its value or attributes).
    // Returns false, after logging, when a stream write fell short; writing
    // stops at the first such write.
    bool Write(IOStream& stream) override;

private:
    bool WriteNode(IOStream& stream, const PTree& node, int32_t depth);
    bool WriteKeyValue(IOStream& stream, const UtfString& key, const UtfString& value, int32_t depth);
    bool WriteKey(IOStream& stream, const UtfString& key, int32_t depth);
    bool WriteBlockOpen(IOStream& stream, int32_t depth);
    bool WriteBlockClose(IOStream& stream, int32_t depth);
    bool WriteBytes(IOStream& stream, const UtfString& bytes);

    int32_t m_pretty;
};
} // namespace Varn
