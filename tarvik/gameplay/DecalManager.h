#pragma once
// Decals: the marks hits, explosions and destroyed units leave on the
// ground. Each is an ordinary entity made from a decal blueprint. The
// manager probes the surface under a requested decal, fits the decal to it
// and creates it; its store remembers the live decals, sorts them into the
// limit groups of "scripts/decals/decal_limits.kvp" (a group's limit is its
// rank: lower ranks give way to higher ones), keeps one spatial index per
// distinct limit, protects the newest decals and picks those that go when
// there are too many.
//
// Threads: the local server's game thread only.
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/Octree.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <list>
#include <memory>

namespace Varn
{
class EntitiesState;
class EventManager;
class PhysicsBatchQuery;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
class DecalManager;
class World;

// The run-time record of one decal.
struct DecalInstance
{
    Varn::IdString m_group;
    DecalManager* m_manager = nullptr;
    // Seconds it grows in over and later fades out over.
    float m_fadeTime = 0.0f;
    bool m_visible = true;
};

// A running scale fade of a decal entity: growing in, or shrinking out
// before the entity goes (destroy set).
struct DecalFade
{
    uint32_t m_entity = 0;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
    Varn::Math::Vector3<float> m_target;
    bool m_destroy = false;
};

// A decal waiting for its probe rays' results.
struct PendingDecal
{
    Varn::IdString m_decal;
    Varn::Math::Quaternion<float> m_orientation;
    Varn::Math::Vector3<float> m_position;
    Varn::Math::Vector3<float> m_scale;
    float m_fadeTime = 0.0f;
    Varn::Math::Vector3<float> m_blueprintScale;
    int32_t m_hits = 0;
    Varn::Math::Vector3<float> m_probeOrigin;
    Varn::Math::Vector3<float> m_normalSum;
    float m_nearest = 3.4028235e38f;
    float m_farthest = -3.4028235e38f;
    Varn::Vector<Varn::Entity> m_chunkHits;
};

// The live decals, their group indexes and the newest ones.
class DecalMemManager : public Varn::RefCounter
{
public:
    using Index = Octree<uint32_t>;

    DecalMemManager(World* world, DecalManager* manager);
    ~DecalMemManager() override;
    DecalMemManager(const DecalMemManager&) = delete;
    DecalMemManager& operator=(const DecalMemManager&) = delete;

    // Records the decal (its instance when it is recorded already) and
    // places it in its group's index at the transform's position.
    Varn::SharedPtr<DecalInstance> Add(Varn::Entity entity, const Varn::Math::Transform& transform,
                                       Varn::IdString group, float fadeTime);
    // Erases the decal's record, index entries and newest-list entry.
    void Forget(Varn::Entity entity);
    // The overlap rule for a new decal of the group at the transform: the
    // decals it pushes away (its own group's and lower-ranked ones) are
    // appended to the list; false when a higher-ranked decal lies there.
    bool CanPlace(const Varn::Math::Transform& transform, Varn::Vector<Varn::Entity>& list,
                  Varn::IdString group);
    // The decals to remove when there are too many: the lowest-ranked
    // group's decals out of every player's view (false: protection does not
    // apply), else the lowest-ranked group's decals (true).
    bool CollectEvictionCandidates(Varn::Vector<Varn::Entity>& list);
    // The decals whose position lies in the box, from every index.
    void QueryBox(const Varn::Math::Aabb<float>& box, Varn::Vector<Varn::Entity>& list) const;

