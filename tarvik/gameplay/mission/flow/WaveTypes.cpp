// The records of the waves as the mission flow file gives them: the enemy
// entries, the survival spawn points and the ground wave kinds with their keys.
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/Enemy.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"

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
} // namespace Varn

VARN_STARTUP_REGISTRATION(Tarvik::RegisterWaveTypes)
