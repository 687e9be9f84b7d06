#include "tarvik/gameplay/mission/flow/Intermission.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveBoss.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "varn/HashString.h"
#include "varn/container/Map.h"

#include <algorithm>
#include <deque>

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> WrapIntermissionMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

bool IsAnnouncedWaveKind(ChunkType type)
{
    return type == WAVE_GROUND || type == WAVE_AIR || type == WAVE_AIR_TRANSPORT || type == WAVE_BOSS;
}
} // namespace

Intermission::Intermission(const Intermission& other)
    : LuaChunk(other), m_delay(other.m_delay), m_currentIntermissionNumber(other.m_currentIntermissionNumber),
      m_maxIntermissionsCount(other.m_maxIntermissionsCount), m_fakeIntermission(other.m_fakeIntermission),
      m_shouldSave(other.m_shouldSave), m_regenerateHealth(other.m_regenerateHealth),
      m_upcomingWaves(other.m_upcomingWaves), m_world(other.m_world)
{
    m_timer.duration = m_delay;
}

MissionChunk* Intermission::CopyForSave() const
{
    return new Intermission(*this);
}

void Intermission::Setup(World* world)
{
    RegisterGlobalMsgHandler();
    m_world = world;
    if (HasScript())
        CreateScript(world, "intermission");
    // Scripts read the save check of every intermission; one the file does
    // not give starts as "no save taken here".
    bool hasSaveCheck = false;
    for (const DataBlock* block : m_dataBlocks)
        hasSaveCheck = hasSaveCheck || (block != nullptr && block->GetKind() == DataBlock::KIND_STRING &&
                                        block->m_key == SAVE_CHECK_INTERMISSION);
    if (!hasSaveCheck)
    {
        auto* check = new DataBlockString();
        check->m_key = SAVE_CHECK_INTERMISSION;
        check->m_value = NO_SAVE_ON_INTERMISSION;
        m_dataBlocks.push_back(check);
    }
    FillDatabase();
}

