#pragma once
// A destructible building. Its start builds the chunks (from the building
// file's topology, or from the meshes of its mesh prefix), makes every chunk
// a game entity from the chunk template and owns it; in play it counts the
// joints that break between its chunks, and once the definition's share of
// them has broken the building counts as destroyed. It switches its chunks
// between day and night looks, sets off neighbour explosions and plays
// effects at its skeleton's attachments when chunks die. The building entity
// itself is never destroyed by damage. Two developer views draw its joints
// and whether its chunks sleep.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/ChunkTopology.h"
#include "varn/Containers.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class DynamicRenderableProxy;
class EntityBlueprint;
} // namespace Varn

namespace Tarvik
{
class BuildingDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BuildingDef")

    // The topology the building file names, from the building database.
    void OnResolve() override;
    void CollectBlueprintNames(ScenePrecache& precache) const override;

    // Not owned, not read from data: set by OnResolve.
    ChunkTopologyDesc* m_topology = nullptr;
    Varn::UtfString m_chunkTemplate;
    Varn::UtfString m_meshPrefix;
    Varn::UtfString m_chunkMaterial;
    Varn::UtfString m_chunkNightMaterial;
    Varn::UtfString m_chunkTopologyFilePath;
    Varn::UtfString m_partPrefixCenter;
    Varn::UtfString m_partMaterialCenter;
    // Chunk names (their last "/" part) that keep their own centre parts.
    Varn::Vector<Varn::UtfString> m_chunksWithoutCenterParts;
    float m_additionalRandomJointForce = 0.0f;
    float m_additionalRandomJointTorque = 0.0f;
    float m_chunkExtinctRadius = 5000.0f;
    float m_neighbourExplosionProbability = 0.0f;
    float m_neighbourExplosionMaxDelay = 0.0f;
    float m_destroyThreshold = 0.0f;
};

class Building : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Building")

    // The joints view's vertex capacity.
    static constexpr uint32_t JOINT_VERTEX_CAPACITY = 1000;

    Building() = default;
    // The counts and flags; the chunks, views and pending explosions start empty.
    Building(const Building& other);
    ~Building() override;

    void Attach(World* world, uint32_t entity) override;
    void OnStart() override;
    void Update(float dt) override;
    void OnRestore() override;
    void OnEntityDestroyed() override;
    bool HandlesOwnDestruction() const override { return true; }

    // Reported by the chunks: a joint broke (each of its two chunks reports it).
    void OnChunkJointBroken();
    // A chunk is about to go (its joints and body still there).
    void OnChunkDestroyed(uint32_t chunk, bool jointBreakEffect, bool fireEffect);
    void SetNightMode(bool night);
    // The definition's share of the joints has broken (a report counts half
    // a joint). False for a building without joints.
    bool IsDestroyed() const;
    // The highest top of the boxes of everything the building owns; the
    // smallest positive float when there is none.
    float GetTopHeight() const;

    const BuildingDef* GetBuildingDef() const { return static_cast<const BuildingDef*>(GetDefinition()); }
    const ChunkTopologyManipulator* GetTopology() const noexcept { return m_topology.get(); }
    Varn::DynamicRenderableProxy* GetJointsRenderable() const noexcept { return m_jointsRenderable; }
    uint32_t GetJointsEntity() const noexcept { return m_jointsEntity; }

    // The two views, shared by every building.
    static bool IsDrawingJoints() noexcept;
    static bool IsDrawingSleep() noexcept;

    struct PendingExplosion
    {
        uint32_t entity;
        float dueTime;
    };
    const Varn::Vector<PendingExplosion>& GetPendingExplosions() const noexcept
    {
        return m_pendingExplosions;
    }

    int32_t m_brokeJointCount = 0;
    int32_t m_initialJointCount = 0;
    bool m_isDestroyed = false;
    bool m_isNightmode = false;

private:
    void SetUpChunk(uint32_t chunk, Varn::IdString name, const Varn::EntityBlueprint& blueprint);
    void GatherOwned(Varn::Vector<uint32_t>& out) const;
    void PostSeparationRegion();
    void RunPendingExplosions();
    void RestoreLook();
    void SetGlowOnOwned(float glow);

    // ---- Debug views ----
    void RegisterCommands();
    void UnregisterCommands();
    void CreateJointsRenderable();
    void RemoveJointsRenderable();
    void DrawJoints();
    void DrawSleep();

    Varn::SharedPtr<ChunkTopologyManipulator> m_topology;
    Varn::DynamicRenderableProxy* m_jointsRenderable = nullptr;
    uint32_t m_jointsEntity = 0xFFFFFFFFu;
    int64_t m_jointsCommandId = -1;
    int64_t m_sleepCommandId = -1;
    Varn::Vector<PendingExplosion> m_pendingExplosions;
    bool m_restorePending = false;
};
} // namespace Tarvik
