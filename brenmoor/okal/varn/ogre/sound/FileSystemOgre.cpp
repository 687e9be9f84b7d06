#include "varn/ogre/sound/FileSystemOgre.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreResourceGroupManager.h>

#include <exception>

namespace Varn
{
namespace
{
// The stream of the file in the group, or null when the group does not have
// it. Asking first keeps Ogre from searching (and warning about) other groups.
Ogre::DataStreamPtr OpenInGroup(const Ogre::ResourceGroupManager& groups, const Ogre::String& file,
                                const Ogre::String& group)
{
    if (!groups.resourceExists(group, file))
        return Ogre::DataStreamPtr();
    return groups.openResource(file, group, nullptr, false);
}
} // namespace

FileSystemOgre::FileSystemOgre(const UtfString& group) : m_group(group) {}

FileSystemOgre::~FileSystemOgre() = default;

IntrusivePtr<SeekableStream> FileSystemOgre::Open(const UtfString& name)
{
    Ogre::DataStreamPtr stream;
    const Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups != nullptr && !name.empty())
    {
        // Ogre reports failures by exceptions; they end here as a log line
        // and a file that cannot be opened.
        try
        {
            const Ogre::String file(name.c_str(), name.size());
            const Ogre::String group(m_group.c_str(), m_group.size());
            if (groups->resourceGroupExists(group))
                stream = OpenInGroup(*groups, file, group);
            if (!stream)
            {
                for (const Ogre::String& other : groups->getResourceGroups())
                {
                    if (other == group)
                        continue;
                    stream = OpenInGroup(*groups, file, other);
                    if (stream)
                        break;
                }
            }
        }
        catch (const std::exception& error)
        {
            stream.reset();
            if (enable_logs)
                Log(error.what(), VARN_SOURCE, __LINE__);
        }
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
