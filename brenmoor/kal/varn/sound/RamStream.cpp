#include "varn/sound/RamStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Varn
{
int32_t VirtualStream::Read(void* buffer, int32_t count)
{
    const int32_t n = std::min(count, m_size - m_position);
    if (n <= 0)
        return 0;
    ReadAt(buffer, n);
    m_position += n;
    return n;
}

int32_t VirtualStream::Write(const void* /*buffer*/, int32_t /*count*/)
{
    return 0;
}

int32_t VirtualStream::Seek(int32_t offset, int32_t origin)
{
    int64_t target;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = static_cast<int64_t>(m_position) + offset;
    else if (origin == 2)
        target = static_cast<int64_t>(m_size) + offset;
    else
        return m_position;
    // Also from the start: a position before the data would read memory
    // that is not the stream's.
    m_position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, m_size));
    return m_position;
}

RamStream::RamStream(SeekableStream& source)
{
    const int32_t size = std::max(source.GetSize(), 0);
    m_data.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]());
    if (!m_data)
        return;
    source.Seek(0, 0);
    if (size > 0)
        source.Read(m_data.get(), size);
    // What a short source did not deliver reads as silence.
    m_size = size;
}

int32_t RamStream::ReadAt(void* buffer, int32_t count)
{
    std::memcpy(buffer, m_data.get() + m_position, static_cast<size_t>(count));
    return count;
}
} // namespace Varn
