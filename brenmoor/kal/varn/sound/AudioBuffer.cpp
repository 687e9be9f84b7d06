#include "varn/sound/AudioBuffer.h"

#include "varn/base/Errors.h"

#include <algorithm>
#include <climits>
#include <new>

namespace Varn
{
AudioBuffer::AudioBuffer(const AudioFormat& format, uint32_t capacity)
    : m_format(format), m_data(new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1]), m_size(0),
      m_capacity(m_data ? capacity : 0)
{
}

AudioBuffer::~AudioBuffer() = default;

int32_t AudioBuffer::Fill(SeekableStream& stream)
{
    const uint32_t room = std::min<uint32_t>(m_capacity - m_size, INT32_MAX);
    if (room == 0)
        return 0;
    const int32_t read = stream.Read(m_data.get() + m_size, static_cast<int32_t>(room));
    if (read <= 0)
        return 0;
    m_size += std::min(static_cast<uint32_t>(read), room);
    return read;
}

void AudioBuffer::MarkFilled(uint32_t n)
{
    VARN_CHECK_TEXT(m_size <= m_capacity, "m_data.size() <= m_data.capacity()", __LINE__);
    if (m_size < m_capacity)
        m_size += std::min(n, m_capacity - m_size);
}
} // namespace Varn