void Intermission::Enter()
{
    LogPassage("[ENTER] ");
    RegisterHandler(Varn::GetTypeId<NextWaveMsg>(),
                    [this](Varn::Cms::Message& message) { OnNextWave(static_cast<NextWaveMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<SaveGatherFinishedMsg>(),
                    [this](Varn::Cms::Message& /*message*/)
                    {
                        if (m_state == RUNNING)
                            m_state = FINISHED;
                    });
    const Varn::Cms::NodeId plainNodes = Varn::GetTypeId<Varn::Cms::Node>();
    Send(plainNodes, WrapIntermissionMessage(new RemoveAllDangerEffectsMsg()));
    m_timer = FlowTimer{0.0f, m_delay};
    Send(plainNodes, WrapIntermissionMessage(new ResetOnIntermissonMsg()));
    Send(Varn::HashString("BuildingsInfoKeeper"),
         WrapIntermissionMessage(new UnReserveAllGridAroundEntitiesMsg()));
    RefreshUpcomingWaves();
    Send(Varn::Cms::ALL_NODES, WrapIntermissionMessage(new IntermissionStartMsg()));
    Post(plainNodes, WrapIntermissionMessage(new DisplayPathChangeMsg(true)), 0.5f);
    // Once per block: a block entered again, or restored from a save taken
    // after its entry, neither heals nor pays again.
    if (m_regenerateHealth)
    {
        if (DifficultyDb* difficulty = DifficultyDb::GetInstance())
            difficulty->ApplyCoreRegeneration();
        GiveIntermissionMoney();
        m_regenerateHealth = false;
    }
    if (HasScript() && HasOnEnter())
        CallScript("OnEnter");
}

void Intermission::Execute(float dt)
{
    if (HasScript())
        LuaChunk::Execute(dt);
    if (m_delay > 0.0f)
    {
        m_timer.elapsed += dt;
        if (m_timer.HasRunOut())
            m_state = FINISHED;
    }
}

void Intermission::Exit()
{
    LogPassage("[EXIT] ");
    UnregisterHandlers(Varn::GetTypeId<NextWaveMsg>());
    UnregisterHandlers(Varn::GetTypeId<SaveGatherFinishedMsg>());
    Post(Varn::GetTypeId<Varn::Cms::Node>(), WrapIntermissionMessage(new DisplayPathChangeMsg(false)));
    Post(Varn::Cms::ALL_NODES, WrapIntermissionMessage(new IntermissionEndMsg()));
    for (const Varn::UtfString& id : m_upcomingWaves)
    {
        BaseWave* wave = FindPlayingWave(id);
        if (wave == nullptr)
            continue;
        wave->DestroyEndPoints();
        if (wave->GetType() == WAVE_AIR)
            static_cast<WaveAir*>(wave)->HideSplineDanger();
        else if (wave->GetType() == WAVE_AIR_TRANSPORT)
            wave->RemovePaths();
        else if (wave->GetType() == WAVE_BOSS)
            static_cast<WaveBoss*>(wave)->HideBossPath();
    }
    if (HasScript() && HasOnExit())
        CallScript("OnExit");
}

void Intermission::GiveIntermissionMoney()
{
    const DifficultyDb* difficulty = DifficultyDb::GetInstance();
    if (difficulty == nullptr || m_world == nullptr)
        return;
    const float money = difficulty->GetAdditionalIntermissionMoney();
    const uint32_t players = m_world->GetPlayerCount();
    if (money == 0.0f || players == 0)
        return;
    const float share = money / static_cast<float>(players);
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        if (PlayerControllerCompound* controller = player->GetGameController())
            controller->AddMoney(share);
    }
}

void Intermission::OnNextWave(const NextWaveMsg& /*message*/)
{
    if (m_state != RUNNING)
        return;
    if (!m_shouldSave)
    {
        m_state = FINISHED;
        return;
    }
    for (DataBlock* block : m_dataBlocks)
    {
        if (block == nullptr || block->GetKind() != DataBlock::KIND_STRING)
            continue;
        auto* text = static_cast<DataBlockString*>(block);
        if (text->m_value == NO_SAVE_ON_INTERMISSION)
            text->m_value = WAS_SAVE_ON_INTERMISSION;
    }
    // The database was filled at start and is saved with the block; a flow
    // restored from this save fills it again only with keys it lacks, so the
    // mark goes into the database as well or the restored script never sees it.
    if (m_database.HasString(SAVE_CHECK_INTERMISSION) &&
        m_database.GetString(SAVE_CHECK_INTERMISSION) == NO_SAVE_ON_INTERMISSION)
        m_database.SetString(SAVE_CHECK_INTERMISSION, WAS_SAVE_ON_INTERMISSION);
    Send(Varn::Cms::ALL_NODES, WrapIntermissionMessage(new SaveGameMsg()));
}

// Breadth first from this block; the walk does not pass the next
// intermission.
void Intermission::RefreshUpcomingWaves()
{
    m_upcomingWaves.clear();
    if (m_flow == nullptr)
        return;
    std::deque<Varn::UtfString> queue{m_selfId};
    Varn::Set<Varn::UtfString> queued;
    while (!queue.empty())
    {
        const Varn::UtfString id = queue.front();
        queue.pop_front();
        const MissionChunk* block = m_flow->FindChunk(id);
        if (block == nullptr)
            continue;
        if (IsAnnouncedWaveKind(block->GetType()) && std::find(m_upcomingWaves.begin(), m_upcomingWaves.end(),
                                                               block->m_selfId) == m_upcomingWaves.end())
            m_upcomingWaves.push_back(block->m_selfId);
        // The air routes coming up are marked as dangerous from now on.
        if (block->GetType() == WAVE_AIR)
        {
            if (BaseWave* air = FindPlayingWave(block->m_selfId))
                static_cast<WaveAir*>(air)->ShowSplineDanger();
        }
        for (const Varn::UtfString& childId : block->m_childIds)
        {
            const MissionChunk* child = m_flow->FindChunk(childId);
            if (child == nullptr || child->GetType() == INTERMISSION)
                continue;
            if (queued.insert(child->m_selfId).second)
                queue.push_back(child->m_selfId);
        }
    }

    // Units per key (a path, or a wave's own id) and blueprint hash, both in
    // ascending order as the HUD lists them.
    Varn::Map<Varn::UtfString, Varn::Map<uint32_t, int32_t>> counts;
    PrepareUpcomingWaves(counts);

    Varn::IntrusivePtr<WavesInfoMsg> info(new WavesInfoMsg());
    for (const auto& key : counts)
    {
        WaveInfo wave;
        wave.m_waveName = key.first;
        for (const auto& units : key.second)
            wave.AddUnits(Varn::IdString(units.first), static_cast<uint32_t>(std::max(0, units.second)));
        info->m_wavesInfo.push_back(wave);
    }
    Send(Varn::Cms::ALL_NODES, WrapIntermissionMessage(new CurrentIntermissionInfoMsg(
                                   m_currentIntermissionNumber, m_maxIntermissionsCount)));
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(info.get()), 0.25f);
}

