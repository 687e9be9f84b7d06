#pragma once
// The run-time ammunition of one ammunition entity (a shell, a missile, a
// beam or a flame): its definition, who fired it, at what, and who is
// credited for its damage. The ammunition manager keeps one per ammunition
// entity until the entity goes or a continuous weapon drops its beam.
#include "tarvik/gameplay/weapon/DamageOwner.h"
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/AmmoDef.h"

#include <cstdint>

namespace Tarvik
{
class AmmoInstance : public Varn::RefCounter
{
public:
    // The definition is shared with the blueprint (null for a beam or a
    // flame that has none).
    AmmoInstance(uint32_t entity, AmmoDef* definition) : m_entity(entity), m_definition(definition) {}
    ~AmmoInstance() override = default;
    AmmoInstance(const AmmoInstance&) = delete;
    AmmoInstance& operator=(const AmmoInstance&) = delete;

    // The weapon's owner, its target (the invalid id for none) and the
    // record credited for the damage (may be null).
    virtual void Init(uint32_t owner, uint32_t target, DamageOwner* damageOwner)
    {
        m_owner = owner;
        m_target = target;
        m_damageOwner = damageOwner;
    }

    uint32_t GetEntity() const noexcept { return m_entity; }
    uint32_t GetOwner() const noexcept { return m_owner; }
    uint32_t GetTarget() const noexcept { return m_target; }
    const AmmoDef* GetDefinition() const noexcept { return m_definition.get(); }
    DamageOwner* GetDamageOwner() const noexcept { return m_damageOwner.get(); }

protected:
    uint32_t m_entity;
    uint32_t m_owner = Varn::Entity::INVALID_ID;
    uint32_t m_target = Varn::Entity::INVALID_ID;
    Varn::IntrusivePtr<AmmoDef> m_definition;
    Varn::IntrusivePtr<DamageOwner> m_damageOwner;
};
} // namespace Tarvik
