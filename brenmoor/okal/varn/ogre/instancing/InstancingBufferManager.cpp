#include "varn/ogre/instancing/InstancingBufferManager.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

#include <sstream>
#include <string>

namespace Varn
{
namespace detail
{
InstancingBlock::InstancingBlock(std::size_t sizeInBytes, const char* owner, int32_t line,
                                 AllocatorCore* core)
    : m_core(core), m_data(nullptr), m_size(RoundedSize(sizeInBytes))
{
    if (m_size == 0)
        return;
    static const AllocationInfo info{"KAL general alloc", VARN_SOURCE, 0};
    m_data = static_cast<unsigned char*>(m_core->Allocate(m_size, 16, &info));
    if (m_data == nullptr)
    {
        std::ostringstream message;
        message << owner << ": Failed to allocate: " << static_cast<float>(m_size) / 1024.0f
                << " [kB], out of memory?";
        const std::string text = message.str();
        ReportFailedCheck(text.c_str(), VARN_SOURCE, line);
        m_size = 0;
        return;
    }
    std::memset(m_data, 0, m_size);
}

InstancingBlock::~InstancingBlock()
{
    if (m_data != nullptr)
        m_core->Deallocate(m_data);
}
} // namespace detail

InstancingBufferManager& InstancingBufferManager::GetInstance()
{
    static InstancingBufferManager instance;
    return instance;
}

InstancingBufferManager::~InstancingBufferManager()
{
    destroyAllDeclarations();
    destroyAllBindings();
}

Ogre::RenderToVertexBufferSharedPtr InstancingBufferManager::createRenderToVertexBuffer()
{
    return Ogre::RenderToVertexBufferSharedPtr();
}

Ogre::HardwareUniformBufferSharedPtr InstancingBufferManager::createUniformBuffer(std::size_t,
                                                                                  Ogre::HardwareBuffer::Usage,
                                                                                  bool, const Ogre::String&)
{
    return Ogre::HardwareUniformBufferSharedPtr();
}

Ogre::HardwareCounterBufferSharedPtr InstancingBufferManager::createCounterBuffer(std::size_t,
                                                                                  Ogre::HardwareBuffer::Usage,
                                                                                  bool, const Ogre::String&)
{
    return Ogre::HardwareCounterBufferSharedPtr();
}

// The buffers keep no shadow copy: they are system memory already.
Ogre::HardwareVertexBufferSharedPtr
InstancingBufferManager::createVertexBuffer(std::size_t vertexSize, std::size_t vertexCount,
                                            Ogre::HardwareBuffer::Usage usage, bool, const void* initialData)
{
    Ogre::HardwareVertexBufferSharedPtr buffer(new InstancingVertexBuffer(vertexSize, vertexCount, usage));
    if (initialData != nullptr)
        buffer->writeData(0, buffer->getSizeInBytes(), initialData, true);
    return buffer;
}

Ogre::HardwareIndexBufferSharedPtr
InstancingBufferManager::createIndexBuffer(Ogre::HardwareIndexBuffer::IndexType type, std::size_t indexCount,
                                           Ogre::HardwareBuffer::Usage usage, bool, const void* initialData)
{
    Ogre::HardwareIndexBufferSharedPtr buffer(new InstancingIndexBuffer(type, indexCount, usage));
    if (initialData != nullptr)
        buffer->writeData(0, buffer->getSizeInBytes(), initialData, true);
    return buffer;
}
} // namespace Varn
