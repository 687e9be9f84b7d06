#include "tarvik/gameplay/compound/player/PlayerMode.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"

#include <string>

namespace Tarvik
{
namespace
{
// Select and charge permissions, fighter and ghost states, by weapon index.
constexpr uint32_t kModeSelectPermission[4] = {PP_WEAPON_1, PP_WEAPON_2, PP_WEAPON_3, PP_WEAPON_4};
constexpr uint32_t kModeChargePermission[4] = {PP_CHARGE_WEAPON_1, PP_CHARGE_WEAPON_2, PP_CHARGE_WEAPON_3,
                                               PP_CHARGE_WEAPON_4};
constexpr uint32_t kModeWeaponInputs[4] = {INPUT_WEAPON_1, INPUT_WEAPON_2, INPUT_WEAPON_3, INPUT_WEAPON_4};
constexpr float kModeSlowShipSpeed = 20.0f;

bool ModeIsFighterState(uint32_t state)
{
    return state == SHIP_STATE_FIGHT1 || state == SHIP_STATE_FIGHT2 || state == SHIP_STATE_FIGHT3 ||
           state == SHIP_STATE_FIGHT4;
}
} // namespace

PlayerMode::PlayerMode(PlayerControllerCompound* owner)
    : m_data(owner != nullptr ? owner->GetPlayerControllerData() : nullptr), m_owner(owner), m_statistics(nullptr)
{
    if (owner != nullptr)
    {
        if (const Player* player = static_cast<const Player*>(owner->GetPlayer()))
            m_statistics = player->GetStatistics();
    }
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>("charge_delay", m_chargeDelay, 0.25f);
}

PlayerMode::~PlayerMode() = default;

Statistics* PlayerMode::GetStatistics()
{
    const Player* player = m_owner != nullptr ? static_cast<const Player*>(m_owner->GetPlayer()) : nullptr;
    m_statistics = player != nullptr ? player->GetStatistics() : nullptr;
    return m_statistics;
}

Varn::IdString PlayerMode::ShipWeapon(uint32_t index)
{
    static const Varn::IdString weapons[4] = {Varn::IdString("plasma"), Varn::IdString("missiles"),
                                              Varn::IdString("laser"), Varn::IdString("bombs")};
    return index < 4 ? weapons[index] : Varn::IdString();
}

int32_t PlayerMode::ShipWeaponIndex(Varn::IdString weapon)
{
    for (uint32_t index = 0; index < 4; ++index)
    {
        if (ShipWeapon(index) == weapon)
            return static_cast<int32_t>(index);
    }
    return -1;
}

bool PlayerMode::IsWeaponPermitted(Varn::IdString weapon) const
{
    const int32_t index = ShipWeaponIndex(weapon);
    return index >= 0 && (m_owner == nullptr || m_owner->HasPermission(kModeSelectPermission[index]));
}

bool PlayerMode::IsChargePermitted(Varn::IdString weapon) const
{
    const int32_t index = ShipWeaponIndex(weapon);
    return index >= 0 && (m_owner == nullptr || m_owner->HasPermission(kModeChargePermission[index]));
}

Varn::IdString PlayerMode::NextWeapon(Varn::IdString weapon)
{
    m_weaponCycleLatched = true;
    const int32_t start = ShipWeaponIndex(weapon);
    if (start < 0)
        return weapon;
    for (int32_t step = 1; step < 4; ++step)
    {
        const Varn::IdString candidate = ShipWeapon(static_cast<uint32_t>((start + step) % 4));
        if (IsWeaponPermitted(candidate))
            return candidate;
    }
    return weapon;
}

Varn::IdString PlayerMode::PrevWeapon(Varn::IdString weapon)
{
    m_weaponCycleLatched = true;
    const int32_t start = ShipWeaponIndex(weapon);
    if (start < 0)
        return weapon;
    for (int32_t step = 1; step < 4; ++step)
    {
        const Varn::IdString candidate = ShipWeapon(static_cast<uint32_t>((start + 4 - step) % 4));
        if (IsWeaponPermitted(candidate))
            return candidate;
    }
    return weapon;
}

void PlayerMode::FreeAimNow()
{
    if (m_aimFreeTarget)
        return;
    m_aimDelayTimer = m_rotationDelay;
    m_aimFreeTarget = true;
    m_aimDelayRunning = true;
}

void PlayerMode::LockAimLater()
{
    if (!m_aimFreeTarget)
        return;
    m_aimFreeTarget = false;
    m_aimDelayTimer = 0.0f;
    m_aimDelayRunning = true;
}

void PlayerMode::UpdateSpaceship(SpaceshipCompound& ship, float dt)
{
    if (m_owner == nullptr)
        return;
    if (!m_owner->HasPermission(PP_MOVEMENT))
    {
        ship.ResetMotion();
        return;
    }
    if (m_chargeDelayActive)
        m_chargeTime += dt;

    Varn::Math::Vector2<float> aim = m_owner->GetAimAxis();
    const Varn::Math::Vector2<float> move = m_owner->GetMoveAxis();
    if (m_aimDelayRunning)
    {
        m_aimDelayTimer += dt;
        if (m_aimDelayTimer >= m_rotationDelay)
        {
            m_aimFree = m_aimFreeTarget;
            m_aimDelayTimer = m_rotationDelay;
        }
    }
    if (!m_aimFree)
    {
        aim = move;
        m_owner->SetAimAxis(move);
    }
    ship.m_firing = m_aimFree;
    if (aim.x * aim.x + aim.y * aim.y > 0.0f && (!m_chargeDelayActive || m_chargeTime > m_chargeDelay))
    {
        ship.m_aimInput = aim;
        m_chargeTime = 0.0f;
        m_chargeDelayActive = false;
    }
    ship.m_moveInput = move;

    // The flight parameters come from the ship's blueprint, by what the
    // ship is doing: charging, a ghost, or flying with its weapon.
    World* world = ship.GetWorld();
    const Varn::EntitiesState* state = world != nullptr ? world->GetEntitiesState().get() : nullptr;
    const Varn::BlueprintComp* blueprintComp =
        state != nullptr ? state->Get<Varn::BlueprintComp>(Varn::Entity(ship.GetEntityId())) : nullptr;
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* blueprint = blueprintComp != nullptr && blueprints != nullptr
                                                 ? blueprints->Find(blueprintComp->m_blueprint)
                                                 : nullptr;
    const SpaceshipDescComp* desc = blueprint != nullptr ? blueprint->FindComponent<SpaceshipDescComp>() : nullptr;
    if (desc == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log("Spaceship entity must contatin SpaceshipDescComp", VARN_SOURCE, __LINE__);
        return;
    }
    const uint32_t current = ship.GetCurrentStateId();
    const uint32_t pending = ship.GetPendingStateId();
    const bool fighterPending = ModeIsFighterState(pending);
    const std::string weapon = m_data != nullptr ? m_data->spaceship_weapon.GetString() : std::string();
    std::string key;
    if ((current == SHIP_STATE_CHARGE && !fighterPending) || pending == SHIP_STATE_CHARGE)
        key = "charged_" + weapon;
    else if (((current & SHIP_GHOST_MASK) != 0 && !fighterPending) || (pending & SHIP_GHOST_MASK) != 0)
        key = "ghost";
    else
        key = weapon;
    const SpaceshipParams& params = desc->GetParams(Varn::UtfString(key.c_str()));

    m_rotationDelay = params.m_rotationDelay;
    ship.Update(dt, params);
    if (ship.m_lastSpeed < kModeSlowShipSpeed)
    {
        m_aimDelayTimer = 0.0f;
        m_aimFree = true;
    }
}

bool PlayerMode::SelectWeapon(SpaceshipCompound& ship, Varn::IdString& current)
{
    current = m_data != nullptr ? m_data->spaceship_weapon : Varn::IdString();
    const uint32_t held = m_owner != nullptr ? m_owner->GetInputFlags() : 0u;
    Varn::IdString candidate;
    bool hasCandidate = false;
    for (uint32_t index = 0; index < 4 && !hasCandidate; ++index)
    {
        if ((held & kModeWeaponInputs[index]) != 0)
        {
            candidate = ShipWeapon(index);
            hasCandidate = true;
        }
    }
    if (!hasCandidate && (held & INPUT_NEXT_WEAPON) != 0 && !m_weaponCycleLatched)
    {
        candidate = NextWeapon(current);
        hasCandidate = true;
    }
    else if (!hasCandidate && (held & INPUT_PREV_WEAPON) != 0 && !m_weaponCycleLatched)
    {
        candidate = PrevWeapon(current);
        hasCandidate = true;
    }
    if (!hasCandidate || candidate.IsEmpty() || candidate == current || !IsWeaponPermitted(candidate))
        return false;
    if (!current.IsEmpty())
        ship.UnequipWeapon(current);
    ship.EquipWeapon(candidate);
    if (m_data != nullptr)
        m_data->spaceship_weapon = candidate;
    current = candidate;
    return true;
}

void PlayerMode::UpdateGhostWeapon(SpaceshipCompound& ship)
{
    if (!SpaceshipCompound::IsGhostState(ship.GetCurrentStateId()) || ModeIsFighterState(ship.GetPendingStateId()))
        return;
    Varn::IdString current;
    SelectWeapon(ship, current);
    if (current.IsEmpty())
        return;
    ship.SetState(SpaceshipCompound::GhostStateForWeapon(current), 0.0f);
    if (WeaponInstance* instance = ship.GetWeaponInstance(current))
        instance->CancelRequest();
}

void PlayerMode::UpdateFighterWeapon(SpaceshipCompound& ship)
{
    const uint32_t current = ship.GetCurrentStateId();
    const uint32_t pending = ship.GetPendingStateId();
    if ((pending & SHIP_GHOST_MASK) != 0 || pending == SHIP_STATE_SPAWN || pending == SHIP_STATE_DEAD ||
        (current & SHIP_FIGHT_OR_CHARGE_MASK) == 0)
        return;

    Varn::IdString weapon;
    if (SelectWeapon(ship, weapon) && weapon == ShipWeapon(3))
        FreeAimNow();
    if (weapon.IsEmpty())
        return;
    WeaponInstance* instance = ship.GetWeaponInstance(weapon);
    const uint32_t fight = SpaceshipCompound::FightStateForWeapon(weapon);
    const uint32_t held = m_owner != nullptr ? m_owner->GetInputFlags() : 0u;
    const bool fighterState = ModeIsFighterState(current);

    if ((held & INPUT_CHARGE) != 0)
    {
        const bool canCharge = instance != nullptr && instance->CanCharge();
        if (IsChargePermitted(weapon) && canCharge && !m_chargeRefused)
        {
            ship.SetState(SHIP_STATE_CHARGE, 0.0f);
            instance->RequestCharge();
            FreeAimNow();
            return;
        }
        if (current != SHIP_STATE_CHARGE)
        {
            if (!canCharge && instance != nullptr && !m_chargeRefused)
            {
                m_chargeRefused = true;
                instance->NotifyChargeRefused();
            }
            return;
        }
        LockAimLater();
        ship.SetState(fight, 0.0f);
        if (instance != nullptr)
            instance->CancelRequest();
        return;
    }
    if ((held & INPUT_SHOOT) != 0)
    {
        if (IsWeaponPermitted(weapon))
        {
            ship.SetState(fight, 0.0f);
            if (fighterState)
            {
                FreeAimNow();
                if (instance != nullptr)
                    instance->RequestShoot();
            }
            else
            {
                LockAimLater();
                if (instance != nullptr)
                    instance->CancelRequest();
            }
        }
        else if (fighterState)
        {
            ship.SetState(fight, 0.0f);
            LockAimLater();
            if (instance != nullptr)
                instance->CancelRequest();
        }
        return;
    }
    if (current == SHIP_STATE_CHARGE)
    {
        m_chargeDelayActive = true;
        m_chargeTime = 0.0f;
    }
    if (weapon != ShipWeapon(3))
        LockAimLater();
    ship.SetState(fight, 0.0f);
    if (instance != nullptr)
        instance->CancelRequest();
}
} // namespace Tarvik
