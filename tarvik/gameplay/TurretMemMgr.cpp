#include "tarvik/gameplay/TurretMemMgr.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/game/AimVolume.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
bool HasSphericalVolume(const TurretState& state)
{
    return dynamic_cast<const SphericalAimVolume*>(state.m_turret->m_aimVolume.get()) != nullptr;
}

bool HasCylindricalVolume(const TurretState& state)
{
    return dynamic_cast<const CylindricalAimVolume*>(state.m_turret->m_aimVolume.get()) != nullptr;
}
} // namespace

void TurretMemMgr::FindSteeredWeapon(TurretState& state) const
{
    WeaponManager* weapons = m_world != nullptr ? m_world->GetWeaponManager() : nullptr;
    if (weapons == nullptr)
        return;
    Varn::Vector<WeaponInstance*> instances;
    weapons->GetWeaponMemMgr().CollectWeapons(state.m_entity, instances);
    for (WeaponInstance* instance : instances)
    {
        const WeaponController* controller = instance->GetController();
        if (controller == nullptr || controller->m_kind != WeaponController::KIND_TURRET ||
            static_cast<const TurretWeaponController*>(controller)->m_turret != state.m_name)
            continue;
        state.m_weapon = instance;
        state.m_weaponKind = instance->GetWeaponKind();
        if (state.m_weaponKind != TurretState::WEAPON_PROJECTILE)
            return;
        // A projectile's lead needs the speed its ammunition flies at.
        const WeaponDef* definition = instance->GetWeaponDef();
        const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
        const Varn::EntityBlueprint* ammo =
            definition != nullptr && blueprints != nullptr
                ? blueprints->FindByHash(definition->m_ammoBlueprint.GetValue())
                : nullptr;
        if (const MovementComp* movement = ammo != nullptr ? ammo->FindComponent<MovementComp>() : nullptr)
            state.m_projectileSpeed = movement->m_speed;
        return;
    }
}

TurretState* TurretMemMgr::AddTurret(uint32_t entity, const Varn::SharedPtr<Turret>& turret)
{
    if (!turret)
        return nullptr;
    Varn::UniquePtr<TurretState> state = Varn::MakeUnique<TurretState>();
    if (!state)
        return nullptr;
    state->m_entity = entity;
    state->m_name = Varn::IdString(turret->m_name.c_str());
    state->m_turret = turret;
    FindSteeredWeapon(*state);

    // A turret is searched by its volume; one that cannot be searched keeps
    // its state for scripts and weapons but is never updated.
    const TurretFindRequest request{static_cast<uint32_t>(turret->m_findType), state.get()};
    if (state->m_weaponKind == TurretState::WEAPON_FLAME)
    {
        if (HasSphericalVolume(*state))
        {
            m_flame.push_back(request);
            m_flameSweeps[entity] = FlameSweep();
        }
    }
    else if (HasSphericalVolume(*state))
        m_spherical.push_back(request);
    else if (HasCylindricalVolume(*state))
        m_cylindrical.push_back(request);

    TurretState* added = state.get();
    m_states[entity].push_back(std::move(state));
    return added;
}

TurretState* TurretMemMgr::FindTurret(uint32_t entity, Varn::IdString name) const
{
    const auto found = m_states.find(entity);
    if (found == m_states.end())
        return nullptr;
    for (const Varn::UniquePtr<TurretState>& state : found->second)
    {
        if (state->m_name == name)
            return state.get();
    }
    return nullptr;
}

void TurretMemMgr::GetTurretStates(uint32_t entity, Varn::Vector<TurretState*>& states) const
{
    const auto found = m_states.find(entity);
    if (found == m_states.end())
        return;
    states.clear();
    for (const Varn::UniquePtr<TurretState>& state : found->second)
        states.push_back(state.get());
}

bool TurretMemMgr::Remove(uint32_t entity)
{
    const auto found = m_states.find(entity);
    if (found == m_states.end())
        return false;
    // Each of the entity's turrets had at most one request; all go at once.
    const auto ofEntity = [entity](const TurretFindRequest& request)
    { return request.m_state->m_entity == entity; };
    for (Requests* requests : {&m_spherical, &m_cylindrical, &m_flame})
        requests->erase(std::remove_if(requests->begin(), requests->end(), ofEntity), requests->end());
    m_flameSweeps.erase(entity);
    m_states.erase(found);
    return true;
}

FlameSweep* TurretMemMgr::GetFlameSweep(uint32_t entity)
{
    const auto found = m_flameSweeps.find(entity);
    if (found == m_flameSweeps.end())
    {
        Varn::ReportFailedCheck("false", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return &found->second;
}
} // namespace Tarvik
