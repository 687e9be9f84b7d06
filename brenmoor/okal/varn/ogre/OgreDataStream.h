#pragma once
// An engine stream over a shared Ogre data stream: loaders that Ogre's
// resource groups hand a stream read it through the engine's stream interface.
//
// Position and size are the Ogre stream's own. The adapter shares the Ogre
// stream; the Ogre stream goes when its last holder lets go. Like the Ogre
// stream under it, one thread uses it at a time, and Ogre code runs only on
// the thread that calls.
#include "varn/base/Streams.h"

#include <OgreDataStream.h>

#include <cstdint>

namespace Varn
{
class OgreDataStream : public SeekableStream
{
public:
    explicit OgreDataStream(const Ogre::DataStreamPtr& stream);
    ~OgreDataStream() override;

    // Up to count bytes from the position; what the Ogre stream delivers. A
    // negative count reads nothing.
    int32_t Read(void* buffer, int32_t count) override;
    // What the Ogre stream takes (0 for the read-only streams of resource
    // groups). A negative count writes nothing.
    int32_t Write(const void* buffer, int32_t count) override;
    // origin 0: from the start, 1: from the position, 2: from the end; any
    // other origin, and a target before the start or beyond the end, leaves
    // the position as it was. Returns the position afterwards.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t GetSize() override;

    const Ogre::DataStreamPtr& GetOgreStream() const { return m_stream; }

private:
    Ogre::DataStreamPtr m_stream;
};

// The resource group that holds the file: group when it does, else the first
// other group that does; empty when none does (or Ogre has no resource
// groups). Asking each group keeps Ogre from searching, and warning about,
// the others. Ogre's exceptions pass through.
Ogre::String FindResourceGroup(const Ogre::String& file, const Ogre::String& group);
// The file opened from FindResourceGroup's group; null when no group holds it.
// Ogre's exceptions pass through.
Ogre::DataStreamPtr OpenResourceInGroups(const Ogre::String& file, const Ogre::String& group);
// The file opened from that group only; null when the group (or Ogre's
// resource system) does not exist or does not hold it. Ogre's exceptions
// pass through.
Ogre::DataStreamPtr OpenResourceInGroupOnly(const Ogre::String& file, const Ogre::String& group);
} // namespace Varn
