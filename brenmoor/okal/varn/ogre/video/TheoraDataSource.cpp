#include "varn/ogre/video/TheoraDataSource.h"

#include "varn/base/Errors.h"

#include <OgreResourceGroupManager.h>

#include <exception>
#include <memory>

TheoraDataSource::~TheoraDataSource() = default;

namespace Ogre
{
namespace
{
// The stream of the file in the group, or null when the group does not have
// it. Asking first keeps Ogre from searching (and warning about) other groups.
DataStreamPtr OpenInGroup(const ResourceGroupManager& groups, const String& file, const String& group)
{
    if (!groups.resourceExists(group, file))
        return DataStreamPtr();
    return groups.openResource(file, group, nullptr, false);
}

DataStreamPtr OpenVideo(const String& file, const String& group)
{
    const ResourceGroupManager* groups = ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr || file.empty())
        return DataStreamPtr();
    if (groups->resourceGroupExists(group))
    {
        DataStreamPtr stream = OpenInGroup(*groups, file, group);
        if (stream)
            return stream;
    }
    for (const String& other : groups->getResourceGroups())
    {
        if (other == group)
            continue;
        DataStreamPtr stream = OpenInGroup(*groups, file, other);
        if (stream)
            return stream;
    }
    return DataStreamPtr();
}

void LogOgreFailure(const std::exception& error, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(error.what(), VARN_SOURCE, line);
}
} // namespace

OgreTheoraDataStream::OgreTheoraDataStream(const std::string& fileName, const std::string& group, bool preload)
    : m_name(fileName)
{
    // Ogre reports failures by exceptions; they end here, and the source is
    // left without a stream for the clip to report.
    try
    {
        DataStreamPtr opened = OpenVideo(fileName, group);
        if (opened && preload)
            m_stream = std::make_shared<MemoryDataStream>(fileName, opened, /*freeOnClose*/ true,
                                                          /*readOnly*/ true);
        else
            m_stream = opened;
    }
    catch (const std::exception& error)
    {
        m_stream.reset();
        LogOgreFailure(error, __LINE__);
    }
}

OgreTheoraDataStream::~OgreTheoraDataStream() = default;

int32_t OgreTheoraDataStream::Read(void* buffer, int32_t count)
{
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

std::string OgreTheoraDataStream::Repr()
{
    return m_name;
}

void OgreTheoraDataStream::Seek(uint64_t position)
{
    if (!m_stream)
        return;
    try
    {
        const size_t size = m_stream->size();
        m_stream->seek(position > size ? size : static_cast<size_t>(position));
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
    }
}

uint64_t OgreTheoraDataStream::GetSize()
{
    return m_stream ? static_cast<uint64_t>(m_stream->size()) : 0;
}

uint64_t OgreTheoraDataStream::GetPosition()
{
    if (!m_stream)
        return 0;
    try
    {
        return static_cast<uint64_t>(m_stream->tell());
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(error, __LINE__);
        return 0;
    }
}
} // namespace Ogre
