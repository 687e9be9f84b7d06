#pragma once
// Bytes kept in memory: the growable memory stream, its named form and the
// registry of named streams a save package is made of.
//
// A memory stream's array comes from the default allocator core, 16-byte
// aligned and zero-filled; it grows (never shrinks) and goes back in the
// destructor. Invariant after every Seek and Read:
// 0 <= position <= size <= capacity.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class MemoryStream : public SeekableStream
{
public:
    // The capacity of a new stream.
    static constexpr int32_t INITIAL_CAPACITY = 16;

    // An empty stream of capacity 16.
    MemoryStream();
    // A copy of the source's contents, read from the source's current position
    // (the source is not rewound). The capacity is the source's size; the size
    // is the number of bytes the read delivered (the rest of the array stays
    // zero). Position 0.
    explicit MemoryStream(SeekableStream& source);
    // The same for a memory stream source (it would otherwise meet the deleted copy).
    explicit MemoryStream(MemoryStream& source);
    // Takes the other's array, position, size and capacity; the other is left
    // with no array and position, size and capacity 0 (it grows again on a write).
    MemoryStream(MemoryStream&& other) noexcept;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    // Gives back this stream's array, then takes the other's array, position,
    // size and capacity as the move constructor does. The reference count
    // stays this object's own. Assigning a stream to itself changes nothing.
    MemoryStream& operator=(MemoryStream&& other) noexcept;
    ~MemoryStream() override;

    // Up to count bytes from the position; fewer (0 at the end) when the
    // contents end first. A negative count reads nothing.
    int32_t Read(void* buffer, int32_t count) override;
    // Writes count bytes at the position, growing the array as needed (x1.5
    // steps: 16, 24, 36, 54, 81, 121, ...), and moves the size up to the end
    // of what was written. Returns count, or 0 when the array cannot grow
    // (no memory, or the end would pass the 32-bit range; logged) or count is negative.
    int32_t Write(const void* buffer, int32_t count) override;
    // origin 0: offset from the start; 1: from the position; 2: size minus
    // offset (a positive offset counts back from the end); any other: as 0.
    // The target is clamped to [0, size]. Returns the new position.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t GetSize() override;

    // Makes the capacity at least n; the first size bytes are kept, the new
    // array is exactly n bytes, zero-filled. False (capacity unchanged, logged)
    // when n is negative or no memory is left.
    bool Reserve(int32_t n);
    // Position and size become 0; the array and the capacity stay.
    void Clear();

    // The contents in place: GetSize() valid bytes (null before the first reservation).
    uint8_t* GetData() noexcept { return m_data; }
    const uint8_t* GetData() const noexcept { return m_data; }
    int32_t GetCapacity() const noexcept { return m_capacity; }

private:
    uint8_t* m_data;
    int32_t m_position;
    int32_t m_size;
    int32_t m_capacity;
};

class NamedMemoryStream : public MemoryStream
{
public:
    // An empty memory stream (capacity 16) with a copy of the name.
    explicit NamedMemoryStream(const UtfString& name);

    const UtfString& GetName() const noexcept { return m_name; }

private:
    UtfString m_name;
};

// Named memory streams in order of creation, each held by one reference.
// Names are unique within a registry as long as streams are added only through
// GetOrCreate.
class StreamRegistry
{
public:
    using StreamList = Vector<IntrusivePtr<NamedMemoryStream>>;

    StreamRegistry();
    // Takes over a list of streams (for example the streams of a loaded package).
    explicit StreamRegistry(StreamList streams);

    // The stream with exactly this name (same length, same bytes), or null.
    // Its position is not changed.
    NamedMemoryStream* Find(const UtfString& name) const;
    // The stream with this name, created (and appended) when absent; in both
    // cases sought to 0 first. Its contents are NOT cleared. The pointer stays
    // valid while the registry holds the stream. Null only when no memory is left.
    NamedMemoryStream* GetOrCreate(const UtfString& name);

    // Same as above, on a plain list of streams (the save results hold such lists).
    static NamedMemoryStream* Find(const StreamList& streams, const UtfString& name);
    static NamedMemoryStream* GetOrCreate(StreamList& streams, const UtfString& name);

    StreamList& GetStreams() noexcept { return m_streams; }
    const StreamList& GetStreams() const noexcept { return m_streams; }

private:
    StreamList m_streams;
};
} // namespace Varn
