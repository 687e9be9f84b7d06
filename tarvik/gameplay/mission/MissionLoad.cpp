// Loading a mission into a fresh world: a new game of a map or a saved
// mission, and the level's navigation graph from its cache file, by
// generation, or from the save.
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/MapPathRedirect.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/user/UserServices.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarvik
{
namespace
{
void LogLoadLine(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

void LogLoadError(const std::string& text)
{
    Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

Varn::UtfString ReadConfigText(const char* key, const char* fallback)
{
    Varn::UtfString value(fallback);
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString(key, value, fallback);
    return value;
}

std::string EntryText(Varn::MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

// Creates every folder of the path up to its last "/".
bool MakeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, Varn::MemoryStream& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[32768];
    bool whole = true;
    for (;;)
    {
        const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
        if (got > 0 && out.Write(buffer, static_cast<int32_t>(got)) != static_cast<int32_t>(got))
            whole = false;
        if (got < sizeof(buffer))
            break;
    }
    whole = whole && std::ferror(file) == 0;
    std::fclose(file);
    out.Seek(0, 0);
    return whole;
}

// Written whole or not at all: a temporary file beside it, flushed, renamed over it.
bool WriteFileAtomically(const std::string& path, Varn::MemoryStream& data)
{
    if (!MakeParentFolders(path))
        return false;
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* bytes = reinterpret_cast<const char*>(data.GetData());
    size_t left = static_cast<size_t>(data.GetSize());
    bool whole = true;
    while (left > 0)
    {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            whole = false;
            break;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    whole = whole && fsync(fd) == 0;
    whole = close(fd) == 0 && whole;
    if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

std::string Mission::GetGraphCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/zentaph/";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.cache/zentaph/";
}

void Mission::LookUpCostTypes(uint32_t (&groups)[5])
{
    // The grid probes the physics scene by the collision groups of these
    // names, which the game data registers when it is mounted; a name it
    // does not know is group 0 and is not registered here.
    const char* const names[Varn::Grid::COLLISION_GROUP_COUNT] = {"world_blocker", "world", "road", "water",
                                                                  "chunk_builder"};
    for (int32_t i = 0; i < Varn::Grid::COLLISION_GROUP_COUNT; ++i)
        groups[i] = Varn::Physics::GetGroupId(names[i]);
}

bool Mission::LoadFlow(Varn::SeekableStream* stream, const Varn::UtfString& source)
{
    Varn::IntrusivePtr<MissionFlow> flow(new MissionFlow());
    if (stream != nullptr)
    {
        bool read = false;
        {
            Varn::TextSerializer serializer(*stream, Varn::Serializer::MODE_READ, false);
            read = serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), flow.get());
        }
        if (!read)
        {
            LogLoadError(std::string("Error: the mission flow file `") + source.c_str() +
                         "` could not be read");
            return false;
        }
    }
    m_flow = flow;
    // A level without a flow file keeps its empty flow unregistered: it has
    // nothing to run.
    if (stream == nullptr)
        return true;
    if (GetRouter() != nullptr)
        RegisterNode(m_flow.get());
    m_flow->Start(m_world);
    return true;
}

void Mission::LoadLevelLibraries()
{
    // Both files are optional: a level without them has no splines or graphs.
    if (ResourceExists(m_gameDataPath + ".spline"))
        SplineLibrary::Instance().Load(m_gameDataPath + ".spline");
    if (ResourceExists(m_gameDataPath + ".navigation"))
        NavigationGraphLibrary::Instance().Load(m_gameDataPath + ".navigation");
}

void Mission::CreateMissionLogic()
{
    m_logic = new MissionLogic();
    if (GetRouter() != nullptr)
        RegisterNode(m_logic.get());
    // ".data" is presence-only: a level that ships one keeps its logic empty.
    if (!ResourceExists(m_gameDataPath + ".data"))
        m_logic->Init();
}

bool Mission::LoadNew(const Varn::UtfString& mapName)
{
    if (m_world != nullptr)
        m_world->SetSkipEffectsInCoop(ReadConfigText("skip_effects_in_coop", "0") == "1");
    m_mapName = mapName;
    m_contentVersion = TarvikApp::GetDataVersion();
    const Varn::UtfString mapsFolder = FindMapDirectory(mapName, Varn::UtfString());
    m_gameDataPath = GetGameDataPath(mapsFolder, mapName);
    if (m_world == nullptr)
        return false;
    // The level's files name their meshes and scripts under "maps/".
    const MapPathRedirect redirect(mapsFolder);
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player)
            player->CreateStatistics(mapName);

    const Varn::UtfString entitiesPath = m_gameDataPath + ".entities";
    Varn::IntrusivePtr<Varn::OgreDataStream> entities = OpenResourceIfPresent(entitiesPath);
    if (entities == nullptr)
    {
        // The game goes back to the menu: a level without entities is no level.
        LogLoadError(std::string("Error: Invalid map name: `") + entitiesPath.c_str() +
                     "` or missing .entities file!");
        return false;
    }
    if (!LoadEntities(*entities, entitiesPath))
        return false;
    LoadLevelLibraries();

    const Varn::UtfString logicPath = m_gameDataPath + ".logic";
    Varn::IntrusivePtr<Varn::OgreDataStream> logic = OpenResourceIfPresent(logicPath);
    if (!LoadFlow(logic.get(), logicPath))
        return false;
    CreateMissionLogic();

    ProvideNavigationGraph();
    CreatePlayerControllers();
    StartConfiguredViews();
    m_loadedFromSave = false;
    ApplyCampaignRewards();
    SetPlayersPresence();
    CreateAchievements();
    return true;
}

void Mission::CreatePlayerControllers()
{
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
            controller->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
}

uint32_t Mission::BindSavedControllers()
{
    PlayerControllerData::RegisterType();
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> entities;
    state->GetAllEntities(entities);
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    const bool twoPlayers = players.size() == 2;
    Varn::Vector<Varn::Entity> untaken;
    uint32_t saved = 0;
    for (const Varn::Entity entity : entities)
    {
        const Varn::PlayerControllerComp* comp = state->Get<Varn::PlayerControllerComp>(entity);
        if (comp == nullptr)
            continue;
        ++saved;
        const PlayerControllerData* data = dynamic_cast<const PlayerControllerData*>(comp->m_userData.get());
        const bool savedLeading = data != nullptr && data->leading_player;
        bool taken = false;
        for (const Varn::IntrusivePtr<Player>& player : players)
        {
            PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            // A player keeps the first entity it takes: a second one would be
            // left bound to nobody and never destroyed.
            if (controller == nullptr || controller->GetEntity().IsValid())
                continue;
            const bool leading = player->GetInfo().is_leading_player;
            if ((leading && savedLeading) || (twoPlayers && !leading && !savedLeading))
            {
                controller->BindEntity(entity);
                taken = true;
                break;
            }
        }
        if (!taken)
            untaken.push_back(entity);
    }
    for (const Varn::Entity entity : untaken)
    {
        const Varn::PlayerControllerComp* comp = state->Get<Varn::PlayerControllerComp>(entity);
        const Varn::Entity controlled = comp != nullptr ? comp->m_controlledEnt : Varn::Entity(Varn::Entity::INVALID_ID);
        if (controlled.IsValid() && state->HasEntity(controlled))
            m_world->DestroyEntity(controlled);
        m_world->DestroyEntity(entity);
    }
    return saved;
}

void Mission::CompleteSecondPlayer()
{
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    PlayerControllerCompound* bound = nullptr;
    for (const Varn::IntrusivePtr<Player>& player : players)
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller != nullptr && controller->GetEntity().IsValid())
            bound = controller;
    }
    if (bound == nullptr)
        return;
    Varn::Math::Vector3<float> position(0.0f, 0.0f, 0.0f);
    Varn::Math::Quaternion<float> orientation(1.0f, 0.0f, 0.0f, 0.0f);
    const bool hasShip = bound->GetSpaceshipTransform(position, orientation);
    for (const Varn::IntrusivePtr<Player>& player : players)
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr || controller == bound)
            continue;
        controller->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        if (hasShip)
            controller->SpawnSpaceship(position + orientation * Varn::Math::Vector3<float>(10.0f, 10.0f, 0.0f),
                                        orientation);
        controller->SetMoney(bound->GetMoney());
    }
}

