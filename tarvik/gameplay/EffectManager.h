#pragma once
// The effect entities of the world: made free or hung on a parent (its node
// or one of its bones), recorded under their parents so that they can be
// found, detached and destroyed by blueprint, bone or type, and kept within
// the effect budget.
//
// The budget: only transient effects (blueprints with a LifeTimeComp) take
// part. One that no active camera would see is made without its visual
// components; those that the limits file names are tracked, the oldest of
// the lowest priority losing their visual parts when more are alive than the
// effects density allows; the lights of tracked effects are capped where
// they shine close together, and every effect light fades out shortly before
// its particle system ends.
#include "tarvik/gameplay/EffectLimits.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/Octree.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
namespace Math
{
struct Transform;
} // namespace Math
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
struct EffectComp;
struct EffectDescComp;

// An effect to hang on a parent (on its bone, 0 for none) when it arrives.
class AttachEffectMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AttachEffectMsg")
    AttachEffectMsg() = default;
    AttachEffectMsg(uint32_t blueprint, uint32_t parent, uint32_t bone)
        : m_blueprint(blueprint), m_parent(parent), m_bone(bone)
    {
    }
    uint32_t m_blueprint = 0;
    uint32_t m_parent = Varn::Entity::INVALID_ID;
    uint32_t m_bone = 0;
};

class EffectManager : public GameplayManager
{
public:
    struct Effect
    {
        Varn::Entity entity;
        Varn::IdString blueprint;
        // The grouping value of the creator ("group" of a description, the
        // type a script passed); 0 for none.
        Varn::IdString tag;
        // The parent's bone or attachment point; 0 for none.
        Varn::IdString bone;
        bool alwaysUp = false;
    };

    // Two colours of a light, diffuse then specular: the value the light
    // fades animate.
    struct Vector4Pair
    {
        Varn::Math::Vector4<float> first;
        Varn::Math::Vector4<float> second;
        Vector4Pair operator+(const Vector4Pair& o) const { return {first + o.first, second + o.second}; }
        Vector4Pair operator-(const Vector4Pair& o) const { return {first - o.first, second - o.second}; }
        Vector4Pair operator*(float f) const { return {first * f, second * f}; }
        Vector4Pair operator/(float f) const { return {first * (1.0f / f), second * (1.0f / f)}; }
    };

    // What the budget answers for an effect about to be made.
    struct Admission
    {
        bool visible = true;
        // -1: not tracked.
        int32_t priority = -1;
        bool hasLight = false;
        // The blueprint's record in the limits file, when it has one.
        bool limited = false;
    };

    struct LightFade
    {
        Varn::Entity effect;
        float delay;
        float fade;
    };

    static constexpr const char* LIMITS_FILE = "scripts/effects/effects_limits.kvp";

    // Reads the configuration and the limits file (its resource stream).
    explicit EffectManager(World* world);
    // Reads the limits from the stream instead (null: no records).
    EffectManager(World* world, Varn::SeekableStream* limits);
    ~EffectManager() override;

    // ---- Creation ----
    // An effect entity of the blueprint on the parent's node (on its bone
    // when one is named), recorded under the parent; the components of the
    // mask are left out. The invalid id when nothing was made: the parent
    // floats on water, a bone is asked of a parent without a skeleton, the
    // blueprint is not loaded (logged once per blueprint) or an unseen effect
    // has nothing left to make.
    Varn::Entity CreateEffect(Varn::Entity parent, Varn::IdString blueprint, Varn::IdString bone,
                              Varn::IdString tag, const Varn::Math::Transform& transform,
                              uint64_t excludeMask);
    // The same with an answer whether it was made; flags is the mask of
    // components to leave out.
    virtual bool CreateEffect(Varn::Entity& out, Varn::Entity parent, Varn::IdString blueprint,
                              Varn::IdString bone, Varn::IdString tag, const Varn::Math::Transform& transform,
                              uint32_t flags);
    // A free effect at the world's root; nothing is recorded. The reference
    // entity, when given, is where the budget looks (and whether it floats).
    Varn::Entity SpawnEffect(Varn::IdString blueprint, const Varn::Math::Transform& transform,
                             Varn::Entity reference = Varn::Entity());

    // ---- Queries ----
    // How many recorded effects of the blueprint the entity carries.
    virtual uint32_t CountEffects(Varn::Entity entity, Varn::IdString blueprint) const;
    bool HasEffect(Varn::Entity entity, Varn::IdString blueprint) const
    {
        return CountEffects(entity, blueprint) != 0;
    }
    // The entity's effects in the order they were made; null when it has none.
    const Varn::Vector<Effect>* GetEffects(Varn::Entity entity) const;
    // Replaces out's content by the parent's records; without any, out stays.
    void GetEntityEffects(Varn::Entity parent, Varn::Vector<Effect>& out) const;
    // The parent the effect is recorded under; the invalid entity for none.
    Varn::Entity FindParent(Varn::Entity effect) const;
    // Whether the effect counts against the effects limit.
    bool IsLimited(Varn::Entity effect) const;

