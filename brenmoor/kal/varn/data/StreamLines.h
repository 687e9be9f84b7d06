#pragma once
// Line-by-line reading and writing of engine streams, as the configuration
// files and the INI form of the property tree use it.
//
// A line ends at a CR, an LF or the pair CR LF; the last line of a stream
// needs no line break. Bytes are taken one stream call at a time.
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
// Appends every non-empty line from the stream's current position to its
// end, without its line break.
void ReadLines(SeekableStream& stream, Vector<UtfString>& lines);

// Writes each string followed by one LF. Returns false, after logging, when
// the stream took fewer bytes than it was given; writing stops there.
bool WriteLines(IOStream& stream, const Vector<UtfString>& lines);

namespace detail
{
// Hands out the non-empty lines of a stream one by one, with the number of
// the line each one stands on. Lines are numbered from 1 and every line of
// the text counts, empty ones included.
class LineSplitter
{
public:
    explicit LineSplitter(SeekableStream& stream);
    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    // The next non-empty line; false once the stream is used up.
    bool Next(UtfString& line, int32_t& lineNumber);

private:
    SeekableStream& m_stream;
    int32_t m_position;
    int32_t m_size;
    int32_t m_lineNumber;
    bool m_afterCr;
    bool m_done;
};
} // namespace detail
} // namespace Varn
