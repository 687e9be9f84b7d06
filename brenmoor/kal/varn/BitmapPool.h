#pragma once
// Fixed blocks in one caller-given buffer with an occupancy bitmap at its
// start (bit set = block in use). Not thread-safe: its owner serialises access.
#include <cstddef>
#include <cstdint>

namespace Varn
{
class BitmapPool
{
public:
    // Bytes of the bitmap of a pool of blockCount blocks.
    static constexpr size_t GetBitmapBytes(size_t blockCount) { return (blockCount / 64 + 1) * 8; }

    // Zeroes bitmap and blocks: bitmapBytes + blockSize x blockCount bytes of
    // buffer. Blocks start right after the bitmap.
    void Init(void* buffer, size_t blockSize, size_t blockCount, size_t bitmapBytes);

    // The lowest free block, or null when all are in use.
    void* Allocate();
    // Marks the block free again; the pointer must be a block of this pool.
    void Free(void* pointer);
    bool Owns(const void* pointer) const;

    void* GetBuffer() const { return m_buffer; }
    size_t GetBlockCount() const { return m_blockCount; }
    size_t GetBlockSize() const { return m_blockSize; }

private:
    uint64_t* m_bitmap = nullptr;
    char* m_firstBlock = nullptr;
    char* m_buffer = nullptr;
    size_t m_blockCount = 0;
    size_t m_blockSize = 0;
};
} // namespace Varn
