#include "varn/entity/component/GameComponents.h"

#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
bool MarkerOnly(Serializer*, void*, const char*, const TypeDesc*)
{
    return true;
}

template <class T>
void RegisterMarker()
{
    TypeRegistry::Get().GetOrRegister<T>()->m_customFunction = &MarkerOnly;
}

void RegisterGameComponentRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    TypeDesc* child = registry.GetOrRegister<Tarvik::ChildDescComp::ChildDesc>();
    child->AddField("blueprint", &Tarvik::ChildDescComp::ChildDesc::m_blueprint);
    child->AddField("offset", &Tarvik::ChildDescComp::ChildDesc::m_offset);
    child->AddField("scale", &Tarvik::ChildDescComp::ChildDesc::m_scale);
    child->AddField("orientation", &Tarvik::ChildDescComp::ChildDesc::m_orientation);
    child->AddField("bone", &Tarvik::ChildDescComp::ChildDesc::m_bone);
    child->UpdateCompoundFlag();
    TypeDesc* children = registry.GetOrRegister<Tarvik::ChildDescComp>();
    children->AddField("children", &Tarvik::ChildDescComp::m_children);
    children->UpdateCompoundFlag();

    TypeDesc* random = registry.GetOrRegister<Tarvik::RandomBlueprintComp>();
    random->AddField("blueprints", &Tarvik::RandomBlueprintComp::m_blueprints);
    random->UpdateCompoundFlag();

    TypeDesc* team = registry.GetOrRegister<Tarvik::TeamComp>();
    team->AddField("team", &Tarvik::TeamComp::m_team);
    team->UpdateCompoundFlag();

    TypeDesc* types = registry.GetOrRegister<Tarvik::TypeComp>();
    types->AddField("types", &Tarvik::TypeComp::m_types);
    types->UpdateCompoundFlag();

    TypeDesc* health = registry.GetOrRegister<Tarvik::HealthComp>();
    health->AddField("health", &Tarvik::HealthComp::m_health);
    health->AddField("max_health", &Tarvik::HealthComp::m_maxHealth);
    health->UpdateCompoundFlag();

    TypeDesc* collision = registry.GetOrRegister<Tarvik::AnimatedCollisionComp>();
    collision->AddField("skeleton", &Tarvik::AnimatedCollisionComp::m_skeleton);
    collision->AddField("collision_group", &Tarvik::AnimatedCollisionComp::m_collisionGroup);
    collision->AddField("excluded_bones", &Tarvik::AnimatedCollisionComp::m_excludedBones);
    collision->UpdateCompoundFlag();

    TypeDesc* lua = registry.GetOrRegister<Tarvik::LuaDescComp>();
    lua->AddField("script", &Tarvik::LuaDescComp::m_script);
    lua->AddField("initial_state", &Tarvik::LuaDescComp::m_initialState);
    lua->AddField("database", &Tarvik::LuaDescComp::m_database);
    lua->UpdateCompoundFlag();

    TypeDesc* marker = registry.GetOrRegister<Tarvik::MarkerComp>();
    marker->AddField("marker_material", &Tarvik::MarkerComp::m_markerMaterial);
    marker->AddField("icon_path", &Tarvik::MarkerComp::m_iconPath);
    marker->AddField("marker_count", &Tarvik::MarkerComp::m_markerCount);
    marker->AddField("add_zorder", &Tarvik::MarkerComp::m_addZorder);
    marker->AddField("visible", &Tarvik::MarkerComp::m_visible);
    marker->UpdateCompoundFlag();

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

    TypeDesc* lifetime = registry.GetOrRegister<Tarvik::LifeTimeComp>();
    lifetime->AddField("elapsed", &Tarvik::LifeTimeComp::m_elapsed);
    lifetime->AddField("duration", &Tarvik::LifeTimeComp::m_duration);
    lifetime->AddField("enabled", &Tarvik::LifeTimeComp::m_enabled);
    lifetime->UpdateCompoundFlag();

    TypeDesc* warp = registry.GetOrRegister<Tarvik::TimeWarpComp>();
    warp->AddField("delay", &Tarvik::TimeWarpComp::m_delay);
    warp->AddField("duration", &Tarvik::TimeWarpComp::m_duration);
    warp->UpdateCompoundFlag();

    RegisterMarker<Tarvik::AIComp>();
    RegisterMarker<Tarvik::MovementComp>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameComponentRecords)
