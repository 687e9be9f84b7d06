#pragma once
// The building definitions ("*.building") and their script loader. Each file
// holds one chunk topology; the database files it under the file's name
// with native separators ("/" becomes "\"), so a name asked for with either
// separator finds it. The database is made when the resources start and
// destroyed when they shut down; the loader fills it while the resource
// groups are parsed, and it is read-only in play.
#include "tarvik/gameplay/behaviour/ChunkTopology.h"
#include "varn/Containers.h"
#include "varn/GlobalInstance.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class BuildingDb : public Varn::GlobalInstance<BuildingDb>
{
public:
    using TopologyMap = Varn::Map<Varn::UtfString, Varn::IntrusivePtr<ChunkTopologyDesc>>;

    // "/" becomes "\".
    static Varn::UtfString NormaliseName(const Varn::UtfString& name);

    // Files the topology under the normalised name, replacing an entry of that name.
    void Add(const Varn::UtfString& fileName, const Varn::IntrusivePtr<ChunkTopologyDesc>& topology);
    // The topology of the file; null (logged while logging is on) when absent.
    ChunkTopologyDesc* GetChunkTopology(const Varn::UtfString& fileName) const;
    ChunkTopologyDesc* Get(const Varn::UtfString& fileName) const { return GetChunkTopology(fileName); }
    const TopologyMap& GetTopologies() const noexcept { return m_topologies; }

    // Reads one building file: the block "ChunkTopologyDesc" in the text
    // serialisation, validated and filed under fileName. A file that does
    // not read (no such block, a malformed block or value) is logged and
    // files nothing; false then.
    bool ReadBuildingFile(Varn::SeekableStream& stream, const Varn::UtfString& fileName);

private:
    TopologyMap m_topologies;
};

class BuildingLoader : public Varn::ScriptLoader
{
public:
    explicit BuildingLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.building") {}
    // One "*.building" file into the database (nothing without a database).
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Tarvik
