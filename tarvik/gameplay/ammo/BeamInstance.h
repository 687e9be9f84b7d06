#pragma once
// Continuous ammunition: a beam that redraws itself every frame from what
// the ammunition manager's queries found (hit effects, length, glow, width,
// loop pitch, chain lightning), and a flame made of a chain of boxes that
// follow the nozzle with a limited turn rate.
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <utility>

namespace Tarvik
{
struct BeamComp;
struct FlameComp;

class BeamInstance : public AmmoAbstract
{
public:
    struct Hit
    {
        // Along the beam, from the muzzle.
        float m_distance = 0.0f;
        Varn::IdString m_effect;
        // The beam ends here.
        bool m_stop = false;
    };
    using ShownEffect = std::pair<uint32_t, Varn::IdString>;

    BeamInstance(World* world, AmmoManager* manager, const BeamComp& comp, uint32_t entity);
    // Destroys every shown effect entity.
    ~BeamInstance() override;

    void Stop() override;
    void Update(float dt) override;

    void AddHit(float distance, Varn::IdString effect, bool stop);
    // Bolts of one lightning volley: the count, fewer while the damage
    // factor is below half its maximum.
    static uint32_t GetLightningBoltCount(uint32_t count, float factor, float factorMax);

    const BeamAmmoDef* GetBeamDef() const noexcept { return static_cast<const BeamAmmoDef*>(m_definition); }
    const Varn::Vector<Hit>& GetHits() const noexcept { return m_hits; }
    const Varn::Vector<ShownEffect>& GetShownEffects() const noexcept { return m_shown; }
    uint32_t GetLastTarget() const noexcept { return m_lastTarget; }
    void SetLastTarget(uint32_t target) noexcept { m_lastTarget = target; }
    uint32_t GetCurrentTarget() const noexcept { return m_currentTarget; }
    void SetCurrentTarget(uint32_t target) noexcept { m_currentTarget = target; }
    float GetCurrentDamageFactor() const noexcept { return m_currentDamageFactor; }
    void SetCurrentDamageFactor(float factor) noexcept { m_currentDamageFactor = factor; }
    float GetDesiredDamageFactor() const noexcept { return m_desiredDamageFactor; }
    void SetDesiredDamageFactor(float factor) noexcept { m_desiredDamageFactor = factor; }
    float GetFallbackLength() const noexcept { return m_fallbackLength; }
    void SetFallbackLength(float length) noexcept { m_fallbackLength = length; }
    bool GetRampSkip() const noexcept { return m_rampSkip; }
    void SetRampSkip(bool skip) noexcept { m_rampSkip = skip; }

private:
    void UpdateLightning(float dt);
    void DestroyShownEffects();

    Varn::Vector<Hit> m_hits;
    Varn::Vector<ShownEffect> m_shown;
    uint32_t m_lastTarget = Varn::Entity::INVALID_ID;
    uint32_t m_currentTarget = Varn::Entity::INVALID_ID;
    float m_currentDamageFactor = 1.0f;
    float m_desiredDamageFactor = 1.0f;
    float m_fallbackLength = 0.0f;
    bool m_rampSkip = false;
    float m_lightningTimer = 0.0f;
    float m_lightningCooldown = 0.0f;
};

class FlameInstance : public AmmoAbstract
{
public:
    FlameInstance(World* world, AmmoManager* manager, const FlameComp& comp, uint32_t entity);
    ~FlameInstance() override;

    // The base launch, then as many boxes as the definition's "box_count".
    void Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner) override;
    void Stop() override {}
    void Update(float dt) override;

    const FlameAmmoDef* GetFlameDef() const noexcept { return static_cast<const FlameAmmoDef*>(m_definition); }
    const FlameData& GetFlameData() const noexcept { return m_flameData; }

private:
    FlameData m_flameData;
};
} // namespace Tarvik
