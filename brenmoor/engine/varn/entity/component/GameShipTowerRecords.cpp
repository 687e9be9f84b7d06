// The reflection records of the player ship's description, the towers and
// their laser fences, the creep creators and the bosses' paths.
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
void RegisterGameShipTowerRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    using Tarvik::SpaceshipParams;
    TypeDesc* params = registry.GetOrRegister<SpaceshipParams>();
    params->AddField("oscillation_freq", &SpaceshipParams::m_oscillationFreq);
    params->AddField("oscillation_height", &SpaceshipParams::m_oscillationHeight);
    params->AddField("acceleration", &SpaceshipParams::m_acceleration);
    params->AddField("deacceleration", &SpaceshipParams::m_deacceleration);
    params->AddField("descent_height", &SpaceshipParams::m_descentHeight);
    params->AddField("min_pitch", &SpaceshipParams::m_minPitch);
    params->AddField("max_pitch", &SpaceshipParams::m_maxPitch);
    params->AddField("min_roll", &SpaceshipParams::m_minRoll);
    params->AddField("max_roll", &SpaceshipParams::m_maxRoll);
    params->AddField("max_speed", &SpaceshipParams::m_maxSpeed);
    params->AddField("max_acc_speed", &SpaceshipParams::m_maxAccSpeed);
    params->AddField("speed_distance_modifier", &SpaceshipParams::m_speedDistanceModifier);
    params->AddField("acc_delay", &SpaceshipParams::m_accDelay);
    params->AddField("acc_time", &SpaceshipParams::m_accTime);
    params->AddField("rotation_delay", &SpaceshipParams::m_rotationDelay);
    params->AddField("angular_speed", &SpaceshipParams::m_angularSpeed);
    params->AddField("angular_shoot_speed", &SpaceshipParams::m_angularShootSpeed);
    params->AddField("ground_parallel_aim", &SpaceshipParams::m_groundParallelAim);
    params->AddField("influance_area_money_mul", &SpaceshipParams::m_influanceAreaMoneyMul);
    params->AddField("collection_effect", &SpaceshipParams::m_collectionEffect);
    params->AddField("collection_start_effect", &SpaceshipParams::m_collectionStartEffect);
    params->AddField("collection_end_effect", &SpaceshipParams::m_collectionEndEffect);
    params->AddField("speed_up_effect", &SpaceshipParams::m_speedUpEffect);
    params->AddField("speed_effect", &SpaceshipParams::m_speedEffect);
    params->AddField("fly_effect", &SpaceshipParams::m_flyEffect);
    params->AddField("collector_radius", &SpaceshipParams::m_collectorRadius);
    params->AddField("collector_power", &SpaceshipParams::m_collectorPower);
    params->AddField("collected_effect", &SpaceshipParams::m_collectedEffect);
    params->AddField("collector_height", &SpaceshipParams::m_collectorHeight);
    params->UpdateCompoundFlag();
    using Tarvik::SpaceshipDescComp;
    TypeDesc* ship = registry.GetOrRegister<SpaceshipDescComp>();
    ship->AddField("default_params", &SpaceshipDescComp::m_defaultParams);
    ship->AddField("per_weapon_params", &SpaceshipDescComp::m_perWeaponParams);
    ship->AddField("initial_position", &SpaceshipDescComp::m_initialPosition);
    ship->AddField("initial_orient", &SpaceshipDescComp::m_initialOrient);
    ship->AddField("last_weapon", &SpaceshipDescComp::m_lastWeapon);
    ship->AddField("movement_collision_mask", &SpaceshipDescComp::m_movementCollisionMask).m_function =
        &Tarvik::SerializeCollisionMask;
    ship->UpdateCompoundFlag();

    TypeDesc* fenceData = registry.GetOrRegister<Tarvik::LaserFenceData>();
    fenceData->AddField("tower_ent", &Tarvik::LaserFenceData::m_towerEnt);
    fenceData->AddField("fence_ent", &Tarvik::LaserFenceData::m_fenceEnt);
    fenceData->AddField("fence_status", &Tarvik::LaserFenceData::m_fenceStatus);
    fenceData->UpdateCompoundFlag();
    TypeDesc* tower = registry.GetOrRegister<Tarvik::TowerComp>();
    tower->AddField("laser_fences", &Tarvik::TowerComp::m_laserFences);
    tower->AddField("tower_state", &Tarvik::TowerComp::m_towerState);
    tower->AddField("upgrade_lock", &Tarvik::TowerComp::m_upgradeLock);
    tower->AddField("tower_def_name", &Tarvik::TowerComp::m_towerDefName);
    tower->UpdateCompoundFlag();

    TypeDesc* fence = registry.GetOrRegister<Tarvik::LaserFenceComp>();
    fence->AddField("tower_1", &Tarvik::LaserFenceComp::m_tower1);
    fence->AddField("tower_2", &Tarvik::LaserFenceComp::m_tower2);
    fence->AddField("start_from", &Tarvik::LaserFenceComp::m_startFrom);
    fence->AddField("end_to", &Tarvik::LaserFenceComp::m_endTo);
    fence->AddField("offset", &Tarvik::LaserFenceComp::m_offset);
    fence->AddField("beacon", &Tarvik::LaserFenceComp::m_beacon);
    fence->UpdateCompoundFlag();

    using Tarvik::CreepCreatorComp;
    TypeDesc* creep = registry.GetOrRegister<CreepCreatorComp>();
    creep->AddField("radius", &CreepCreatorComp::m_radius);
    creep->AddField("energy_radius", &CreepCreatorComp::m_energyRadius);
    creep->AddField("emissive_radius", &CreepCreatorComp::m_emissiveRadius);
    creep->AddField("creation_time_step", &CreepCreatorComp::m_creationTimeStep);
    creep->AddField("remove_time_step", &CreepCreatorComp::m_removeTimeStep);
    creep->UpdateCompoundFlag();

    using Tarvik::BossPathInfoComp;
    TypeDesc* bossPath = registry.GetOrRegister<BossPathInfoComp>();
    bossPath->AddField("prev_direction", &BossPathInfoComp::m_prevDirection);
    bossPath->AddField("current_direction", &BossPathInfoComp::m_currentDirection);
    bossPath->AddField("path", &BossPathInfoComp::m_path);
    bossPath->AddField("burned_edges", &BossPathInfoComp::m_burnedEdges);
    bossPath->AddField("current_path_point", &BossPathInfoComp::m_currentPathPoint);
    bossPath->AddField("rotation", &BossPathInfoComp::m_rotation);
    bossPath->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameShipTowerRecords)
