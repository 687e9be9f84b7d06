#pragma once
// Ogre vertex and index buffers that live in system memory from the engine
// allocator instead of on the GPU, so engine code can lock, read, write and
// copy CPU-side geometry (the staging buffers of dynamic renderables) through
// Ogre's buffer interface. Locks cost a pointer addition and ignore their
// options: a discard lock keeps the previous contents.
#include "varn/Allocator.h"

#include <OgreHardwareBufferManager.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Varn
{
namespace detail
{
// The data block of a system-memory buffer: the buffer's size rounded up to
// a multiple of 128 bytes, 16-byte aligned, zero-filled. A block that could
// not be allocated is null, after a report naming the buffer class and the
// rounded size in kB; every access then does nothing.
class InstancingBlock
{
public:
    InstancingBlock(std::size_t sizeInBytes, const char* owner, int32_t line,
                    AllocatorCore* core = AllocatorCore::Instance());
    ~InstancingBlock();
    InstancingBlock(const InstancingBlock&) = delete;
    InstancingBlock& operator=(const InstancingBlock&) = delete;

    // Rounded in the width of the size, so a buffer near 4 GiB never gets a
    // block that wrapped round to a few bytes.
    static std::size_t RoundedSize(std::size_t sizeInBytes)
    {
        return (sizeInBytes + 127u) & ~static_cast<std::size_t>(127u);
    }

    unsigned char* At(std::size_t offset) const { return m_data != nullptr ? m_data + offset : nullptr; }
    void Read(std::size_t offset, std::size_t length, void* destination) const
    {
        if (m_data != nullptr && destination != nullptr && length != 0)
            std::memcpy(destination, m_data + offset, length);
    }
    void Write(std::size_t offset, std::size_t length, const void* source)
    {
        if (m_data != nullptr && source != nullptr && length != 0)
            std::memcpy(m_data + offset, source, length);
    }
    std::size_t GetSize() const { return m_size; }

private:
    AllocatorCore* m_core;
    unsigned char* m_data;
    std::size_t m_size;
};
} // namespace detail

namespace detail
{
// The Ogre buffer operations over a data block, for either kind of buffer.
template <class OgreBuffer>
class InstancingBuffer : public OgreBuffer
{
public:
    using OgreBuffer::lock;

    void* lock(std::size_t offset, std::size_t, Ogre::HardwareBuffer::LockOptions) override
    {
        this->mIsLocked = true;
        return m_block.At(offset);
    }
    void unlock() override { this->mIsLocked = false; }
    void readData(std::size_t offset, std::size_t length, void* destination) override
    {
        m_block.Read(offset, length, destination);
    }
    void writeData(std::size_t offset, std::size_t length, const void* source, bool = false) override
    {
        m_block.Write(offset, length, source);
    }
    // The size of the data block behind the buffer; 0 when it could not be allocated.
    std::size_t GetBlockSize() const { return m_block.GetSize(); }

protected:
    // Ogre's vertex and index buffers take (manager, layout, count, usage,
    // system memory, shadow buffer); these live in system memory, unshadowed.
    template <class Layout>
    InstancingBuffer(const char* owner, int32_t line, Layout layout, std::size_t count,
                     Ogre::HardwareBuffer::Usage usage)
        : OgreBuffer(nullptr, layout, count, usage, true, false), m_block(this->mSizeInBytes, owner, line)
    {
    }

    void* lockImpl(std::size_t offset, std::size_t, Ogre::HardwareBuffer::LockOptions) override
    {
        return m_block.At(offset);
    }
    void unlockImpl() override {}

private:
    InstancingBlock m_block;
};
} // namespace detail

class InstancingVertexBuffer : public detail::InstancingBuffer<Ogre::HardwareVertexBuffer>
{
public:
    InstancingVertexBuffer(std::size_t vertexSize, std::size_t vertexCount, Usage usage)
        : InstancingBuffer("InstancingVertexBuffer", 35, vertexSize, vertexCount, usage)
    {
    }
};

class InstancingIndexBuffer : public detail::InstancingBuffer<Ogre::HardwareIndexBuffer>
{
public:
    InstancingIndexBuffer(IndexType type, std::size_t indexCount, Usage usage)
        : InstancingBuffer("InstancingIndexBuffer", 91, type, indexCount, usage)
    {
    }
};

// A second Ogre buffer manager, beside the render system's: it makes the
// buffers above; initial data, when given, is written over the whole buffer
// (Ogre 1.12 makes buffers empty, so the data follows the creation). One
// static instance serves the process; vertex declarations and buffer
// bindings are Ogre's. Buffers are not listed with it: Ogre's build here
// guards the manager's lists with no lock, while the game side makes staging
// buffers from several tasks at once, and each buffer frees its own block.
class InstancingBufferManager : public Ogre::HardwareBufferManagerBase
{
public:
    static InstancingBufferManager& GetInstance();

    // Destroys the declarations and bindings still registered with it.
    ~InstancingBufferManager() override;

    Ogre::HardwareVertexBufferSharedPtr createVertexBuffer(std::size_t vertexSize, std::size_t vertexCount,
                                                           Ogre::HardwareBuffer::Usage usage,
                                                           bool useShadowBuffer = false) override
    {
        return createVertexBuffer(vertexSize, vertexCount, usage, useShadowBuffer, nullptr);
    }
    Ogre::HardwareVertexBufferSharedPtr createVertexBuffer(std::size_t vertexSize, std::size_t vertexCount,
                                                           Ogre::HardwareBuffer::Usage usage,
                                                           bool useShadowBuffer, const void* initialData);
    Ogre::HardwareIndexBufferSharedPtr createIndexBuffer(Ogre::HardwareIndexBuffer::IndexType type,
                                                         std::size_t indexCount,
                                                         Ogre::HardwareBuffer::Usage usage,
                                                         bool useShadowBuffer = false) override
    {
        return createIndexBuffer(type, indexCount, usage, useShadowBuffer, nullptr);
    }
    Ogre::HardwareIndexBufferSharedPtr createIndexBuffer(Ogre::HardwareIndexBuffer::IndexType type,
                                                         std::size_t indexCount,
                                                         Ogre::HardwareBuffer::Usage usage,
                                                         bool useShadowBuffer, const void* initialData);
    // System memory cannot be rendered to, nor bound as program buffers:
    // these give empty pointers.
    Ogre::RenderToVertexBufferSharedPtr createRenderToVertexBuffer() override;
    Ogre::HardwareUniformBufferSharedPtr createUniformBuffer(std::size_t, Ogre::HardwareBuffer::Usage, bool,
                                                             const Ogre::String&) override;
    Ogre::HardwareCounterBufferSharedPtr createCounterBuffer(std::size_t, Ogre::HardwareBuffer::Usage, bool,
                                                             const Ogre::String&) override;

private:
    InstancingBufferManager() = default;
};
} // namespace Varn
