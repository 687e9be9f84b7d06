#include "varn/base/MemoryStream.h"

#include "varn/base/Errors.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace Varn
{
namespace
{
// The next capacity when `end` bytes must fit: x1.5 steps (in single
// precision, truncated) from the current capacity. A capacity of 0 or 1 never
// grows by x1.5, so such a stream (moved from, or copied from a tiny source)
// starts again from the capacity of a new stream.
int64_t GrownCapacity(int32_t capacity, int64_t end)
{
    int64_t c = capacity < 2 ? MemoryStream::INITIAL_CAPACITY : capacity;
    while (c < end)
    {
        const float next = static_cast<float>(c) * 1.5f;
        if (next >= static_cast<float>(INT32_MAX))
            return INT32_MAX;
        c = static_cast<int64_t>(next);
    }
    return c;
}
} // namespace

MemoryStream::MemoryStream() : m_data(nullptr), m_position(0), m_size(0), m_capacity(0)
{
    Reserve(INITIAL_CAPACITY);
}

MemoryStream::MemoryStream(SeekableStream& source) : m_data(nullptr), m_position(0), m_size(0), m_capacity(0)
{
    const int32_t sourceSize = source.GetSize();
    if (sourceSize <= 0 || !Reserve(sourceSize))
        return;
    const int32_t expected = sourceSize - source.Tell();
    const int32_t read = source.Read(m_data, sourceSize);
    // Only what the read delivered counts as contents; the rest of the array
    // stays zero for later writes.
    m_size = read > 0 ? read : 0;
    if (read < expected && enable_logs)
        Log("MemoryStream - the source delivered fewer bytes than it holds", VARN_SOURCE, __LINE__);
}

MemoryStream::MemoryStream(MemoryStream& source) : MemoryStream(static_cast<SeekableStream&>(source)) {}

MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : m_data(other.m_data), m_position(other.m_position), m_size(other.m_size), m_capacity(other.m_capacity)
{
    other.m_data = nullptr;
    other.m_position = 0;
    other.m_size = 0;
    other.m_capacity = 0;
}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept
{
    if (&other == this)
        return *this;
    AllocatorCore::Instance()->Deallocate(m_data);
    m_data = other.m_data;
    m_position = other.m_position;
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.m_data = nullptr;
    other.m_position = 0;
    other.m_size = 0;
    other.m_capacity = 0;
    return *this;
}

MemoryStream::~MemoryStream()
{
    AllocatorCore::Instance()->Deallocate(m_data);
}

int32_t MemoryStream::Read(void* buffer, int32_t count)
{
    const int32_t available = m_size - m_position;
    const int32_t n = count < available ? count : available;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int32_t MemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t end = static_cast<int64_t>(m_position) + count;
    if (end > INT32_MAX)
    {
        if (enable_logs)
            Log("MemoryStream - a stream cannot hold more than 2 GiB", VARN_SOURCE, __LINE__);
        return 0;
    }
    if (end > m_capacity && !Reserve(static_cast<int32_t>(GrownCapacity(m_capacity, end))))
        return 0;
    if (end > m_size)
        m_size = static_cast<int32_t>(end);
    std::memcpy(m_data + m_position, buffer, static_cast<size_t>(count));
    m_position = static_cast<int32_t>(end);
    return count;
}

int32_t MemoryStream::Seek(int32_t offset, int32_t origin)
{
    int64_t target;
    if (origin == 1)
        target = static_cast<int64_t>(m_position) + offset;
    else if (origin == 2)
        target = static_cast<int64_t>(m_size) - offset;
    else
        target = offset;
    if (target > m_size)
        target = m_size;
    if (target < 0)
        target = 0;
    m_position = static_cast<int32_t>(target);
    return m_position;
}

int32_t MemoryStream::Tell()
{
    return m_position;
}

int32_t MemoryStream::GetSize()
{
    return m_size;
}

bool MemoryStream::Reserve(int32_t n)
{
    if (n < 0)
    {
        if (enable_logs)
            Log("MemoryStream::Reserve - negative capacity", VARN_SOURCE, __LINE__);
        return false;
    }
    if (m_capacity >= n)
        return true;
    auto* data = static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(static_cast<size_t>(n)));
    if (data == nullptr)
    {
        if (enable_logs)
            Log("MemoryStream::Reserve - out of memory", VARN_SOURCE, __LINE__);
        return false;
    }
    std::memset(data, 0, static_cast<size_t>(n));
    if (m_size > 0)
        std::memcpy(data, m_data, static_cast<size_t>(m_size));
    AllocatorCore::Instance()->Deallocate(m_data);
    m_data = data;
    m_capacity = n;
    return true;
}

void MemoryStream::Clear()
{
    m_position = 0;
    m_size = 0;
}

NamedMemoryStream::NamedMemoryStream(const UtfString& name) : MemoryStream(), m_name(name) {}

StreamRegistry::StreamRegistry() = default;

StreamRegistry::StreamRegistry(StreamList streams) : m_streams(std::move(streams)) {}

NamedMemoryStream* StreamRegistry::Find(const UtfString& name) const
{
    return Find(m_streams, name);
}

NamedMemoryStream* StreamRegistry::GetOrCreate(const UtfString& name)
{
    return GetOrCreate(m_streams, name);
}

NamedMemoryStream* StreamRegistry::Find(const StreamList& streams, const UtfString& name)
{
    for (const IntrusivePtr<NamedMemoryStream>& stream : streams)
    {
        const UtfString& streamName = stream->GetName();
        if (streamName.size() == name.size() && std::memcmp(streamName.data(), name.data(), name.size()) == 0)
            return stream.get();
    }
    return nullptr;
}

NamedMemoryStream* StreamRegistry::GetOrCreate(StreamList& streams, const UtfString& name)
{
    NamedMemoryStream* stream = Find(streams, name);
    if (stream == nullptr)
    {
        stream = new NamedMemoryStream(name);
        if (stream == nullptr)
        {
            if (enable_logs)
                Log("StreamRegistry::GetOrCreate - out of memory", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        streams.push_back(IntrusivePtr<NamedMemoryStream>(stream));
    }
    stream->Seek(0, 0);
    return stream;
}
} // namespace Varn
