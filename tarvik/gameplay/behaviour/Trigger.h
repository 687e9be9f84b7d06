#pragma once
// A trigger: an invisible box centred on its entity, four times the entity's
// scale each way, that tells the level scripts when entities of the chosen
// unit types come in (TriggerMsg kind 1) and go out (kind 4). What is inside
// is not saved: a restored trigger reports everything in its box again.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/TargetMask.h"

#include <cstdint>

namespace Tarvik
{
class TriggerDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("TriggerDef")

    TargetMask m_target;
};

class Trigger : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Trigger")

    // The box's half extent per unit of scale.
    static constexpr float HALF_EXTENT_PER_SCALE = 4.0f;

    Trigger();
    Trigger(const Trigger& other) = default;

    void Update(float dt) override;

    void SendEntered(uint32_t entity);
    void SendLeft(uint32_t entity);

    const Varn::UnorderedMap<uint32_t, bool>& GetInside() const noexcept { return m_inside; }

private:
    Varn::Vector<Varn::Entity> m_found;
    Varn::Vector<Varn::Entity> m_candidates;
    // Used as a set: the matching entities reported as entered and not yet as left.
    Varn::UnorderedMap<uint32_t, bool> m_inside;
};
} // namespace Tarvik
