#pragma once
// Reader of the INI form of a property tree: one "key=value" entry per line,
// where the key is a dotted path. There are no sections, comments or quotes.
#include "varn/data/PTreeReader.h"

namespace Varn
{
class PTreeReaderIni : public PTreeReader
{
public:
    // Keys of more parts than this are refused: a tree that deep would
    // exhaust the stack when it is copied or destroyed.
    static constexpr int32_t MAX_DEPTH = 256;

    explicit PTreeReaderIni(PTree& target);

    // Reads every line from the stream's current position to its end. The
    // key loses its trailing spaces and the value its leading ones; a later
    // entry for the same path overwrites the earlier value. A line without
    // "=" (or with a key of more than MAX_DEPTH parts) is logged as an error
    // with its line number and ignored, and the result is then false; the
    // other lines are still read.
    bool Read(SeekableStream& stream) override;
};
} // namespace Varn
