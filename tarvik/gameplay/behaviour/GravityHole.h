#pragma once
// The gravity hole: what the player's charged laser leaves on the ground.
// While the player holds the charge it grows rings on the floor below it,
// one per charge of its definition; the laser's release (a
// GravityHoleTiggeredEvent with the firing player's id) fixes the rings'
// reach from the time it charged, opens a tornado and, for the tornado's
// lifetime, pulls debris and wrecks into itself, curves enemy shots into it
// and kills the enemy units and props its rings can take. Then it closes and
// destroys its own entity.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class PhysicsObject;
struct ParticleDescComp;
struct Node;
class Serializer;
} // namespace Varn

namespace Tarvik
{
class GravityHoleDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("GravityHoleDef")

    struct GravityCharge
    {
        VARN_TYPE_NAME("GravityCharge")

        struct Progress
        {
            VARN_TYPE_NAME("Progress")

            // 0 before start_time; from there the radius runs from
            // start_radius to end_radius and stays at end_radius after
            // end_time.
            float RadiusAt(float t) const;
            bool IsActiveAt(float t) const { return t >= m_startTime; }

            float m_startTime = 0.0f;
            float m_endTime = 0.0f;
            float m_startRadius = 0.0f;
            float m_endRadius = 0.0f;
            Varn::IdString m_slowdownBlueprint;
            Varn::IdString m_dirtBlueprint;
        };

        // The largest radius of the entries active at t; 0 when none is.
        float RadiusAt(float t) const;

        Varn::Vector<Progress> m_progress;
        // Navigation cost-type bits of the props the ring destroys.
        uint32_t m_propType = 0;
        // Units whose health is at most this die in the ring.
        float m_unitHealth = 0.0f;
        bool m_showRadius = false;
    };

    void CollectBlueprintNames(ScenePrecache& precache) const override;

    float m_repulsionDestroyRadius = 0.0f;
    float m_repulsionPower = 0.0f;
    float m_destroyRadius = 0.0f;
    float m_debrisGravityPower = 0.0f;
    float m_wreckGravityPower = 0.0f;
    // Seconds the hole stays open after the trigger.
    float m_tornadoLifetime = 0.0f;
    float m_ammoSlowdown = 0.0f;
    float m_ammoGravityPower = 0.0f;
    Varn::IdString m_windBlueprint;
    Varn::IdString m_portalBlueprint;
    Varn::IdString m_radiusBlueprint;
    Varn::IdString m_tornadoBlueprint;
    Varn::IdString m_openBlueprint;
    Varn::IdString m_closeBlueprint;
    Varn::IdString m_extendBlueprint;
    Varn::Vector<GravityCharge> m_charges;
};

class GravityHole : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("GravityHole")

    enum State : int32_t
    {
        STATE_CLOSING = 0,
        STATE_OPENING = 1,
        STATE_ACTIVE = 2,
    };

    // The candidates are searched again this often while the hole is active.
    static constexpr float CANDIDATE_SEARCH_INTERVAL = 0.15f;
    // Down to this far below the hole the floor is looked for.
    static constexpr float FLOOR_RAY_LENGTH = 200.0f;

    struct Ring
    {
        float radius;
        uint32_t propMask;
        float unitHealth;
    };

    struct Pulled
    {
        uint32_t entity;
        Varn::PhysicsObject* object;
        bool debris;
        bool wreck;
        Varn::Node* node;
    };

    GravityHole();
    GravityHole(const GravityHole& other);
    ~GravityHole() override = default;

    void Update(float dt) override;
    void OnStart() override { m_initialised = false; }
    bool HandlesOwnDestruction() const override { return true; }
    // The hole is no target of its own contacts.
    void OnContact(uint8_t, uint32_t, uint8_t, const Varn::Math::Vector3<float>&, const Varn::Math::Vector3<float>&,
                   const Varn::Math::Vector3<float>&) override
    {
    }

    // The release: the rings from the time charged, then the open phase (or
    // at once the closing one when no ring reaches anything).
    void Trigger(uint64_t owner);

    // The prop mask and unit health the rings reach at a horizontal distance.
    uint32_t PropMaskAt(float distance) const;
    float UnitHealthAt(float distance) const;
    float LargestRingRadius() const;

    // The force the hole pulls a loose piece with: an impulse of
    // g * strength * (direction + (0, 0, 0.5)) at the point, g =
    // clamp(1 - distance / radius, 0.5, 1).
    static void ApplyGravityPull(Varn::PhysicsObject& object, const Varn::Math::Vector3<float>& point,
                                 const Varn::Math::Vector3<float>& direction, float distance, float radius,
                                 uint32_t strength);

    Varn::Vector<Ring> m_rings;
    Varn::Vector<uint32_t> m_candidates;
    Varn::Vector<uint32_t> m_pulledUnits;
    Varn::Vector<uint32_t> m_radiusDisplays;
    uint32_t m_wind = 0xFFFFFFFFu;
    uint32_t m_portal = 0xFFFFFFFFu;
    uint32_t m_tornado = 0xFFFFFFFFu;
    float m_openingTime = 0.0f;
    float m_activeTime = 0.0f;
    float m_searchTimer = 0.0f;
    float m_searchInterval = 0.0f;
    float m_pullRadius = 0.0f;
    float m_remainingLife = 0.0f;
    int32_t m_state = STATE_OPENING;
    bool m_initialised = false;
    uint64_t m_owner = 0;
    Varn::Vector<Pulled> m_pullList;

private:
    const GravityHoleDef* Definition() const;
    void FirstUpdate();
    void OpeningStep();
    void SpinDisplays(float dt);
    void CaptureAmmo();
    void PullStep(float dt);
    void SearchCandidates(float radius);
    void TreatCandidates(uint32_t team, bool hasTeam);
    void ApplyPullForces();
    // The sparks a captured shot flies on as (null when the data lacks them).
    const Varn::ParticleDescComp* CapturedShotSparks() const;
    void ClosingCountdown(float dt);
    // An entity of the blueprint at the transform, kept out of saves; the
    // invalid id for an empty name.
    uint32_t Spawn(Varn::IdString blueprint, const Varn::Math::Vector3<float>& position);
    // Casts down from the hole; false when nothing of the groups is below it.
    bool FindFloor(bool withDestructibles, Varn::Math::Vector3<float>& point, float& distance) const;
    bool HolePosition(Varn::Math::Vector3<float>& position) const;
};

// Text form of navigation cost-type bits: the names joined with "|".
bool SerializeCostTypeMask(Varn::Serializer* serializer, void* field, const char* name);
} // namespace Tarvik