    DecalInstance* Find(uint32_t entity) const;
    bool IsNewest(uint32_t entity) const;
    const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>>& GetLimited() const noexcept
    {
        return m_limited;
    }
    const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>>& GetUnlimited() const noexcept
    {
        return m_unlimited;
    }
    const std::list<uint32_t>& GetNewest() const noexcept { return m_newest; }
    // The limit groups' index ranks in index order.
    size_t GetIndexCount() const noexcept { return m_indexes.size(); }

private:
    struct IndexEntry
    {
        Varn::IdString group;
        uint32_t rank = 0;
        std::unique_ptr<Index> index;
    };
    uint32_t RankOf(Varn::IdString group) const;
    // Where the index of the rank is, or would go, in rank order.
    Varn::Vector<IndexEntry>::iterator IndexSlot(uint32_t rank);
    IndexEntry& IndexFor(Varn::IdString group);
    Varn::Entity EntityOf(uint32_t id) const;

    Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>> m_limited;
    Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>> m_unlimited;
    // Ordered by rank (the group limit as an unsigned number).
    Varn::Vector<IndexEntry> m_indexes;
    std::list<uint32_t> m_newest;
    World* m_world;
    DecalManager* m_manager;
    float m_maxDistance = 0.3f;
    int32_t m_newProtection = 10;
    Varn::IdString m_unlimitedGroup;
};

class DecalManager : public GameplayManager
{
public:
    static constexpr int32_t RAY_CAPACITY = 1200;
    static constexpr const char* LIMITS_FILE = "scripts/decals/decal_limits.kvp";

    explicit DecalManager(World* world);
    ~DecalManager() override;

    // The limit groups from a KVP text: every top-level node a group with
    // its limit, its children the decal blueprints of the group; then the
    // group "unlimited" at -1. False when the text does not read.
    bool LoadLimits(Varn::SeekableStream& stream);

    // A new entity whose blueprint leaves a decal at its node.
    void RegisterDecalDesc(Varn::Entity entity, const Varn::EntityBlueprint& blueprint);
    // A loaded decal entity with its DecalComp: recorded, and its component goes.
    void RegisterDecal(Varn::EntitiesState& state, Varn::Entity entity);
    // The decal an ammunition hit leaves, picked from the effect blueprint's decals.
    void AddHitDecal(Varn::IdString effect, const Varn::Math::Vector3<float>& position,
                     const Varn::Math::Vector3<float>& normal);
    // Queues a decal of the blueprint at the point facing the normal; it is
    // fitted and made at the next Update.
    void AddDecal(Varn::IdString decal, const Varn::Math::Vector3<float>& position,
                  const Varn::Math::Vector3<float>& normal, const Varn::Math::Vector3<float>& scale,
                  float fadeTime);
    // Removes the decal now, or after its fade time.
    void RemoveDecal(Varn::Entity entity);
    void ProcessEvents(Varn::EventManager& events);
    void StoreDecalComps(Varn::EntitiesState& state);
    // An influence area's box: its decals fade out and hide (visible false)
    // or come back (visible true).
    void SetVisibilityInBox(const Varn::Math::Aabb<float>& box, bool visible);
    void UpdateFades(float dt);
    void ProcessPendingDecals();
    // The count limit, the fades, the queued decals, the debug view.
    void Update(float dt);

    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    void Events(uint32_t pass) override;
    void Update(float dt, float realDt, uint32_t pass) override;

    DecalMemManager& GetStore() const noexcept { return *m_store; }
    const Varn::UnorderedMap<Varn::IdString, int32_t>& GetGroupLimits() const noexcept { return m_groupLimits; }
    Varn::IdString GetGroupOf(Varn::IdString decal) const;
    const Varn::Vector<DecalFade>& GetFades() const noexcept { return m_fades; }
    const Varn::Vector<PendingDecal>& GetPending() const noexcept { return m_pending; }
    int32_t GetQueuedRays() const noexcept { return m_queuedRays; }
    int32_t GetMaxCount() const noexcept { return m_maxCount; }

private:
    void LoadLimitsFile();
    void ApplyVisibility(uint32_t entity, bool visible);

    Varn::UnorderedMap<Varn::IdString, Varn::IdString> m_decalGroups;
    Varn::UnorderedMap<Varn::IdString, int32_t> m_groupLimits;
    float m_maxHeight = 8.0f;
    float m_scaleRandomness = 0.15f;
    int32_t m_maxCount = 400;
    Varn::IntrusivePtr<DecalMemManager> m_store;
    Varn::PhysicsBatchQuery* m_rays = nullptr;
    int32_t m_queuedRays = 0;
    int32_t m_rayCapacity = RAY_CAPACITY;
    Varn::Vector<DecalFade> m_fades;
    Varn::Vector<PendingDecal> m_pending;
    Varn::Vector<Varn::Math::Vector3<float>> m_probePoints;
    Varn::IdString m_unlimitedGroup;
};
} // namespace Tarvik