    // ---- Removal ----
    // Destroys the entity's first recorded effect of the blueprint (and bone).
    virtual void RemoveEffect(Varn::Entity entity, Varn::IdString blueprint);
    void RemoveEffect(Varn::Entity entity, Varn::IdString blueprint, Varn::IdString bone);
    void RemoveEffectsWithBlueprint(Varn::Entity parent, Varn::IdString blueprint);
    void RemoveEffectsWithBone(Varn::Entity parent, Varn::IdString bone);
    void RemoveTaggedEffects(Varn::Entity parent, Varn::IdString tag);
    // The parent's entry goes, then every effect it listed.
    virtual void RemoveEntityEffects(Varn::Entity entity);
    // The first matching record goes; its effect moves to the world's root
    // where it stands and lives on by its own life time.
    void DetachEffect(Varn::Entity parent, Varn::IdString blueprint);
    void DetachEffect(Varn::Entity parent, Varn::IdString blueprint, Varn::IdString bone);
    // After the parent's skeleton changed: effects on bones hang on the new
    // skeleton's bone of the same name, or go when it has none.
    void ReattachBoneEffects(Varn::Entity parent);

    // ---- Blueprints and saves ----
    // The effects the blueprint (or the entity's own components, which then
    // leave the store) declares: saved records are taken back, descriptions
    // with a delay arrive later by message, the others are made at once.
    void CreateBlueprintEffects(const Varn::EntityBlueprint& blueprint, Varn::Entity entity);
    void CreateBlueprintEffects(Varn::EntitiesState& state, Varn::Entity entity);
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Every parent's records (but the no-save set's effects) into its
    // EffectComp of the state being saved.
    void SaveEffects(Varn::EntitiesState& state) const;

    // ---- Budget ----
    Admission Admit(uint32_t blueprintHash, const Varn::Math::Vector3<float>& position,
                    const Varn::EntityBlueprint& blueprint);
    void AfterCreation(Varn::Entity effect, const Varn::Math::Vector3<float>& position,
                       const Admission& admission);
    // Replaces the limit records by those of the stream's text; false, logged,
    // when it is no key/value text (the records read before the fault stay).
    bool LoadLimits(Varn::SeekableStream& stream);
    // "g_effects_density" changed: the effects limit follows.
    void OnDensityChanged();
    int32_t GetEffectsLimit() const noexcept { return m_effectsLimit.load(std::memory_order_relaxed); }
    int32_t GetLightsLimit() const noexcept { return m_lightsLimit; }
    uint64_t GetStripMask() const noexcept { return m_stripMask; }
    const EffectLimitTable& GetLimits() const noexcept { return m_limits; }
    size_t GetTrackedCount() const noexcept { return m_tracked.size(); }
    const Varn::Vector<LightFade>& GetLightFades() const noexcept { return m_lightFades; }
    // Whether the effect's light counts in the light limit.
    bool IsInLightOctree(Varn::Entity effect) const;

    // Pass 0: the records of destroyed effects and parents' effects go.
    void Events(uint32_t pass) override;
    void ProcessEvents(Varn::EventManager& events);
    // Light fades, then eviction above the effects limit.
    void Update(float dt, float realDt, uint32_t pass) override;

private:
    struct Tracked
    {
        Varn::Entity effect;
        int32_t priority;
    };

    void Init(Varn::SeekableStream* limits, bool fromResources);
    // Steps 1 to 5 of a creation: check position, random pick, admission,
    // the entity made whole or stripped.
    Varn::Entity Make(Varn::Entity parent, bool attached, Varn::IdString blueprint, Varn::IdString bone,
                      const Varn::Math::Transform& transform, uint64_t excludeMask, Varn::IdString& made);
    void Record(Varn::Entity parent, const Effect& effect);
    // The saved effects recorded again and the described ones made (the
    // delayed ones posted to the effect service).
    void CreateListedEffects(Varn::Entity entity, const EffectComp& saved, const EffectDescComp& described);
    // Erases the records the predicate picks (the first only unless all),
    // then destroys their effects.
    template <class Pick>
    void RemoveWhere(Varn::Entity parent, bool all, Pick&& pick);
    void DestroyEffect(Varn::Entity effect);
    void Forget(Varn::Entity effect);
    void EnforceLightLimit(const Varn::Math::Vector3<float>& position,
                           const Varn::EntityBlueprint& blueprint);
    void FadeOutForGood(Varn::Entity effect, const Vector4Pair& from, float seconds);
    void ScheduleLightFade(Varn::Entity effect);
    void Evict(Varn::Entity effect);
    bool IsFloating(Varn::Entity entity) const;

    uint64_t m_stripMask = 0;
    std::atomic<int32_t> m_effectsLimit{300};
    int32_t m_lightsLimit = 2;
    EffectLimitTable m_limits;
    Varn::Vector<Tracked> m_tracked;
    Varn::Map<uint32_t, Varn::Vector<Effect>> m_effects;
    Varn::Map<uint32_t, uint32_t> m_parentOf;
    std::unique_ptr<Octree<uint32_t>> m_lightOctree;
    Varn::Vector<LightFade> m_lightFades;
    uint64_t m_densityCallback = 0;
    // Blueprint hashes already reported as unknown, sorted.
    Varn::Vector<uint32_t> m_unknownBlueprints;
};
} // namespace Tarvik
