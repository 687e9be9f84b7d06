#include "tarvik/gameplay/behaviour/HealthGiver.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Transform.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

// The units a giver slows down for.
uint64_t GiverLargeUnitMask()
{
    return TypeIds::GetMask(Varn::UtfString("medium_tank_advanced")) |
           TypeIds::GetMask(Varn::UtfString("ground_unit_large"));
}

void PostGiverMessage(World& world, Varn::Cms::Message* message)
{
    const Varn::IntrusivePtr<Varn::Cms::Message> held(message);
    if (LuaManager* lua = world.GetLuaManager())
        lua->Post(Varn::GetTypeId<LuaManager>(), held);
}

// Scratch list of every giver's search; the pulses run one after another.
Varn::Vector<uint32_t>& GiverFoundScratch()
{
    static Varn::Vector<uint32_t> found;
    return found;
}
} // namespace

void HealthGiverDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    if (m_effect.GetValue() != 0)
        precache.m_blueprints.push_back(Varn::UtfString(m_effect.GetString()));
}

void HealthGiver::OnStart()
{
    const HealthGiverDef* definition = static_cast<const HealthGiverDef*>(GetDefinition());
    m_interval = definition != nullptr ? definition->m_giveTime : 0.0f;
    m_timer = 0.0f;
}

void HealthGiver::OnRestore()
{
    OnStart();
}

void HealthGiver::Update(float dt)
{
    const HealthGiverDef* definition = static_cast<const HealthGiverDef*>(GetDefinition());
    if (definition == nullptr || m_world == nullptr)
        return;
    m_timer += dt;
    if (m_timer < m_interval)
        return;
    m_timer = 0.0f;
    if (!m_enabled)
        return;
    Pulse(*definition);
}

void HealthGiver::Pulse(const HealthGiverDef& definition)
{
    World& world = *m_world;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const Varn::Node* node = world.GetNode(Varn::Entity(m_entity));
    TurretManager* turrets = world.GetTurretManager();
    if (!state || node == nullptr || turrets == nullptr)
        return;
    const TeamComp* team = state->Get<TeamComp>(Varn::Entity(m_entity));
    const Vec3 position = node->GetDerivedPosition();
    Varn::Vector<uint32_t>& found = GiverFoundScratch();
    found.clear();
    if (team == nullptr || !turrets->FindTeamUnitsInSphere(team->m_team, position, definition.m_radius, found))
    {
        // Only the player's and the enemy's units can be searched: such a
        // giver heals nobody this pulse (its team may still take a side).
        if (Varn::enable_logs)
            Varn::Log("octree", VARN_SOURCE, OCTREE_REPORT_LINE);
        return;
    }

    const uint64_t largeUnits = GiverLargeUnitMask();
    MovementComp* ownMovement = state->Get<MovementComp>(Varn::Entity(m_entity));
    EffectManager* effects = world.GetEffectManager();
    const Varn::Math::Transform identity;
    bool healed = false;
    // Copied: creating effects may start other givers' searches later in
    // this step, never during it, but the list is shared.
    const Varn::Vector<uint32_t> receivers = found;
    for (const uint32_t receiver : receivers)
    {
        if (receiver == m_entity)
            continue;
        const Varn::Entity unit(receiver);
        const TypeComp* type = state->Get<TypeComp>(unit);
        const MovementComp* movement = state->Get<MovementComp>(unit);
        if (type != nullptr && (type->m_types & largeUnits) != 0 && ownMovement != nullptr && movement != nullptr)
        {
            if (ownMovement->m_speed > movement->m_speed)
                continue;
            const Varn::Node* other = world.GetNode(unit);
            const Vec3 offset = other != nullptr ? other->GetDerivedPosition() - position : Vec3(0, 0, 0);
            if (offset.Length() * 0.125f < 0.95f)
            {
                ownMovement->m_currentSpeed = std::max(movement->m_speed / 3.0f, 1.0f);
                if (ownMovement->m_acceleration == 0.0f)
                    ownMovement->m_acceleration = movement->m_speed / 6.0f;
            }
        }
        HealthInstance* health = world.FindHealth(unit);
        float gained = 0.0f;
        if (health == nullptr || !health->GiveHealth(gained))
            continue;
        const Varn::IdString giftEffect = health->m_healthGiveEffect;
        if (giftEffect.GetValue() != 0 && effects != nullptr && !effects->HasEffect(unit, giftEffect))
        {
            Varn::Entity made;
            effects->CreateEffect(made, unit, giftEffect, Varn::IdString(), Varn::IdString(), identity, 0);
        }
        PostGiverMessage(world, new HealReceiveMsg(receiver, m_entity, gained));
        healed = true;
    }
    if (healed && definition.m_effect.GetValue() != 0)
    {
        if (effects != nullptr)
        {
            Varn::Entity made;
            effects->CreateEffect(made, Varn::Entity(m_entity), definition.m_effect, Varn::IdString(),
                                  Varn::IdString(), identity, 0);
        }
        PostGiverMessage(world, new HealEmitMsg(m_entity));
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::HealthGiverDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::HealthGiverDef, Tarvik::BehaviourDef>();
    type->AddField("give_time", &Tarvik::HealthGiverDef::m_giveTime);
    type->AddField("radius", &Tarvik::HealthGiverDef::m_radius);
    type->AddField("effect", &Tarvik::HealthGiverDef::m_effect);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::HealthGiver>()
{
    Get().GetOrRegisterDerived<Tarvik::HealthGiver, Tarvik::TarvikBehaviour>();
}

void RegisterHealthGiverTypes()
{
    TypeRegistry::RegisterFields<Tarvik::HealthGiverDef>();
    TypeRegistry::RegisterFields<Tarvik::HealthGiver>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterHealthGiverTypes)
