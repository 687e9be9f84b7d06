#include "tarvik/gameplay/mission/Mission.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/gameplay/MapFiles.h"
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
#include "varn/serialization/TextSerializer.h"

#include <string>

namespace Tarvik
{
Mission::Mission(World* world, EntitySystem* entitySystem)
    : m_world(world), m_entitySystem(entitySystem), m_missionFlow(new MissionFlow())
{
}

Mission::~Mission() = default;

bool Mission::LoadNewGame(const Varn::UtfString& missionName)
{
    m_name = missionName;
    m_dataVersion = TarvikApp::GetDataVersion();
    const Varn::UtfString gameDataPath = GetGameDataPath(FindMapDirectory(missionName, m_dataVersion), missionName);
    const Varn::UtfString path = gameDataPath + ".entities";
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(path);
    if (stream == nullptr)
    {
        Varn::Log(
            (std::string("Error: Invalid map name: `") + missionName.c_str() + "` or missing .entities file!")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    bool hasFlow = false;
    if (!LoadEntities(*stream, path) || !LoadMissionFlow(gameDataPath + ".logic", hasFlow))
        return false;
    if (hasFlow)
        StartMissionFlow();
    return true;
}

bool Mission::LoadMissionFlow(const Varn::UtfString& path, bool& present)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path);
    present = stream != nullptr;
    if (stream == nullptr)
        return true;
    Varn::IntrusivePtr<MissionFlow> flow(new MissionFlow());
    bool read = false;
    {
        Varn::TextSerializer serializer(*stream, Varn::Serializer::MODE_READ, false);
        read = serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), flow.get());
    }
    if (!read)
    {
        Varn::Log((std::string("Error: the mission flow file `") + path.c_str() + "` could not be read").c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    m_missionFlow = flow;
    return true;
}

void Mission::StartMissionFlow()
{
    if (GetRouter() != nullptr && m_missionFlow->GetRouter() == nullptr)
        RegisterNode(m_missionFlow.get());
    m_missionFlow->Start(m_world);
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

void Mission::Update(float dt)
{
    m_missionFlow->Update(dt);
}

void Mission::StartMissionDifficulty(const Varn::UtfString& campaignName)
{
    if (m_world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        if (player)
            player->CreateStatistics(m_name);
    }
    DifficultyDb* difficulties = DifficultyDb::GetInstance();
    if (difficulties == nullptr)
        return;
    // The leading player's choice for the campaign, else the one chosen
    // last; selecting it again also undoes a survival mission's advance.
    Varn::UtfString chosen = difficulties->GetDifficultyName();
    if (const Player* lead = m_world->FindLeadPlayer())
    {
        const SingleCampaignProgress* progress = lead->GetInfo().GetCampaignProgress(campaignName);
        if (progress != nullptr && !progress->difficulty.empty())
            chosen = progress->difficulty;
    }
    difficulties->SetDifficulty(chosen);
    difficulties->ApplyToWorld(m_world);
    if (!Varn::enable_logs)
        return;
    const DifficultyDef* current = difficulties->GetCurrent();
    const std::string text = current != nullptr
                                 ? std::string("Difficulty \"") + current->name.c_str() +
                                       "\" applied to the world of mission \"" + m_name.c_str() + "\""
                                 : std::string("No difficulty \"") + chosen.c_str() +
                                       "\" is loaded; the world of mission \"" + m_name.c_str() +
                                       "\" keeps its values";
    Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

bool Mission::LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    if (m_world == nullptr)
        return false;
    return ReadLevelEntities(*m_world, stream, source);
}

} // namespace Tarvik
