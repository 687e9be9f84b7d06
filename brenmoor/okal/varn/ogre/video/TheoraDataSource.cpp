#include "varn/ogre/video/TheoraDataSource.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreDataStream.h>

#include <exception>
#include <memory>

TheoraDataSource::~TheoraDataSource() = default;

namespace Ogre
{
namespace
{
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
        DataStreamPtr opened = Varn::OpenResourceInGroups(fileName, group);
        if (opened && preload)
            opened = std::make_shared<MemoryDataStream>(fileName, opened, /*freeOnClose*/ true, /*readOnly*/ true);
        if (opened)
            m_stream = Varn::IntrusivePtr<Varn::OgreDataStream>(new Varn::OgreDataStream(opened));
    }
    catch (const std::exception& error)
    {
        m_stream = nullptr;
        LogOgreFailure(error, __LINE__);
    }
}

OgreTheoraDataStream::~OgreTheoraDataStream() = default;

int32_t OgreTheoraDataStream::Read(void* buffer, int32_t count)
{
    return m_stream ? m_stream->Read(buffer, count) : 0;
}

std::string OgreTheoraDataStream::Repr()
{
    return m_name;
}

void OgreTheoraDataStream::Seek(uint64_t position)
{
    if (!m_stream)
        return;
    const uint64_t size = GetSize();
    m_stream->Seek(static_cast<int32_t>(position > size ? size : position), 0);
}

uint64_t OgreTheoraDataStream::GetSize()
{
    return m_stream ? static_cast<uint64_t>(m_stream->GetSize()) : 0;
}

uint64_t OgreTheoraDataStream::GetPosition()
{
    return m_stream ? static_cast<uint64_t>(m_stream->Tell()) : 0;
}
} // namespace Ogre
