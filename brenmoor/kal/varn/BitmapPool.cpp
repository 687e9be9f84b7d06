#include "varn/BitmapPool.h"

#include <cstring>

namespace Varn
{
void BitmapPool::Init(void* buffer, size_t blockSize, size_t blockCount, size_t bitmapBytes)
{
    m_blockSize = blockSize;
    m_buffer = static_cast<char*>(buffer);
    m_blockCount = blockCount;
    std::memset(m_buffer, 0, bitmapBytes + blockSize * blockCount);
    m_bitmap = reinterpret_cast<uint64_t*>(m_buffer);
    m_firstBlock = m_buffer + bitmapBytes;
}

void* BitmapPool::Allocate()
{
    const size_t lastWord = m_blockCount / 64;
    size_t word = 0;
    while (m_bitmap[word] == ~UINT64_C(0))
    {
        ++word;
        if (word > lastWord)
            return nullptr;
    }
    const unsigned bit = static_cast<unsigned>(__builtin_ctzll(~m_bitmap[word]));
    m_bitmap[word] |= UINT64_C(1) << bit;
    const size_t index = word * 64 + bit;
    // The bitmap's last word has bits past the last block; once taken they
    // stay taken, which keeps later scans short.
    if (index >= m_blockCount)
        return nullptr;
    return m_firstBlock + index * m_blockSize;
}

void BitmapPool::Free(void* pointer)
{
    const size_t index = static_cast<size_t>(static_cast<char*>(pointer) - m_firstBlock) / m_blockSize;
    m_bitmap[index / 64] &= ~(UINT64_C(1) << (index % 64));
}

bool BitmapPool::Owns(const void* pointer) const
{
    const char* p = static_cast<const char*>(pointer);
    return m_firstBlock <= p && p < m_firstBlock + m_blockCount * m_blockSize;
}
} // namespace Varn