void Mission::SetPlayersPresence()
{
    Varn::Presence* presence = Varn::UserServices::GetPresence();
    if (presence == nullptr)
        return;
    const char* text = m_world->GetPlayerCount() > 1 ? "GAME_MP" : "GAME_SP";
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player)
            presence->SetPresence(player->GetInfo().GetUser(), text);
}

void Mission::ProvideNavigationGraph()
{
    Varn::Grid* grid = m_world->GetGrid();
    if (grid == nullptr)
        return;
    const std::string cachePath = GetGraphCacheFolder() + (m_gameDataPath + ".graph").c_str();
    const bool writeDisabled = ReadConfigText("disable_graph_save", "0") == "1";
    if (writeDisabled)
        LogLoadLine("Graph saving is disabled");
    const uint64_t levelHash = m_world->GetSceneParams().m_levelHash;
    uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT];
    LookUpCostTypes(groups);
    Varn::Physics* physics = m_world->GetPhysics();

    // The cache written by an earlier run, else one the game data ships.
    Varn::MemoryStream cached;
    bool opened = ReadFileBytes(cachePath, cached);
    if (!opened)
    {
        cached = Varn::MemoryStream();
        if (Varn::IntrusivePtr<Varn::OgreDataStream> shipped =
                OpenResourceIfPresent(m_gameDataPath + ".graph"))
        {
            std::string bytes(static_cast<size_t>(shipped->GetSize()), '\0');
            const int32_t got =
                bytes.empty() ? 0 : shipped->Read(&bytes[0], static_cast<int32_t>(bytes.size()));
            if (got > 0)
                cached.Write(bytes.data(), got);
            cached.Seek(0, 0);
            opened = true;
        }
    }
    grid->DestroyGraph();
    if (opened)
    {
        grid->LoadGraph(cached, physics, groups, m_world->GetEntityManager());
        const uint64_t storedHash = grid->GetGraph() != nullptr ? grid->GetGraph()->GetLevelHash() : 0;
        if (storedHash == levelHash && levelHash != 0)
        {
            LogLoadLine("Graph hash matches level hash : " + std::to_string(levelHash) + "=" +
                        std::to_string(storedHash) + " .Graph won't be created.");
            return;
        }
        LogLoadLine("Graph " + cachePath + "hash mismatch. LevelHash : " + std::to_string(levelHash) +
                    "Graph hash : " + std::to_string(storedHash) + "Proceed to graph creation.");
        grid->DestroyGraph();
    }
    else
        LogLoadLine("Graph " + cachePath + " does not exist. Proceed to graph creation.");

    const bool jumpLinks = m_flow->HasJumpingUnits() || m_mapName == "test_autobalancing_ground";
    grid->GenerateGraph(GRAPH_CELL_SIZE, physics, groups, m_world->GetEntityManager(), jumpLinks);
    if (grid->GetGraph() == nullptr)
        return;
    grid->GetGraph()->SetLevelHash(levelHash);
    UpdateCameraLimitNodes();
    if (writeDisabled)
        return;
    Varn::MemoryStream written;
    // The cache is a convenience: a graph that cannot be kept is made again next time.
    if (!grid->SaveGraph(written) || !WriteFileAtomically(cachePath, written))
        LogLoadLine("Graph " + cachePath + " could not be written.");
}