BaseWave* Intermission::FindPlayingWave(const Varn::UtfString& id) const
{
    BaseWave* wave = m_flow != nullptr ? dynamic_cast<BaseWave*>(m_flow->FindChunk(id)) : nullptr;
    return wave != nullptr && wave->IsPlaying() ? wave : nullptr;
}

void Intermission::PrepareUpcomingWaves(Varn::Map<Varn::UtfString, Varn::Map<uint32_t, int32_t>>& counts)
{
    for (const Varn::UtfString& id : m_upcomingWaves)
    {
        BaseWave* wave = FindPlayingWave(id);
        if (wave == nullptr)
            continue;
        wave->CreateEndPoints();
        Send(wave->GetId(), WrapIntermissionMessage(new UpdatePathMsg(wave->m_selfId)));
        auto* transports =
            wave->GetType() == WAVE_AIR_TRANSPORT ? static_cast<WaveAirTransport*>(wave) : nullptr;
        // Nothing is built where the cargo lands.
        if (transports != nullptr)
            Send(
                Varn::HashString("BuildingsInfoKeeper"),
                WrapIntermissionMessage(new ReserveGridAroundEntityMsg(transports->GetDropPointEntity().id)));
        int32_t carried = 0;
        // A formation without a description spawns single units, so that is
        // what the HUD is told (the wave reports the formation).
        for (const Enemy& enemy : wave->m_enemies)
        {
            const uint32_t blueprint = enemy.GetBlueprint().GetValue();
            const int32_t units = static_cast<int32_t>(wave->GetUnitsPerSpawn(enemy)) * enemy.GetSpawnsLeft();
            switch (wave->GetType())
            {
            case WAVE_GROUND:
                counts[wave->GetPathName(enemy)][blueprint] += units;
                break;
            case WAVE_AIR:
                counts[wave->m_selfId][blueprint] += units;
                break;
            case WAVE_AIR_TRANSPORT:
                counts[transports->GetTransportPathName(enemy, transports->GetDropPointEntity())]
                      [blueprint] += units;
                carried += units;
                break;
            case WAVE_BOSS:
                // One unit per spawn, whatever the formation says.
                counts[static_cast<WaveBoss*>(wave)->GetBossSpline()][blueprint] += enemy.GetSpawnsLeft();
                break;
            default:
                break;
            }
        }
        // One transport carries each of them.
        if (transports != nullptr)
            counts[wave->m_selfId][Varn::IdString(transports->m_blueprint).GetValue()] = carried;
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Intermission>()
{
    using Tarvik::FlowField;
    using Tarvik::Intermission;
    TypeDesc* type = Get().GetOrRegisterDerived<Intermission, Tarvik::LuaChunk>();
    Tarvik::AddCommonChunkKeys<Intermission>(type);
    FlowField<Intermission>(type, "delay", &Intermission::m_delay);
    FlowField<Intermission>(type, "script", &Tarvik::LuaChunk::m_script);
    FlowField<Intermission>(type, "initial_state", &Tarvik::LuaChunk::m_initialState);
    FlowField<Intermission>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    FlowField<Intermission>(type, "can_be_visited_again", &Tarvik::MissionChunk::m_canBeVisitedAgain);
    FlowField<Intermission>(type, "database", &Tarvik::LuaChunk::m_database);
    FlowField<Intermission>(type, "current_intermission_number", &Intermission::m_currentIntermissionNumber);
    FlowField<Intermission>(type, "max_intermissions_count", &Intermission::m_maxIntermissionsCount);
    FlowField<Intermission>(type, "fake_intermission", &Intermission::m_fakeIntermission);
    FlowField<Intermission>(type, "should_save", &Intermission::m_shouldSave);
    FlowField<Intermission>(type, "regenerate_health", &Intermission::m_regenerateHealth);
    type->UpdateCompoundFlag();
}
} // namespace Varn
