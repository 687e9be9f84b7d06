#pragma once
// The run-time state of every turret of every turret entity, one state per
// entry of the entity's "Turrets", in that order. The turret manager owns
// the store; the aiming writes the artillery launch of a turret into its
// state, from where the artillery shell takes it.
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
struct TurretState
{
    // Modes (set by the aim service).
    static constexpr uint32_t MODE_STOPPED = 0;
    static constexpr uint32_t MODE_SEARCHING = 1;
    static constexpr uint32_t MODE_RESETTING = 2;
    static constexpr uint32_t MODE_AIMING = 3;

    // Statuses reported for the followed target.
    static constexpr int32_t STATUS_UNKNOWN = 0;
    static constexpr int32_t STATUS_AIMING = 1;
    static constexpr int32_t STATUS_IN_RANGE = 2;
    static constexpr int32_t STATUS_ON_AIM = 4;

    uint32_t m_entity = 0;
    // The target followed now, and one the aim service imposes; -1 none.
    int32_t m_target = -1;
    int32_t m_requestedTarget = -1;
    Varn::IdString m_name;
    // The entity's record of this turret.
    Varn::SharedPtr<Turret> m_turret;
    uint32_t m_mode = MODE_STOPPED;
    int32_t m_lastStatus = 0;
    // The kind of the steered weapon's definition (0 none); the aiming
    // takes it as the target mode.
    uint32_t m_weaponKind = 0;
    // The speed of the steered weapon's shots; -1 when unknown.
    float m_projectileSpeed = -1.0f;

    // The last artillery launch the aiming computed.
    Varn::Math::Vector3<float> m_targetPosition = Varn::Math::Vector3<float>::ZERO;
    // Degrees.
    float m_launchAngle = 45.0f;
    float m_launchSpeed = 10.0f;
    float m_gravity = 147.15f;

    // The instant shot whose tracer the turret's weapon draws (-1 none).
    int32_t m_shotHandle = -1;
    // A new shot handle; the followed target is dropped with it.
    void InitHandle(int32_t shot)
    {
        m_shotHandle = shot;
        m_target = -1;
    }
};

class TurretMemMgr
{
public:
    TurretMemMgr() = default;
    TurretMemMgr(const TurretMemMgr&) = delete;
    TurretMemMgr& operator=(const TurretMemMgr&) = delete;

    // A new state for the turret, after the entity's earlier ones. Null for
    // a null record.
    TurretState* AddTurret(uint32_t entity, const Varn::SharedPtr<Turret>& turret);
    // The entity's first state of that name, or null.
    TurretState* FindTurret(uint32_t entity, Varn::IdString name) const;
    // Replaces the list's content with the entity's states in turret order;
    // an entity without turrets leaves the list as it was.
    void GetTurretStates(uint32_t entity, Varn::Vector<TurretState*>& states) const;
    // Appends the states of every entity (entities in no set order, each
    // entity's states in turret order).
    void CollectAllStates(Varn::Vector<TurretState*>& states) const;
    // Frees every state of the entity; whether it had any.
    bool Remove(uint32_t entity);
    bool Contains(uint32_t entity) const { return m_states.find(entity) != m_states.end(); }

private:
    Varn::UnorderedMap<uint32_t, Varn::Vector<Varn::UniquePtr<TurretState>>> m_states;
};
} // namespace Tarvik
