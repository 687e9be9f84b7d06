#pragma once
// The byte source a video clip reads its file from, and the one kind this
// engine uses: a file of Ogre's resource groups.
#include "varn/RefCounter.h"
#include "varn/ogre/OgreDataStream.h"

#include <cstdint>
#include <string>

class TheoraDataSource
{
public:
    virtual ~TheoraDataSource();

    // Up to count bytes from the position; 0 at the end.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // A text naming the source (for logs).
    virtual std::string Repr() = 0;
    // Moves to an absolute byte position.
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

namespace Ogre
{
// A video file opened through Ogre's resource groups. A file that cannot be
// opened leaves the source without a stream: IsOpen is false, reads bring
// nothing and the size is 0, and the failure is in the engine log.
class OgreTheoraDataStream : public TheoraDataSource
{
public:
    // Looks in the given group first, then in every other group. With
    // preload the whole file is read into memory at once.
    OgreTheoraDataStream(const std::string& fileName, const std::string& group, bool preload);
    ~OgreTheoraDataStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    std::string Repr() override;
    // A position beyond the end goes to the end (Ogre's memory streams end
    // the process on a position outside their contents).
    void Seek(uint64_t position) override;
    uint64_t GetSize() override;
    uint64_t GetPosition() override;

    bool IsOpen() const { return static_cast<bool>(m_stream); }

private:
    std::string m_name;
    // The engine's stream over the Ogre stream; null when the file could
    // not be opened.
    Varn::IntrusivePtr<Varn::OgreDataStream> m_stream;
};
} // namespace Ogre
