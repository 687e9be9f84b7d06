#include "varn/data/StreamLines.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace detail
{
LineSplitter::LineSplitter(SeekableStream& stream)
    : m_stream(stream), m_position(stream.Tell()), m_size(stream.GetSize()), m_lineNumber(1),
      m_afterCr(false), m_done(false)
{
}

bool LineSplitter::Next(UtfString& line, int32_t& lineNumber)
{
    line.clear();
    while (!m_done)
    {
        char byte = 0;
        if (m_position >= m_size || m_stream.Read(&byte, 1) != 1)
        {
            m_done = true;
            break;
        }
        ++m_position;

        if (byte == '\r' || byte == '\n')
        {
            // The LF of a CR LF pair ends no further line.
            const bool endsLine = !(byte == '\n' && m_afterCr);
            m_afterCr = byte == '\r';
            if (!endsLine)
                continue;
            const int32_t ended = m_lineNumber++;
            if (!line.empty())
            {
                lineNumber = ended;
                return true;
            }
            continue;
        }
        m_afterCr = false;
        line.push_back(byte);
    }
    // The last line, which had no line break.
    if (!line.empty())
    {
        lineNumber = m_lineNumber;
        return true;
    }
    return false;
}
} // namespace detail

void ReadLines(SeekableStream& stream, Vector<UtfString>& lines)
{
    detail::LineSplitter splitter(stream);
    UtfString line;
    int32_t lineNumber = 0;
    while (splitter.Next(line, lineNumber))
        lines.push_back(line);
}

bool WriteLines(IOStream& stream, const Vector<UtfString>& lines)
{
    static const char LINE_FEED = '\n';
    for (const UtfString& line : lines)
    {
        const int32_t size = static_cast<int32_t>(line.size());
        if (stream.Write(line.data(), size) != size || stream.Write(&LINE_FEED, 1) != 1)
        {
            if (enable_logs)
                Log("Cannot write lines: the stream took fewer bytes than it was given", VARN_SOURCE,
                    __LINE__);
            return false;
        }
    }
    return true;
}
} // namespace Varn
