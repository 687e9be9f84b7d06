#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

namespace Tarvik
{
PlayerFighterMode::PlayerFighterMode(PlayerControllerCompound* owner) : PlayerMode(owner)
{
    SpaceshipCompound* ship = owner != nullptr ? owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr || m_data == nullptr)
        return;
    if (m_data->spaceship_weapon.IsEmpty())
        m_data->spaceship_weapon = ShipWeapon(0);
    ship->EquipWeapon(m_data->spaceship_weapon);
}

PlayerFighterMode::~PlayerFighterMode()
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship != nullptr && m_data != nullptr && !m_data->spaceship_weapon.IsEmpty())
        ship->UnequipWeapon(m_data->spaceship_weapon);
}

void PlayerFighterMode::Update(float dt)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    const uint32_t current = ship->GetCurrentStateId();
    if ((current & SHIP_ALIVE_MASK) != 0)
        UpdateSpaceship(*ship, dt);
    if ((current & SHIP_FIGHT_OR_CHARGE_MASK) != 0)
    {
        const Varn::IdString weapon = m_data != nullptr ? m_data->spaceship_weapon : Varn::IdString();
        if (ship->IsDead())
        {
            if (!weapon.IsEmpty())
            {
                if (WeaponInstance* instance = ship->GetWeaponInstance(weapon))
                    instance->CancelRequest();
            }
            if (SpaceshipStateMachine* machine = ship->GetStateMachine())
                machine->SetState(SHIP_STATE_DEAD, 0.0f);
        }
        else
        {
            UpdateFighterWeapon(*ship);
            if (m_data != nullptr && m_data->spaceship_weapon == ShipWeapon(3))
                FreeAimNow();
        }
    }
    if (Statistics* statistics = GetStatistics())
        statistics->AddTimeInFighter(dt);
}

void PlayerFighterMode::OnInputPressed(uint32_t pressed, uint32_t /*held*/)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    if ((pressed & INPUT_WAVE) != 0 && m_owner->HasPermission(PP_INTERMISSION))
        m_owner->Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    if ((pressed & INPUT_SWITCH) != 0 && !ship->IsDead())
    {
        const uint32_t current = ship->GetCurrentStateId();
        const bool switchable = current == SHIP_STATE_CHARGE || current == SHIP_STATE_FIGHT1 ||
                                current == SHIP_STATE_FIGHT2 || current == SHIP_STATE_FIGHT3 ||
                                current == SHIP_STATE_FIGHT4;
        if (switchable && m_owner->HasPermission(PP_BUILD_MODE))
        {
            const Varn::IdString weapon = m_data != nullptr ? m_data->spaceship_weapon : Varn::IdString();
            ship->SetState(SpaceshipCompound::GhostStateForWeapon(weapon), 0.0f);
        }
    }
}

void PlayerFighterMode::OnInputReleased(uint32_t released)
{
    if ((released & (INPUT_NEXT_WEAPON | INPUT_PREV_WEAPON)) != 0)
        m_weaponCycleLatched = false;
    if ((released & INPUT_CHARGE) != 0)
        m_chargeRefused = false;
}
} // namespace Tarvik
