#pragma once
// Draws the paths that enemy waves will walk or fly: one ribbon per path,
// coloured and sized by the kind of path and the units on it, all in one
// dynamic renderable refilled every update. Paths that share points are
// drawn once there (by the path of the largest units), and ribbons fade near
// the core, near enemy units, behind the last wave and out once its last
// unit has left.
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/path/PathRenderable.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <cstring>

namespace Varn
{
class DynamicGeometryTarget;
class DynamicRenderableProxy;
class EventManager;
class GraphicsProxyManager;
struct Entity;
} // namespace Varn

namespace Tarvik
{
class IntermissionStartMsg;
class IntermissionEndMsg;
class LastUnitSpawnedMsg;

// A path point's position as a key: exact coordinates, -0 taken as +0.
struct PathPointKey
{
    uint32_t bits[3] = {0, 0, 0};

    PathPointKey() = default;
    explicit PathPointKey(const PathVec3& p);
    bool operator==(const PathPointKey& other) const
    {
        return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2];
    }
};

struct PathPointKeyHash
{
    size_t operator()(const PathPointKey& key) const noexcept;
};

struct SharedPathPoint
{
    struct Entry
    {
        int32_t visible = 0;
        float alpha = 0.0f;
    };

    PathVec3 position{0.0f, 0.0f, 0.0f};
    uint32_t classFlags = 0;
    uint32_t classCount = 0;
    PathRenderable* owner = nullptr;
    bool inView = false;
    float coreFade = 0.0f;
    float unitFade = 0.0f;
    // Sorted by renderable address.
    Varn::Vector<std::pair<PathRenderable*, Entry>> entries;

    Entry* Find(const PathRenderable* renderable);
    // Owner, class set and class count from the visible entries.
    void Recompute();
};

// One view frustum: six planes (normal x, y, z, distance); inside is the
// non-negative side of all of them.
struct PathFrustum
{
    float planes[6][4];
};

class PathRenderableSystem : public WorldSystem
{
public:
    static constexpr uint64_t MAX_VERTICES = 100000;
    static constexpr uint64_t MAX_INDICES = 299994;

    // Makes the system's dynamic renderable on a root-node entity at the
    // origin when the world draws.
    explicit PathRenderableSystem(World* world);
    // Draws into the given target instead (not owned).
    PathRenderableSystem(World* world, Varn::DynamicGeometryTarget* target);
    ~PathRenderableSystem() override;

    // The entity's dynamic renderable in the ribbons' layout (position,
    // texture sets 0 and 1 of four floats: 44-byte vertices) with 32-bit
    // indices and the capacities above.
    static Varn::DynamicRenderableProxy* CreateProxy(Varn::Entity entity, Varn::GraphicsProxyManager& proxies);

    // StepPasses: pass 0 reads the path channels; the update submits.
    void Events(uint32_t pass) override;
    // The whole update with dt in seconds (realDt and pass are not read).
    void Update(float dt, float realDt, uint32_t pass) override;

    void OnPathInfoDataMsg(const Varn::IntrusivePtr<PathInfoDataMsg>& message);
    void OnIntermissionStartMsg();
    void OnIntermissionEndMsg();
    void OnLastUnitSpawnedMsg(const LastUnitSpawnedMsg& message);
    // Channel 111 then channel 112, which it clears.
    void ProcessEvents(Varn::EventManager& events);
    void ApplyDisplayRequest(const Varn::UtfString& name, uint32_t request);
    void ApplyUnitRequest(const Varn::UtfString& name, uint32_t request, uint32_t unit);

    bool IsPointInView(const PathVec3& p) const;

    // Shared points.
    void Register(PathRenderable& renderable);
    void Unregister(PathRenderable& renderable);
    SharedPathPoint* FindSharedPoint(const PathVec3& p);
    size_t GetSharedPointCount() const noexcept { return m_sharedPoints.size(); }

    PathRenderable* Find(const Varn::UtfString& name) const;
    const Varn::Map<Varn::UtfString, Varn::IntrusivePtr<PathRenderable>>& GetRenderables() const noexcept
    {
        return m_renderables;
    }
    Varn::DynamicGeometryTarget* GetTarget() const noexcept { return m_target; }
    // The vertices and indices of the last submission.
    uint64_t GetSubmittedVertices() const noexcept { return m_submittedVertices; }
    uint64_t GetSubmittedIndices() const noexcept { return m_submittedIndices; }

protected:
    // What the system sees of the scene; tests stand in for the world.
    virtual void CollectFrustums(Varn::Vector<PathFrustum>& out) const;
    // True when the core lives; hasNode and position tell where it stands.
    virtual bool FindCore(bool& hasNode, PathVec3& position) const;
    // False for a unit without a scene node.
    virtual bool GetUnitPosition(uint32_t unit, PathVec3& position) const;
    // The squared distance of the nearest enemy unit within radius, or the
    // greatest float when there is none.
    virtual float NearestEnemy(const PathVec3& centre, float radius) const;

private:
    void RegisterHandlers();
    PathRenderable& FindOrCreate(const Varn::UtfString& name);
    // The path name of a record's name id: a drawn path's name, else the
    // text registered for the id, else a stand-in ("#path:" and the id in
    // hex) that the path's data take over when they arrive.
    Varn::UtfString NameOf(uint32_t id) const;
    void Show(PathRenderable& renderable);
    void Hide(PathRenderable& renderable);
    void EvaluateSharedPoints(bool coreHasNode, const PathVec3& core);
    void UpdatePath(PathRenderable& renderable, float dt, bool coreHasNode, const PathVec3& core);
    void TrackPassedPoints(PathRenderable& renderable);
    void UpdateSectionAlphas(PathRenderable& renderable, bool coreHasNode, const PathVec3& core);
    void Submit();

    Varn::Map<Varn::UtfString, Varn::IntrusivePtr<PathRenderable>> m_renderables;
    Varn::Set<Varn::UtfString> m_pendingRemovals;
    Varn::UnorderedMap<PathPointKey, SharedPathPoint, PathPointKeyHash> m_sharedPoints;
    Varn::Vector<PathFrustum> m_frustums;
    Varn::DynamicRenderableProxy* m_proxy = nullptr;
    Varn::DynamicGeometryTarget* m_target = nullptr;
    uint32_t m_proxyEntity = 0xFFFFFFFFu;
    uint64_t m_submittedVertices = 0;
    uint64_t m_submittedIndices = 0;
};
} // namespace Tarvik
