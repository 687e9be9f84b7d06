#pragma once
// A world's skeletons: creates skeleton instances from skeleton components,
// drives their animations every frame, runs the bone pass on the task pool
// and writes the instances back into components before a world is saved.
#include "varn/Allocator.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/SkeletonMemMgr.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
class NodeManager;
class SkeletonResourceManager;
struct AnimationComp;
struct SkeletonDescComp;

class SkeletonManager
{
public:
    // Bone indices of one instance in the bone pass: all of them.
    static constexpr uint32_t ALL_BONES = 0x7FFF;

    SkeletonManager(NodeManager* nodes, SkeletonResourceManager* resources);
    SkeletonManager(const SkeletonManager&) = delete;
    SkeletonManager& operator=(const SkeletonManager&) = delete;

    // An instance of the skeleton with that handle (loaded and waited for);
    // null when there is no such skeleton or the entity has an instance.
    SkeletonInstance* CreateSkeleton(Entity entity, uint32_t handle);
    // Replaces the entity's instance with one of the described skeleton and
    // starts the listed animations, each at the weight 1 / list size.
    // Without a description nothing happens.
    void SetSkeleton(Entity entity, const SkeletonDescComp* desc, const AnimationComp* animations);
    void CreateFromBlueprint(const EntityBlueprint& blueprint, Entity entity);
    // SetSkeleton with the entity's own components, which are then removed.
    void CreateFromComponents(EntitiesState& state, Entity entity);
    // Every instance into its entity's skeleton description and, when it
    // plays animations, its animation list (which then holds exactly those).
    void StoreToComponents(EntitiesState& state);
    void DestroySkeleton(Entity entity) { m_skeletons.DestroyInstance(entity); }
    SkeletonInstance* GetSkeleton(Entity entity) const { return m_skeletons.GetSkeleton(entity); }
    SkeletonMemMgr& GetSkeletonMemMgr() noexcept { return m_skeletons; }

    // Per frame, in this order (the node update runs between UpdateBones and
    // UpdateFromNodes).
    void ProcessDestroyedEntities(EventManager& events);
    void Update(float seconds);
    // The bone pass over one task per range of skeleton groups, at most one
    // range per processor; the calling thread runs the last range itself and
    // waits for the others.
    void UpdateBones();
    void UpdateBones(uint32_t processors);
    void UpdateFromNodes();

    // The sizes of the consecutive group ranges the bone pass submits:
    // min(groups, processors) ranges (processors below 2 count as 1), the
    // first groups mod ranges of them one group larger.
    static Vector<uint32_t> PlanBoneTasks(uint32_t groups, uint32_t processors);

private:
    SkeletonMemMgr m_skeletons;
    SkeletonResourceManager* m_resources;
};
} // namespace Varn
