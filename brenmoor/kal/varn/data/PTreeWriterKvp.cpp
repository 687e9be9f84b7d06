#include "varn/data/PTreeWriterKvp.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// A compact value needs quotes when the reader would otherwise end it early
// or drop its trailing blanks.
bool NeedsQuotes(const UtfString& value)
{
    return value.find_first_of(" \t\n\r") != UtfString::npos;
}
} // namespace

PTreeWriterKvp::PTreeWriterKvp(const PTree& source, int32_t pretty) : PTreeWriter(source), m_pretty(pretty) {}

bool PTreeWriterKvp::Write(IOStream& stream)
{
    return WriteNode(stream, m_tree, 0);
}

bool PTreeWriterKvp::WriteNode(IOStream& stream, const PTree& node, int32_t depth)
{
    for (const PTree::Child& entry : node)
    {
        const PTree& child = entry.second;
        const bool written = child.Value().empty() ? WriteKey(stream, entry.first, depth)
                                                   : WriteKeyValue(stream, entry.first, child.Value(), depth);
        if (!written)
            return false;
        if (!child.Empty())
        {
            if (!WriteBlockOpen(stream, depth) || !WriteNode(stream, child, depth + 1) ||
                !WriteBlockClose(stream, depth))
                return false;
        }
    }
    return true;
}

bool PTreeWriterKvp::WriteKeyValue(IOStream& stream, const UtfString& key, const UtfString& value,
                                   int32_t depth)
{
    UtfString line;
    if (m_pretty)
    {
        line.reserve(depth + key.size() + value.size() + 4);
        line.append(depth, '\t');
        line.append(key);
        line.append(" \"");
        line.append(value);
        line.append("\"\n");
    }
    else
    {
        const bool quoted = NeedsQuotes(value);
        line.reserve(key.size() + value.size() + (quoted ? 4 : 2));
        line.append(key);
        line.push_back(' ');
        if (quoted)
            line.push_back('"');
        line.append(value);
        if (quoted)
            line.push_back('"');
        line.push_back('\n');
    }
    return WriteBytes(stream, line);
}

bool PTreeWriterKvp::WriteKey(IOStream& stream, const UtfString& key, int32_t depth)
{
    if (!m_pretty)
        return WriteBytes(stream, key) && WriteBytes(stream, UtfString("\n"));
    UtfString line;
    line.reserve(depth + key.size() + 1);
    line.append(depth, '\t');
    line.append(key);
    line.push_back('\n');
    return WriteBytes(stream, line);
}

bool PTreeWriterKvp::WriteBlockOpen(IOStream& stream, int32_t depth)
{
    UtfString line;
    const int32_t indent = m_pretty ? depth : 0;
    line.reserve(indent + 2);
    line.append(indent, '\t');
    line.append("{\n");
    return WriteBytes(stream, line);
}

bool PTreeWriterKvp::WriteBlockClose(IOStream& stream, int32_t depth)
{
    UtfString line;
    const int32_t indent = m_pretty ? depth : 0;
    line.reserve(indent + 3);
    line.append(indent, '\t');
    // The pretty layout leaves an empty line after every block.
    line.append(m_pretty ? "}\n\n" : "}\n");
    return WriteBytes(stream, line);
}

bool PTreeWriterKvp::WriteBytes(IOStream& stream, const UtfString& bytes)
{
    const int32_t count = static_cast<int32_t>(bytes.size());
    if (count == 0)
        return true;
    const int32_t written = stream.Write(bytes.data(), count);
    if (written == count)
        return true;
    const UtfString message =
        UtfString::Format("Could not write the KVP text: the stream took %d of %d bytes", written, count);
    Log(message.c_str(), VARN_SOURCE, __LINE__);
    return false;
}
} // namespace Varn