void Mission::UpdateCameraLimitNodes()
{
    Varn::SparseGraph* graph =
        m_world != nullptr && m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    if (graph == nullptr)
        return;
    using Vec3 = Varn::Math::Vector3<float>;
    const SceneParams& params = m_world->GetSceneParams();
    const Vec3 c = params.m_currentCameraLimits.center;
    const Vec3 h = params.m_currentCameraLimits.halfExtent;
    const float m = 4.0f * params.m_gridMargin;
    const Vec3 forward = params.GetCameraInitialOrientation() * Vec3(0.0f, 0.0f, 1.0f);
    Vec3 d(forward.x, forward.y, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 1.1920929e-07f)
        d = Vec3(d.x / length, d.y / length, 0.0f);
    Vec3 low(c.x - h.x, c.y - h.y, c.z - h.z);
    Vec3 high(c.x + h.x, c.y + h.y, c.z + h.z);
    const auto shift = [](Vec3& v, const Vec3& by, float factor)
    { v = Vec3(v.x - by.x * factor, v.y - by.y * factor, v.z - by.z * factor); };
    if (d.x >= 0.0f && d.y >= 0.0f)
    {
        shift(low, d, 2.0f * m);
        shift(high, d, m);
    }
    else
    {
        shift(low, d, m);
        shift(high, d, 2.0f * m);
    }
    const Vec3 p(d.y, d.x, 0.0f);
    shift(low, p, m);
    shift(high, p, -m);
    const float centreX = (low.x + high.x) * 0.5f;
    const float centreY = (low.y + high.y) * 0.5f;
    const float halfX = (high.x - low.x) * 0.5f;
    const float halfY = (high.y - low.y) * 0.5f;
    for (int32_t i = 0; i < graph->GetNodeCount(); ++i)
    {
        Varn::GraphNode& node = graph->GetNode(i);
        node.m_flags = static_cast<uint16_t>(node.m_flags & ~0x800u);
        if (std::fabs(centreX - node.m_position.x) > halfX || std::fabs(centreY - node.m_position.y) > halfY)
            node.m_flags = static_cast<uint16_t>(node.m_flags | 0x800u);
    }
}

