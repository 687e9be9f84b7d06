#include "varn/ogre/OgreDataStream.h"

#include "varn/base/Errors.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <exception>

namespace Varn
{
namespace
{
// Ogre reports failures by exceptions; they end here, at the engine's
// boundary, as a log line and the caller's failure value.
void LogOgreFailure(const std::exception& error, int32_t line)
{
    if (enable_logs)
        Log(error.what(), VARN_SOURCE, line);
}
} // namespace

OgreDataStream::OgreDataStream(const Ogre::DataStreamPtr& stream) : m_stream(stream) {}

OgreDataStream::~OgreDataStream() = default;

int32_t OgreDataStream::Read(void* buffer, int32_t count)
{
    // A negative count would reach Ogre as an enormous size_t and overrun the buffer.
    if (!m_stream || count <= 0)
        return 0;
    try
    {
        return static_cast<int32_t>(m_stream->read(buffer, static_cast<size_t>(count)));
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
        return 0;
    }
}

int32_t OgreDataStream::Write(const void* buffer, int32_t count)
{
    if (!m_stream || count <= 0)
        return 0;
    try
    {
        return static_cast<int32_t>(m_stream->write(buffer, static_cast<size_t>(count)));
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
        return 0;
    }
}

int32_t OgreDataStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_stream)
        return 0;
    int64_t target = 0;
    switch (origin)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<int64_t>(Tell()) + offset;
        break;
    case 2:
        target = static_cast<int64_t>(GetSize()) + offset;
        break;
    default:
        return Tell();
    }
    // Ogre's memory streams abort the process on a position outside their
    // contents; such a seek is refused here and the position stays.
    if (target < 0 || target > static_cast<int64_t>(GetSize()))
        return Tell();
    try
    {
        m_stream->seek(static_cast<size_t>(target));
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
    }
    return Tell();
}

int32_t OgreDataStream::Tell()
{
    if (!m_stream)
        return 0;
    try
    {
        return static_cast<int32_t>(m_stream->tell());
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
        return 0;
    }
}

int32_t OgreDataStream::GetSize()
{
    if (!m_stream)
        return 0;
    return static_cast<int32_t>(m_stream->size());
}

Ogre::String FindResourceGroup(const Ogre::String& file, const Ogre::String& group)
{
    const Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr || file.empty())
        return Ogre::String();
    if (groups->resourceGroupExists(group) && groups->resourceExists(group, file))
        return group;
    for (const Ogre::String& other : groups->getResourceGroups())
    {
        if (other != group && groups->resourceExists(other, file))
            return other;
    }
    return Ogre::String();
}

Ogre::DataStreamPtr OpenResourceInGroups(const Ogre::String& file, const Ogre::String& group)
{
    const Ogre::String holder = FindResourceGroup(file, group);
    if (holder.empty())
        return Ogre::DataStreamPtr();
    return Ogre::ResourceGroupManager::getSingleton().openResource(file, holder, nullptr, false);
}

Ogre::DataStreamPtr OpenResourceInGroupOnly(const Ogre::String& file, const Ogre::String& group)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr || file.empty() || !groups->resourceGroupExists(group) ||
        !groups->resourceExists(group, file))
        return Ogre::DataStreamPtr();
    return groups->openResource(file, group, nullptr, false);
}
} // namespace Varn
