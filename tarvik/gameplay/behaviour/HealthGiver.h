#pragma once
// A health giver heals the units of its own team around it at a fixed
// interval. How much a unit gains and how often it may take a gift is the
// unit's own (its health record); the giver decides who is in range and
// when. Near large tanks the giver adapts its pace to theirs. Scripts can
// switch the healing off and on and hear of every pulse that healed somebody.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"

#include <cstdint>

namespace Tarvik
{
class HealthGiverDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("HealthGiverDef")

    void CollectBlueprintNames(ScenePrecache& precache) const override;

    // Seconds between two pulses.
    float m_giveTime = 5.0f;
    float m_radius = 10.0f;
    // Made on the giver after a pulse that healed somebody.
    Varn::IdString m_effect;
};

class HealthGiver : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("HealthGiver")

    // Closer than this to a large tank, the giver takes the tank's pace.
    static constexpr float PACE_DISTANCE = 7.6f;
    // The source line the "octree" report names.
    static constexpr int32_t OCTREE_REPORT_LINE = 93;

    HealthGiver() = default;
    HealthGiver(const HealthGiver& other) = default;

    void OnStart() override;
    // The interval is not saved: a restored giver takes it from its
    // definition again, with a fresh timer.
    void OnRestore() override;
    void Update(float dt) override;

    void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }
    bool IsEnabled() const noexcept { return m_enabled; }

    float m_timer = 0.0f;
    float m_interval = 0.0f;
    bool m_enabled = true;

private:
    // One healing pulse.
    void Pulse(const HealthGiverDef& definition);
};
} // namespace Tarvik
