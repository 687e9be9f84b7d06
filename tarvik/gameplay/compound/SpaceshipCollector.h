#pragma once
// The debris collector of one player's ship: while it runs in build mode a
// pulse grows from the collector point to the full radius once a second;
// debris the pulse reaches is taken over, pulled in while it dissolves and
// paid for. Runs on the simulation thread.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class PlayerControllerCompound;
class SpaceshipCompound;
class World;

class SpaceshipCollector
{
public:
    SpaceshipCollector(World* world, SpaceshipCompound* ship, PlayerControllerCompound* controller);

    void Update(float dt);
    // Hides the build cursor and starts the pulse.
    void Start();
    // Shows the build cursor again and removes the pulse.
    void Stop();
    bool IsActive() const noexcept { return m_active; }
    // The bigger collector: the pulse effect becomes the blueprint named by
    // the ship's collection effect followed by the suffix, and the radius
    // the ship's collector radius plus the bonus (replacing an earlier one).
    void SetBiggerCollector(const char* effectSuffix, float sizeBonus);
    Varn::IdString GetPulseEffect() const noexcept { return m_pulseEffect; }
    // The difficulty's factor on the money a part pays.
    void SetMoneyFactor(float factor) noexcept { m_moneyFactor = factor; }
    float GetMoneyFactor() const noexcept { return m_moneyFactor; }
    // Takes over the parts among the entities (those the pulse reached; not
    // those on a death slide): each gets the fly effect, the player earns
    // money for them (at the difficulty's factor) and they are counted.
    uint32_t TakeOver(const Varn::Vector<uint32_t>& entities);

    // A part taken over: pulled once it is a free body, its dissolve
    // highlight started once.
    struct Part
    {
        uint32_t entity;
        bool highlighted;
    };

    // Pulls the parts taken over towards the collector point; a part that is
    // no free body yet is asked to become a wreck first; parts whose physics
    // has gone (their dissolve is over) are dropped.
    void UpdateParts();
    // One pull on the object at c: towards the collector point along u and
    // upwards, weaker with the distance (never below half strength).
    static Varn::Math::Vector3<float> ComputePull(const Varn::Math::Vector3<float>& u, float distance, float radius,
                                                  uint32_t power);

    float GetPulse() const noexcept { return m_pulse; }
    float GetRadius() const noexcept { return m_radius; }
    void SetRadius(float radius) noexcept { m_radius = radius; }
    void SetPoint(const Varn::Math::Vector3<float>& point) noexcept { m_point = point; }
    const Varn::Math::Vector3<float>& GetPoint() const noexcept { return m_point; }
    const Varn::Vector<Part>& GetParts() const noexcept { return m_parts; }

private:
    // The ground below the player's aim: under the mouse pointer, or a
    // little ahead of a pad player's ship; unchanged when nothing is hit.
    void UpdateCollectorPoint();
    // Entities inside the vertical cylinder of the radius around the point.
    void FindDebris(Varn::Vector<uint32_t>& out, const Varn::Math::Vector3<float>& point, float radius) const;
    void CollectDebris();
    void SetSelectorShown(bool shown);
    // A no-save effect entity of the blueprint at the collector point (the
    // empty name: none).
    void SpawnEffect(Varn::IdString blueprint);
    // The debris manager's markers of collectable parts, shown to or hidden
    // from this player's camera layer.
    void ShowDebrisMarkers(bool on);
    // The fly effect on the part's node, at the centre of its bounds.
    void AttachFlyEffect(uint32_t part);
    void UpdateSounds(float dt);

    World* m_world;
    SpaceshipCompound* m_ship;
    Varn::Vector<Part> m_parts;
    float m_radius = 0.0f;
    float m_pulse = 0.0f;
    float m_power = 0.0f;
    float m_dissolveTime = 1.5f;
    float m_height = 0.0f;
    bool m_active = false;
    float m_moneyPerPart = 1.0f;
    Varn::IdString m_pulseEffect;
    Varn::IdString m_startEffect;
    Varn::IdString m_endEffect;
    Varn::IdString m_collectedSound;
    Varn::IdString m_flyEffect;
    uint32_t m_pulseEntity;
    Varn::Math::Vector3<float> m_point{0.0f, 0.0f, 0.0f};
    float m_moneyFactor = 1.0f;
    PlayerControllerCompound* m_controller;
    // Seconds until each collected part's sound.
    Varn::Vector<float> m_soundDelays;
};
} // namespace Tarvik