bool Mission::LoadFromSave(const Varn::UtfString& prefix, Varn::StreamRegistry::StreamList& package)
{
    m_loadedFromSave = true;
    Varn::MemoryStream entry;
    m_contentVersion = "0";
    if (ReadSaveEntry(package, "version", entry) && entry.GetSize() > 0)
        m_contentVersion = Varn::UtfString(EntryText(entry).c_str());
    Varn::UtfString mapName;
    if (ReadSaveEntry(package, "map_name.map", entry))
        mapName = Varn::UtfString(EntryText(entry).c_str());
    if (mapName.empty())
    {
        LogLoadError(std::string("Error: the save ") + prefix.c_str() + " names no map");
        return false;
    }
    m_mapName = mapName;
    m_gameDataPath = GetGameDataPath(FindMapDirectory(mapName, m_contentVersion), mapName);
    if (m_world == nullptr)
        return false;

    RegisterStatisticsTypes();
    Varn::TypeDesc* statisticsType = Varn::TypeRegistry::Get().GetOrRegister<Statistics>();
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        if (!player)
            continue;
        player->CreateStatistics(mapName);
        const bool leading = player->GetInfo().is_leading_player;
        if (!leading && m_world->GetPlayerCount() < 2)
            continue;
        if (ReadSaveEntry(package, prefix + (leading ? ".stats" : "_second.stats"), entry))
        {
            Varn::TextSerializer serializer(entry, Varn::Serializer::MODE_READ, false);
            if (!serializer.Serialize(statisticsType, player->GetStatistics()))
                LogLoadError(std::string("Error: the statistics of the save ") + prefix.c_str() +
                             " could not be read");
        }
    }

    if (ReadSaveEntry(package, prefix + ".physics", entry) && entry.GetSize() > 0 && m_world->GetPhysics())
        if (!m_world->GetPhysics()->Deserialize(entry, true))
        {
            LogLoadError(std::string("Error: the physics state of the save ") + prefix.c_str() +
                         " could not be read");
            return false;
        }

    if (!ReadSaveEntry(package, prefix + ".entities", entry))
    {
        LogLoadError(std::string("Error: the save ") + prefix.c_str() + " holds no .entities entry");
        return false;
    }
    if (!ReadLevelEntities(*m_world, entry, prefix + ".entities", true, m_entitySystem))
        return false;
    if (m_world->GetPlayerCount() < 1 || m_world->GetPlayerCount() > 2)
        LogLoadError("Error: players.size( ) >= 1 && players.size( ) <= 2");
    const uint32_t savedControllers = BindSavedControllers();
    LoadLevelLibraries();

    const bool hasLogic = ReadSaveEntry(package, prefix + ".logic", entry);
    if (!LoadFlow(hasLogic ? &entry : nullptr, prefix + ".logic"))
        return false;
    CreateMissionLogic();
    Send(Varn::HashString("BuildingsInfoKeeper"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RestoreLaserFencesMsg()));

    if (Varn::Grid* grid = m_world->GetGrid())
    {
        grid->DestroyGraph();
        uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT];
        LookUpCostTypes(groups);
        if (ReadSaveEntry(package, prefix + ".grid", entry) && entry.GetSize() > 0)
        {
            if (!grid->LoadGraph(entry, m_world->GetPhysics(), groups, m_world->GetEntityManager()))
                LogLoadError(std::string("Error: the navigation graph of the save ") + prefix.c_str() +
                             " could not be read");
            UpdateCameraLimitNodes();
        }
    }
    if (m_world->GetPlayerCount() < 1 || m_world->GetPlayerCount() > 2)
        LogLoadError("Error: players.size( ) >= 1 && players.size( ) <= 2");
    if (savedControllers == 1 && m_world->GetPlayerCount() == 2)
        CompleteSecondPlayer();
    Send(Varn::HashString("HudManager"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ShowHudMsg(SAVED_GAME_HUD_MASK)));
    StartConfiguredViews();
    // A survival flow restored the reward states it had: the spaceships
    // regain their upgrades before the campaign's rewards apply.
    if (m_flow->IsSurvival())
        RestoreSurvivalRewards();
    ApplyCampaignRewards();
    SetPlayersPresence();
    CreateAchievements();
    return true;
}
} // namespace Tarvik
