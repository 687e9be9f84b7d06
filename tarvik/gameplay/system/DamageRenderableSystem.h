#pragma once
// Hit entities flash: a hit puts a highlight mesh over the entity and drives
// its Fresnel and blend colours every tick, each hit starting a short flash
// that fades on a sine curve, stronger hits flashing brighter and longer,
// the colour turning from white to yellow, orange and red as health falls.
// Hits on a shield drive "cShield" on the entity's own proxy instead. Each
// player's HUD damage element learns how strongly the player's ship
// flashes. Runs on the local server's thread.
#include "tarvik/gameplay/GameplaySystems.h"
#include "varn/IdString.h"
#include "varn/UniquePtr.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class EventManager;
class RenderableProxy;
} // namespace Varn

namespace Tarvik
{
class ShieldDamageMsg;

// One damage report of event channel 109, written by the health manager
// when an entity with health left takes damage.
struct DamageFlashEvent
{
    uint32_t entity;
    // Health over maximum health after the hit.
    float health;
    // 1 for a weak hit.
    uint32_t weak;
    float damage;
};
static_assert(sizeof(DamageFlashEvent) == 16, "channel 109 records are 16 bytes");

// The flash state of one entity, pooled.
struct DamageFlash
{
    // Start times of the running flashes, oldest first.
    Varn::Vector<float> flashes;
    uint8_t inUse = 0;
    // The flashes' alpha multiplier.
    float scale = 0.0f;
    // 1: "cShield" on the entity's own proxy; 0: the highlight overlay.
    uint32_t shield = 0;
    float elapsed = 0.0f;
    float lastFlash = 0.0f;
    float health = 1.0f;
    float intensity = 0.0f;
    float duration = 0.0f;
};

class DamageRenderableSystem : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("DamageRenderableSystem")
    static constexpr uint32_t DAMAGE_CHANNEL = 109;
    static constexpr uint32_t DESTROYED_CHANNEL = 0;
    static constexpr const char* RESOURCE_GROUP = "DamageRenderable";
    static constexpr const char* HIGHLIGHT = "base/damage_highlight";
    static constexpr const char* HIGHLIGHT_SKINNED = "base/damage_highlight_skinned";

    // Reads the configuration, has the render thread make the resource
    // group and registers the handler of ShieldDamageMsg.
    explicit DamageRenderableSystem(World* world);
    // Frees the records and has the resource group destroyed.
    ~DamageRenderableSystem() override;

    // Pass 0: ProcessEvents with the world's event manager, then the damage
    // channel is emptied.
    void Events(uint32_t pass) override;
    // Advances the flashes by dt (realDt unused).
    void Update(float dt, float realDt, uint32_t pass) override;

    // Destroyed entities (channel 0), then damage (channel 109); neither
    // channel is cleared.
    void ProcessEvents(Varn::EventManager& events);
    void OnDamage(const DamageFlashEvent& event);
    void OnShieldDamage(uint32_t entity);
    void OnEntityDestroyed(uint32_t entity);
    void UpdateFlashes(float dt);

    // Null when the entity does not flash.
    const DamageFlash* FindFlash(uint32_t entity) const;
    size_t GetFlashCount() const noexcept { return m_flashes.size(); }
    size_t GetPoolSize() const noexcept { return m_flashPool.size(); }
    float GetFlashTimeGap() const noexcept { return m_flashTimeGap; }
    float GetFlashTime() const noexcept { return m_flashTime; }
    float GetMaxDamage() const noexcept { return m_maxDamage; }

    // (1 - sin(pi t / (2 duration)))^2 while t is below the duration.
    static float FlashCurve(float t, float duration);
    // 1 to 5 with the damage up to the maximum.
    float FlashStrength(float damage) const;
    // cBlendColor1's colour and cBlendColor2 by the health fraction.
    static void BlendColours(float health, float (&colour1)[3], float (&colour2)[4]);

private:
    DamageFlash* TakeRecord();
    void FreeRecord(size_t index);
    // The overlay of the entity: its first mesh proxy drawing a highlight.
    Varn::RenderableProxy* FindOverlay(uint32_t entity) const;
    Varn::RenderableProxy* FindFirstProxy(uint32_t entity) const;

    // Sorted by entity id.
    Varn::Vector<std::pair<uint32_t, DamageFlash*>> m_flashes;
    Varn::Vector<Varn::UniquePtr<DamageFlash>> m_flashPool;
    float m_flashTimeGap = 0.05f;
    float m_flashTime = 0.05f;
    float m_maxDamage = 275.0f;
    Varn::IdString m_highlight{HIGHLIGHT};
    Varn::IdString m_highlightSkinned{HIGHLIGHT_SKINNED};
};
} // namespace Tarvik
