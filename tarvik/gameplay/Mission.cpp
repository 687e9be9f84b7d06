#include "tarvik/gameplay/Mission.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <string>

namespace Tarvik
{
namespace
{

} // namespace

Mission::Mission(World* world, EntitySystem* entitySystem) : m_world(world), m_entitySystem(entitySystem) {}

Mission::~Mission() = default;

bool Mission::LoadNewGame(const Varn::UtfString& missionName)
{
    m_name = missionName;
    m_dataVersion = TarvikApp::GetDataVersion();
    const Varn::UtfString path =
        GetGameDataPath(FindMapDirectory(missionName, m_dataVersion), missionName) + ".entities";
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(path);
    if (stream == nullptr)
    {
        Varn::Log(
            (std::string("Error: Invalid map name: `") + missionName.c_str() + "` or missing .entities file!")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    return LoadEntities(*stream, path);
}

bool Mission::LoadSavedGame(const Varn::UtfString& campaignName,
                            const Varn::StreamRegistry::StreamList& entries)
{
    m_name = campaignName;
    Varn::MemoryStream version;
    m_dataVersion = "0";
    if (ReadSaveEntry(entries, "version", version) && version.GetSize() > 0)
        m_dataVersion = Varn::UtfString(std::string(reinterpret_cast<const char*>(version.GetData()),
                                                    static_cast<size_t>(version.GetSize()))
                                            .c_str());
    Varn::MemoryStream entities;
    if (!ReadSaveEntry(entries, campaignName + ".entities", entities))
    {
        Varn::Log((std::string("Error: the save of `") + campaignName.c_str() + "` holds no .entities entry")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    return LoadEntities(entities, campaignName + ".entities");
}

void Mission::Update(float /*dt*/) {}

bool Mission::LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    if (m_world == nullptr)
        return false;
    return ReadLevelEntities(*m_world, stream, source);
}

} // namespace Tarvik
