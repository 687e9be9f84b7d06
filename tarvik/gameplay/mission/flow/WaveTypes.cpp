// The records of the waves as the mission flow file gives them: the enemy
// entries, the survival spawn points and the ground wave kinds with their keys.
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/Enemy.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransportSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveBoss.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"

namespace Tarvik
{
namespace
{
// "delay", then the keys before "Enemies" that the kind has.
template <class Wave>
void AddWaveKeysUpToEnemies(Varn::TypeDesc* type, bool withSpawnPoint)
{
    AddCommonChunkKeys<Wave>(type);
    FlowField<Wave>(type, "delay", &BaseWave::m_delay);
    if (withSpawnPoint)
        FlowField<Wave>(type, "spawn_point", &BaseWave::m_spawnPoint);
    FlowField<Wave>(type, "Enemies", &BaseWave::m_enemies);
    FlowField<Wave>(type, "DataBlocks", &MissionChunk::m_dataBlocks).m_function =
        &SerializeOwnedList<DataBlock>;
}

// The keys every wave kind has after its "DataBlocks".
template <class Wave>
void AddWaveClosingKeys(Varn::TypeDesc* type)
{
    FlowField<Wave>(type, "can_be_visited_again", &MissionChunk::m_canBeVisitedAgain);
    FlowField<Wave>(type, "display_path", &BaseWave::m_displayPath);
    FlowField<Wave>(type, "percentage_units_to_end_wave", &BaseWave::m_percentageUnitsToEndWave);
    FlowField<Wave>(type, "group_name", &BaseWave::m_groupName);
    FlowField<Wave>(type, "play_mode", &BaseWave::m_playMode);
}
} // namespace

void RegisterWaveTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<Enemy>();
    TypeRegistry::RegisterFields<SpawnPoint>();
    TypeRegistry::RegisterFields<WaveGround>();
    TypeRegistry::RegisterFields<WaveGroundSurvival>();
    TypeRegistry::RegisterFields<WaveAir>();
    TypeRegistry::RegisterFields<WaveAirSurvival>();
    TypeRegistry::RegisterFields<WaveAirTransport>();
    TypeRegistry::RegisterFields<WaveAirTransportSurvival>();
    TypeRegistry::RegisterFields<WaveBoss>();
    TypeRegistry::RegisterFields<WaveGroupStart>();
    TypeRegistry::RegisterFields<WaveGroupEnd>();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGround>()
{
    using Tarvik::WaveGround;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveGround, Tarvik::MissionChunk>();
    Tarvik::AddWaveKeysUpToEnemies<WaveGround>(type, true);
    Tarvik::AddWaveClosingKeys<WaveGround>(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroundSurvival>()
{
    using Tarvik::WaveGroundSurvival;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveGroundSurvival, Tarvik::WaveGround>();
    Tarvik::AddWaveKeysUpToEnemies<WaveGroundSurvival>(type, false);
    Tarvik::AddWaveClosingKeys<WaveGroundSurvival>(type);
    Tarvik::FlowField<WaveGroundSurvival>(type, "SpawnPoints", &Tarvik::BaseWave::m_spawnPoints);
    type->UpdateCompoundFlag();
}

// "spline" stands between "delay" and "Enemies"; the survival kind derives it.
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAir>()
{
    using Tarvik::WaveAir;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveAir, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<WaveAir>(type);
    Tarvik::FlowField<WaveAir>(type, "delay", &Tarvik::BaseWave::m_delay);
    Tarvik::FlowField<WaveAir>(type, "spline", &WaveAir::m_spline);
    Tarvik::FlowField<WaveAir>(type, "Enemies", &Tarvik::BaseWave::m_enemies);
    Tarvik::FlowField<WaveAir>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    Tarvik::FlowField<WaveAir>(type, "spawn_point", &Tarvik::BaseWave::m_spawnPoint);
    Tarvik::AddWaveClosingKeys<WaveAir>(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirSurvival>()
{
    using Tarvik::WaveAirSurvival;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveAirSurvival, Tarvik::WaveAir>();
    Tarvik::AddCommonChunkKeys<WaveAirSurvival>(type);
    Tarvik::FlowField<WaveAirSurvival>(type, "delay", &Tarvik::BaseWave::m_delay);
    Tarvik::FlowField<WaveAirSurvival>(type, "SpawnPoints", &Tarvik::BaseWave::m_spawnPoints);
    Tarvik::FlowField<WaveAirSurvival>(type, "Enemies", &Tarvik::BaseWave::m_enemies);
    Tarvik::FlowField<WaveAirSurvival>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    Tarvik::FlowField<WaveAirSurvival>(type, "spawn_point", &Tarvik::BaseWave::m_spawnPoint);
    Tarvik::AddWaveClosingKeys<WaveAirSurvival>(type);
    Tarvik::FlowField<WaveAirSurvival>(type, "use_spline", &WaveAirSurvival::m_useSpline);
    type->UpdateCompoundFlag();
}

// The transport kinds have no "spawn_point"; the survival kind adds
// "SpawnPoints" after the keys of the plain one.
template <class Wave>
void AddTransportWaveKeys(TypeDesc* type)
{
    using Tarvik::WaveAirTransport;
    Tarvik::AddCommonChunkKeys<Wave>(type);
    Tarvik::FlowField<Wave>(type, "delay", &Tarvik::BaseWave::m_delay);
    Tarvik::FlowField<Wave>(type, "spawn_point_air", &WaveAirTransport::m_spawnPointAir);
    Tarvik::FlowField<Wave>(type, "spawn_point_ground", &WaveAirTransport::m_spawnPointGround);
    Tarvik::FlowField<Wave>(type, "spline", &WaveAirTransport::m_spline);
    Tarvik::FlowField<Wave>(type, "Enemies", &Tarvik::BaseWave::m_enemies);
    Tarvik::FlowField<Wave>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    Tarvik::AddWaveClosingKeys<Wave>(type);
    Tarvik::FlowField<Wave>(type, "blueprint", &WaveAirTransport::m_blueprint);
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirTransport>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::WaveAirTransport, Tarvik::MissionChunk>();
    AddTransportWaveKeys<Tarvik::WaveAirTransport>(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirTransportSurvival>()
{
    using Tarvik::WaveAirTransportSurvival;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveAirTransportSurvival, Tarvik::WaveAirTransport>();
    AddTransportWaveKeys<WaveAirTransportSurvival>(type);
    Tarvik::FlowField<WaveAirTransportSurvival>(type, "SpawnPoints", &Tarvik::BaseWave::m_spawnPoints);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveBoss>()
{
    using Tarvik::WaveBoss;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveBoss, Tarvik::MissionChunk>();
    Tarvik::AddWaveKeysUpToEnemies<WaveBoss>(type, true);
    Tarvik::AddWaveClosingKeys<WaveBoss>(type);
    Tarvik::FlowField<WaveBoss>(type, "danger_zone_width", &WaveBoss::m_dangerZoneWidth);
    Tarvik::FlowField<WaveBoss>(type, "collision_group", &WaveBoss::m_collisionGroup);
    Tarvik::FlowField<WaveBoss>(type, "path_width", &WaveBoss::m_pathWidth);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Tarvik::RegisterWaveTypes)
