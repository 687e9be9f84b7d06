#pragma once
// Reader of the KVP text form: lines of a key and an optional value (quoted
// or not), "{" ... "}" blocks of children, "//" comments and single-level
// "#ifdef win32" / "#ifndef win32" ... "#endif" sections.
#include "varn/data/PTreeReader.h"

namespace Varn
{
class PTreeReaderKvp : public PTreeReader
{
public:
    // Blocks nested deeper than this are refused: every operation on a tree
    // walks it recursively, so a hostile file could otherwise exhaust the stack.
    static constexpr int32_t MAX_DEPTH = 256;

    // Reads the whole stream.
    explicit PTreeReaderKvp(PTree& target);
    // readWhole 0: each Read stops right after the "}" that closes the first
    // block opened at the top level, so the next Read on the same stream
    // continues with the next block.
    PTreeReaderKvp(PTree& target, int32_t readWhole);

    // Entries are appended (duplicate keys give duplicate children). Syntax
    // errors are logged with their line and make the result false; reading
    // goes on after them and nothing read is dropped. A block nested deeper
    // than MAX_DEPTH is logged and ends the reading there.
    bool Read(SeekableStream& stream) override;

private:
    int32_t m_readWhole;
};
} // namespace Varn
