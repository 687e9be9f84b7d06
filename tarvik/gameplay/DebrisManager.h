#pragma once
// The parts an entity breaks into when its destroy pattern plays: physical
// pieces thrown by the explosion, loose pieces left where it stood, pieces
// hung on its owner's bones, and collectable parts that glow and can be
// picked up in build mode. The manager keeps the number of parts within the
// parts density, spreads the spawning of many destructions over frames,
// spawns fewer parts off screen, and dissolves or removes parts whose life
// time ends.
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/math/Transform.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class ConsoleCommandHandle;
class EntitiesState;
} // namespace Varn

namespace Tarvik
{
class CachedDestroyPattern;

class DebrisManager : public GameplayManager
{
public:
    // At most this many spawn batches a frame.
    static constexpr uint32_t SPAWN_BATCHES = 5;
    // Off-screen destructions beyond this many waiting lose their ordinary parts.
    static constexpr size_t OFF_SCREEN_QUEUE_LIMIT = 7;
    static constexpr const char* DEBRIS_LIGHT = "effects/projectiles_and_trails/debris_light";

    struct Expiry
    {
        uint32_t part;
        float left;
    };
    struct PartLight
    {
        uint32_t part;
        uint32_t light;
    };
    struct Request
    {
        Varn::Math::Transform transform;
        Varn::IntrusivePtr<CachedDestroyPattern> pattern;
    };

    explicit DebrisManager(World* world);
    ~DebrisManager() override;

    // Breaks the entity (at its world transform) into the pattern's parts;
    // effects: the parts may carry the pattern's part effect.
    void SpawnDebris(Varn::Entity entity, const Varn::Math::Transform& transform,
                     const CachedDestroyPattern& pattern, bool effects);
    // Retires parts beyond the maxima, expires parts, spawns the deferred
    // destructions and draws the sleep labels.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The build mode's lights of the collectable parts, for its camera's layer.
    void SetLightsVisible(uint8_t bits, bool on);
    // The debris collector's name for the same switch: the lights are the
    // markers of the parts it can collect.
    void SetCameraLayer(uint8_t bit, bool on) { SetLightsVisible(bit, on); }
    // A collected part: its light goes, and its entry.
    void RemovePart(uint32_t part);
    void RemoveOrdinaryPart(uint32_t part);

    // "g_parts_density" changed: the preset is applied again.
    void ApplyDensity();
    // The density preset's numbers.
    float GetPartEffectChance() const noexcept { return m_effectChance; }
    int32_t GetPartMaxNumber() const noexcept { return m_maxNumber; }
    float GetPartLifetime() const noexcept { return m_lifetime; }
    const Varn::Vector<uint32_t>& GetOrdinaryParts() const noexcept { return m_ordinary; }
    const Varn::Vector<uint32_t>& GetCollectableParts() const noexcept { return m_collectable; }
    const Varn::Vector<Expiry>& GetExpiries() const noexcept { return m_expiry; }
    const Varn::Vector<PartLight>& GetLights() const noexcept { return m_lights; }
    size_t GetOnScreenQueueSize() const noexcept { return m_onScreen.size(); }
    size_t GetOffScreenQueueSize() const noexcept { return m_offScreen.size(); }
    uint32_t GetSpawnCounter() const noexcept { return m_spawnCounter; }
    bool GetSleepLabels() const noexcept { return m_sleepLabels; }
    uint8_t GetLightsMask() const noexcept { return m_lightsMask; }
    bool GetLightsOn() const noexcept { return m_lightsOn; }
    // The "r_draw_part_sleep" command: one boolean word switches the labels.
    void OnSleepCommand(const Varn::Vector<Varn::UtfString>& words);

private:
    void SpawnParts(const Varn::Math::Transform& transform, const CachedDestroyPattern& pattern, bool fx,
                    bool offScreen);
    void SpawnPart(const Varn::Math::Transform& transform, const CachedDestroyPattern& pattern, size_t part,
                   bool fx);
    void SpawnLoosePiece(Varn::Entity entity, const Varn::Math::Transform& transform, uint32_t mesh);
    void SpawnBonePiece(Varn::Entity entity, const Varn::Math::Transform& transform,
                        const Varn::Math::Transform& bone, uint32_t mesh, Varn::IdString material);
    Varn::Entity MakePiece(const Varn::Math::Transform& transform, uint32_t mesh, Varn::IdString material);
    void ShowLight(uint32_t light) const;
    void DrawSleepLabels() const;
    bool OnScreen(const Varn::Math::Vector3<float>& position) const;

    float m_effectChance = 1.0f;
    int32_t m_maxNumber = 600;
    float m_lifetime = 600.0f;
    float m_collectableLifetime = 60.0f;
    float m_dissolveTime = 2.0f;
    int32_t m_collectableMax = 300;
    float m_margin = 10.0f;
    float m_floatingChance = 0.5f;
    float m_defaultSleepThreshold = 10.0f;
    Varn::IdString m_lightBlueprint;
    uint32_t m_spawnCounter = 0;
    // Newest first.
    Varn::Vector<uint32_t> m_collectable;
    Varn::Vector<uint32_t> m_ordinary;
    Varn::Vector<Request> m_onScreen;
    Varn::Vector<Request> m_offScreen;
    Varn::Vector<Expiry> m_expiry;
    Varn::Vector<PartLight> m_lights;
    uint8_t m_lightsMask = 0;
    bool m_lightsOn = false;
    bool m_sleepLabels = false;
    uint64_t m_densityCallback = 0;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_sleepCommand;
};
} // namespace Tarvik
