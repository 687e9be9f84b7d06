#pragma once
// One chunk of a destructible building. A hard impact destroys it, a softer
// one plays its hit effect; a broken joint counts with its building and may
// play joint-break and fire effects; a chunk thrown too far from its
// building destroys itself, and a small chunk that lost all its joints does
// so after a while. Its own destruction tells the building, releases its
// joints and removes its body before the health manager plays its destroy
// pattern; a chunk in a blocked path dissolves instead.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class Building;

class ChunkDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("ChunkDef")

    void CollectBlueprintNames(ScenePrecache& precache) const override;

    // Contact impulse along the normal above which the chunk is destroyed.
    float m_breakForce = 10000.0f;
    // ... above which the hit effect plays.
    float m_hitEffectForce = 5000.0f;
    Varn::UtfString m_hitEffect{"effects/destructibles/destructible_concrete"};
    float m_onFireProbability = 0.5f;
    // Seconds since the chunk's previous joint break before joint-break effects play again.
    float m_breakJointEffectTimeout = 1.0f;
    float m_smallChunkSuicideTimeout = 10.0f;
};

// Asks the entity service to dissolve an entity over time seconds.
class DissolveEntityMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DissolveEntityMsg")
    DissolveEntityMsg(uint32_t entity, float time, bool flag) : m_entity(entity), m_time(time), m_flag(flag)
    {
    }

    uint32_t m_entity;
    float m_time;
    // The dissolve's look.
    bool m_flag;
};

class Chunk : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Chunk")

    Chunk() = default;
    Chunk(const Chunk& other) = default;

    void OnEntityDestroyed() override;
    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;
    void OnJointBroken(uint32_t otherEntity) override;
    void OnWake(Varn::PhysicsObject* object) override;
    bool HandlesOwnDestruction() const override { return true; }
    void OnDestroyEvent(Varn::IdString kind) override;

    // The behaviour manager runs the timer of a small chunk without joints.
    virtual bool UpdateLifetime(float dt) { return TickSuicide(dt); }
    // True once the timer has run out (the destroy request is written then).
    bool TickSuicide(float dt);

    // The building behaviour of the chunk's owner, or null.
    Building* FindBuilding() const;
    // Releases every joint of the chunk's body, telling the chunks at their other ends.
    void ReleaseJoints();
    void SpawnHitEffect(const Varn::Math::Vector3<float>& point);

    const ChunkDef* GetChunkDef() const { return static_cast<const ChunkDef*>(GetDefinition()); }

    float m_lastJointBreakTime = 0.0f;
    bool m_hadJointBreak = false;
    // Set by the building.
    float m_chunkExtinctRadius = 10.0f;
    bool m_smallChunk = false;
    float m_suicideTime = 0.0f;
    Varn::Math::Vector3<float> m_buildingOrigin = Varn::Math::Vector3<float>::ZERO;

private:
    void WriteDestroyRequest() const;
};

struct EffectDescComp;

// The effect list of the entity's blueprint (through its BlueprintComp), or null.
const EffectDescComp* FindBlueprintEffects(World* world, uint32_t entity);
// Every effect of the group in the list, hung on the entity: on its bone or
// attachment when one is named, else at the offset.
void AttachChunkEffects(World* world, uint32_t entity, const EffectDescComp* effects, Varn::IdString group,
                        const Varn::Math::Vector3<float>& offset, Varn::IdString bone);
} // namespace Tarvik
