#pragma once
// How an entity falls apart when it dies: the explosion, the damage its death
// releases and the debris parts that fly off. DestroyComp keeps the patterns
// of an entity by name and, once the entity is loaded, a cache of each with
// the debris meshes and physics meshes that are actually loaded, so that a
// death needs no file-name work.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// "type" values.
enum DestroyPatternType : uint32_t
{
    DESTROY_MESH = 0,
    DESTROY_SKELETON = 1,
};

// "explosion_type" values.
enum ExplosionType : uint32_t
{
    EXPLOSION_NONE = 0,
    EXPLOSION_CENTERED = 1,
    EXPLOSION_DIRECTIONAL = 2,
};

struct DestroyPattern
{
    VARN_TYPE_NAME("DestroyPattern")

    uint32_t m_type = DESTROY_MESH;
    uint32_t m_explosionType = EXPLOSION_NONE;
    uint32_t m_explosionMinPower = 0;
    uint32_t m_explosionMaxPower = 0;
    Varn::IdString m_explosionEffect;
    // File-name stems of the debris parts ("<prefix>_p<n>.mesh").
    Varn::IdString m_partPrefix;
    Varn::IdString m_partPrefixCenter;
    Varn::IdString m_partPostfix;
    Varn::IdString m_partEffect;
    Varn::IdString m_partMaterial;
    Varn::IdString m_partMaterialCenter;
    Varn::IdString m_partPhysicsMaterial{"debris"};
    float m_partMass = 400.0f;
    float m_partSleepThreshold = 0.0f;
    float m_partRestOffset = 0.0f;
    float m_partContactOffset = 0.0f;
    float m_partLifetime = -1.0f;
    bool m_partCustomDissolve = false;
    // Shared between the copies of the pattern.
    Varn::IntrusivePtr<DamagePattern> m_damagePattern;
};

// What the cache rebuild asks of the resources: whether a file is loaded,
// never loading it. Handles are the IdStrings of the file names.
class LoadedResourceLookup
{
public:
    virtual ~LoadedResourceLookup() = default;
    virtual bool IsMeshLoaded(uint32_t handle) const = 0;
    virtual bool IsPhysicsMeshLoaded(uint32_t handle) const = 0;
};

class DestroyComp;

// One destroy pattern resolved against the loaded resources.
class CachedDestroyPattern : public Varn::RefCounter
{
public:
    struct PhysicalPart
    {
        uint32_t m_mesh;
        Varn::IdString m_material;
        Varn::Math::Vector3<float> m_offset;
        uint32_t m_physicsMesh;
        // The bone's position in the skeleton's bone list; -1 for none.
        int16_t m_bone;
    };
    struct BoneMesh
    {
        uint32_t m_mesh;
        Varn::IdString m_material;
        int16_t m_bone;
    };

    // bones: the skeleton's bone names in skeleton order, or null without a
    // skeleton; centre: the middle of the entity mesh's bounds.
    CachedDestroyPattern(const DestroyComp& owner, const DestroyPattern& pattern,
                         const Varn::Math::Vector3<float>& centre, const Varn::Vector<Varn::UtfString>* bones,
                         const LoadedResourceLookup& resources);

    Varn::IdString m_explosionEffect;
    // Not owned: valid while the owning DestroyComp keeps its patterns.
    const DamagePattern* m_damagePattern = nullptr;
    bool m_collectable = false;
    bool m_skeletal = false;
    uint32_t m_explosionType = EXPLOSION_NONE;
    uint32_t m_explosionMinPower = 0;
    uint32_t m_explosionMaxPower = 0;
    Varn::IdString m_partEffect;
    float m_partMass = 0.0f;
    float m_partSleepThreshold = 0.0f;
    float m_partRestOffset = 0.0f;
    float m_partContactOffset = 0.0f;
    float m_partLifetime = 0.0f;
    bool m_partCustomDissolve = false;
    uint8_t m_collisionGroup = 0;
    Varn::IdString m_partPhysicsMaterial;
    Varn::Vector<PhysicalPart> m_physicalParts;
    // Parts without a physics mesh: of mesh patterns, of skeleton patterns.
    Varn::Vector<uint32_t> m_looseMeshes;
    Varn::Vector<BoneMesh> m_boneMeshes;
};

class DestroyComp
{
public:
    VARN_TYPE_NAME("DestroyComp")

    DestroyComp() = default;
    // The copy shares the cached patterns; the damage patterns they point to
    // are shared by count with the copied destroy patterns.
    DestroyComp(const DestroyComp& other) = default;
    DestroyComp& operator=(const DestroyComp& other) = default;

    // Resolves every pattern anew (see CachedDestroyPattern).
    void RebuildCache(const Varn::Math::Vector3<float>& centre, const Varn::Vector<Varn::UtfString>* bones,
                      const LoadedResourceLookup& resources);
    // The pattern cached under the name, else the one under "default", else null.
    Varn::IntrusivePtr<CachedDestroyPattern> FindCached(Varn::IdString name) const;

    Varn::UnorderedMap<Varn::IdString, DestroyPattern> m_destroyPatterns;
    Varn::UnorderedMap<Varn::IdString, Varn::IntrusivePtr<CachedDestroyPattern>> m_cache;
    bool m_spawnCollectableParts = false;
};
} // namespace Tarvik
