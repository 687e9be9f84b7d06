#include "varn/ogre/sound/FileSystemOgre.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"

#include <exception>

namespace Varn
{
FileSystemOgre::FileSystemOgre(const UtfString& group) : m_group(group) {}

FileSystemOgre::~FileSystemOgre() = default;

IntrusivePtr<SeekableStream> FileSystemOgre::Open(const UtfString& name)
{
    Ogre::DataStreamPtr stream;
    // Ogre reports failures by exceptions; they end here as a log line and a
    // file that cannot be opened.
    try
    {
        stream = OpenResourceInGroups(Ogre::String(name.c_str(), name.size()),
                                      Ogre::String(m_group.c_str(), m_group.size()));
    }
    catch (const std::exception& error)
    {
        stream.reset();
        if (enable_logs)
            Log(error.what(), VARN_SOURCE, __LINE__);
    }
    if (!stream)
    {
        if (enable_logs)
            Log((UtfString("Can not open file: ") + name).c_str(), VARN_SOURCE, __LINE__);
        return IntrusivePtr<SeekableStream>();
    }
    return IntrusivePtr<SeekableStream>(new OgreDataStream(stream));
}
} // namespace Varn
