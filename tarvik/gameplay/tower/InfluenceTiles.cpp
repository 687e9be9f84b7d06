// The floor tiles of influenced cells: which brick a cell shows, how it comes
// up and goes away (skeleton animation and the dissolve shader parameter),
// its texture offsets, and what happens to things standing on the cell.
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/tower/InfluenceCell.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Aabb.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
using TileVec3 = Varn::Math::Vector3<float>;
using TileQuat = Varn::Math::Quaternion<float>;

constexpr float TILE_EPSILON = 1.1920929e-7f;
// The prop is removed with its destruction's effects.
constexpr uint32_t TILE_DESTROY_FLAGS = DestroyRequestRecord::REMOVE | DestroyRequestRecord::EFFECTS;
constexpr float TILE_SLOPE_SCALE = 1.0125f;

const char* const TILE_BLUEPRINT_NAMES[2][4] = {
    {"influence/influence_brick_A", "influence/influence_brick_A_edge1", "influence/influence_brick_A_edge2",
     "influence/influence_brick_A_edge3"},
    {"influence/influence_brick_B", "influence/influence_brick_B_edge1", "influence/influence_brick_B_edge2",
     "influence/influence_brick_B_edge3"},
};

struct TileBlueprintIds
{
    // [family][kind][static]
    uint32_t ids[2][4][2];
    TileBlueprintIds()
    {
        for (int family = 0; family < 2; ++family)
            for (int kind = 0; kind < 4; ++kind)
            {
                const std::string name = TILE_BLUEPRINT_NAMES[family][kind];
                ids[family][kind][0] = Varn::IdString(name.c_str()).GetValue();
                ids[family][kind][1] = Varn::IdString((name + "_static").c_str()).GetValue();
            }
    }
};

const TileBlueprintIds& TileBlueprintTable()
{
    static const TileBlueprintIds tiles;
    return tiles;
}

// Where a blueprint id sits in the table; false for an id that is no tile.
bool FindTileBlueprint(uint32_t blueprint, int32_t& family, int32_t& kind, bool& isStatic)
{
    for (family = 0; family < 2; ++family)
        for (kind = 0; kind < 4; ++kind)
            for (int s = 0; s < 2; ++s)
                if (TileBlueprintTable().ids[family][kind][s] == blueprint)
                {
                    isStatic = s != 0;
                    return true;
                }
    return false;
}

bool IsBrickBlueprint(uint32_t blueprint)
{
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    return FindTileBlueprint(blueprint, family, kind, isStatic) && kind == 0;
}

int32_t RandomTileEdgeVariant()
{
    return 1 + static_cast<int32_t>(Varn::Random::UniformInt(Varn::Random::GetEngine(), 3));
}

void SetOnEveryTileProxy(World& world, Varn::Entity tile, Varn::IdString name, float value)
{
    Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(tile); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetShaderConstants(name, &value, sizeof(float));
}

// Plays the tile's animation once at full weight and returns its length; 0
// when the tile has no skeleton or no such animation.
float PlayTileAnimationOnce(World& world, Varn::Entity tile, const char* animation)
{
    Varn::SkeletonManager* skeletons = world.GetSkeletonManager();
    Varn::SkeletonInstance* skeleton = skeletons != nullptr ? skeletons->GetSkeleton(tile) : nullptr;
    Varn::SkeletonInstance::AnimationState* state =
        skeleton != nullptr ? skeleton->FindAnimationState(Varn::IdString(animation)) : nullptr;
    if (state == nullptr)
        return 0.0f;
    state->Enable();
    state->SetLoop(false);
    state->SetWeight(1.0f);
    return state->GetLength();
}

// "cDissolveAmount" of every proxy of the tile follows value(t) until t
// exceeds the duration.
template <class Curve>
void DissolveTile(World& world, Varn::Entity tile, float duration, Curve curve)
{
    const Varn::IdString name("cDissolveAmount");
    Varn::AffectorManager* affectors = world.GetAffectorManager();
    if (duration <= 0.0f || affectors == nullptr)
    {
        // Nothing to animate: the tile takes its final look at once.
        SetOnEveryTileProxy(world, tile, name, curve(1.0f));
        return;
    }
    auto setter = [name](Varn::Entity entity, float value, Varn::World& owner)
    { SetOnEveryTileProxy(static_cast<World&>(owner), entity, name, value); };
    float time = 0.0f;
    auto function = [time, duration, curve](float dt) mutable
    {
        time += dt;
        return std::make_pair(curve(time / duration), time > duration);
    };
    affectors->CreateAffector<float>(tile, setter, function, true);
}

float TileClamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// Shows a tile: the "show" animation, whole at half of it.
float ShowTile(World& world, Varn::Entity tile)
{
    const float duration = PlayTileAnimationOnce(world, tile, "show");
    DissolveTile(world, tile, duration, [](float progress) { return 1.0f - TileClamp01(progress + 0.5f); });
    return duration;
}

// Hides a tile and has the entity system remove it a second after.
void HideTile(World& world, Varn::Entity tile)
{
    const float duration = PlayTileAnimationOnce(world, tile, "hide");
    const float jitter = 0.1f * Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
    DissolveTile(world, tile, duration, [jitter](float progress) { return TileClamp01(progress + jitter); });
    world.Post(Varn::GetTypeId<EntitySystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(tile.id)),
               duration + 1.0f);
}

// A tile entity of the blueprint (or its random pick) at the transform, never
// saved; an invalid entity when the blueprint is missing.
Varn::Entity SpawnTile(World& world, uint32_t blueprint, const Varn::Math::Transform& transform)
{
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(blueprint) == nullptr)
    {
        Varn::Log(("influence tile blueprint " + std::to_string(blueprint) + " is missing").c_str(), __FILE__,
                  __LINE__);
        return Varn::Entity();
    }
    const Varn::Entity tile = world.CreateRootEntityFromBlueprint(blueprint, transform, 0);
    if (tile.IsValid())
        world.AddNoSaveEntity(tile);
    return tile;
}


TileVec3 TileCross(const TileVec3& a, const TileVec3& b)
{
    return TileVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The rotation whose columns are the axes f, s, n (orthonormal).
TileQuat TileOrientationFromAxes(const TileVec3& f, const TileVec3& s, const TileVec3& n)
{
    const float m00 = f.x, m10 = f.y, m20 = f.z;
    const float m01 = s.x, m11 = s.y, m21 = s.z;
    const float m02 = n.x, m12 = n.y, m22 = n.z;
    const float trace = m00 + m11 + m22;
    TileQuat q;
    if (trace > 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f) * 2.0f;
        q = TileQuat(0.25f * root, (m21 - m12) / root, (m02 - m20) / root, (m10 - m01) / root);
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float root = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = TileQuat((m21 - m12) / root, 0.25f * root, (m01 + m10) / root, (m02 + m20) / root);
    }
    else if (m11 > m22)
    {
        const float root = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = TileQuat((m02 - m20) / root, (m01 + m10) / root, 0.25f * root, (m12 + m21) / root);
    }
    else
    {
        const float root = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = TileQuat((m10 - m01) / root, (m02 + m20) / root, (m12 + m21) / root, 0.25f * root);
    }
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > TILE_EPSILON)
        q = TileQuat(q.w / length, q.x / length, q.y / length, q.z / length);
    return q;
}

uint32_t TileGroupBit(const char* name)
{
    uint8_t id = 0;
    if (!Varn::Physics::FindGroupId(Varn::UtfString(name), id))
        return 0;
    return 1u << (id % 32u);
}

// A new tile's transform: on the ground under the cell's node, turned to the
// ground's slope.
Varn::Math::Transform TileGroundTransform(World& world, const TileVec3& position)
{
    Varn::Math::Transform transform;
    transform.position = position;
    Varn::Physics* physics = world.GetPhysics();
    if (physics == nullptr)
        return transform;
    Varn::PhysicsFilterData filter;
    filter.word0 = TileGroupBit("world") | TileGroupBit("chunk_builder");
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = 0xFFFFFFFFu;
    Varn::PhysicsRayHit hits[16];
    Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
    physics->LockRead();
    physics->Raycast(position + TileVec3(0.0f, 0.0f, 4.0f), TileVec3(0.0f, 0.0f, -1.0f), 8.0f, filter, result, nullptr);
    physics->UnlockRead();
    const Varn::PhysicsRayHit* hit = nullptr;
    for (int32_t i = 0; i < result.m_hitsNum; ++i)
        if (hit == nullptr || hits[i].m_distance < hit->m_distance)
            hit = &hits[i];
    if (hit == nullptr)
        return transform;
    transform.position.z = hit->m_position.z;
    TileVec3 n = hit->m_normal;
    n.Normalise();
    TileVec3 s = TileCross(n, TileVec3(1.0f, 0.0f, 0.0f));
    // A normal along x leaves no side axis: the tile keeps lying flat.
    if (s.Normalise() <= TILE_EPSILON)
        return transform;
    TileVec3 f = TileCross(s, n);
    f.Normalise();
    transform.orientation = TileOrientationFromAxes(f, s, n);
    const TileQuat& q = transform.orientation;
    if (std::fabs(q.w - 1.0f) > TILE_EPSILON || std::fabs(q.x) > TILE_EPSILON || std::fabs(q.y) > TILE_EPSILON ||
        std::fabs(q.z) > TILE_EPSILON)
        transform.scale = TileVec3(TILE_SLOPE_SCALE, TILE_SLOPE_SCALE, 1.0f);
    return transform;
}

// Where the cell's tile stands; on the ground under the cell when the tile
// entity is gone.
Varn::Math::Transform TileTransformOf(World& world, int32_t tile, const TileVec3& cellPosition)
{
    const Varn::Node* node = tile >= 0 ? world.GetNode(Varn::Entity(static_cast<uint32_t>(tile))) : nullptr;
    return node != nullptr ? node->GetDerivedTransform() : TileGroundTransform(world, cellPosition);
}

uint64_t TileTypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!TypeIds::IsRegistered(text))
        return 0;
    return uint64_t(1) << TypeIds::GetId(text);
}
} // namespace

uint32_t InfluenceTileBlueprint(int32_t family, int32_t kind, bool isStatic)
{
    return TileBlueprintTable().ids[family & 1][std::min(std::max(kind, 0), 3)][isStatic ? 1 : 0];
}

int32_t InfluenceCell::CellIndex(float coordinate)
{
    int32_t t = static_cast<int32_t>(coordinate);
    if (t < 0)
        t -= 4;
    return t / 4;
}

InfluenceCell::InfluenceCell(int32_t node, const Varn::Math::Vector3<float>& position, World* world)
    : m_scheduler(new InfluenceScheduler(world)), m_node(node), m_position(position), m_world(world)
{
    const int32_t x = CellIndex(position.x);
    const int32_t y = CellIndex(position.y);
    m_kind = std::abs(x) % 2 == std::abs(y) % 2 ? 2 : 1;
    m_cellCoords[0] = static_cast<float>(y);
    m_cellCoords[1] = static_cast<float>(x);
}

bool InfluenceCell::OnOuterRingOfAll() const
{
    return std::all_of(m_influencers.begin(), m_influencers.end(),
                       [](const Influencer& in) { return in.ring == in.radius; });
}

void InfluenceCell::ComputeGlowAndEnergy(float& glow, float& energy) const
{
    glow = 0.0f;
    energy = 0.0f;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world != nullptr ? m_world->GetEntitiesState() : nullptr;
    if (!state)
        return;
    for (const Influencer& influencer : m_influencers)
    {
        const CreepCreatorComp* creep = state->Get<CreepCreatorComp>(Varn::Entity(influencer.tower));
        if (creep == nullptr)
            continue;
        const float ring = static_cast<float>(influencer.ring);
        const float emissive = static_cast<float>(creep->m_emissiveRadius);
        float level = 0.0f;
        if (emissive < ring || emissive <= 0.0f)
            level = 0.0f;
        else if (emissive * 0.5f > ring)
            level = 1.0f;
        else
            level = TileClamp01(2.0f * (1.0f - ring / emissive));
        glow = std::max(glow, level);
        if (static_cast<float>(creep->m_energyRadius) >= ring)
            energy = 1.0f;
    }
}

void InfluenceCell::WriteTextureOffsets()
{
    if (m_world == nullptr || m_tile < 0 || m_world->GetGraphicsProxyManager() == nullptr)
        return;
    Varn::RenderableProxy* proxy =
        m_world->GetGraphicsProxyManager()->FindRenderableProxy(Varn::Entity(static_cast<uint32_t>(m_tile)), 0);
    if (proxy == nullptr)
        return;
    float values[4] = {m_cellCoords[0], m_cellCoords[1], 0.0f, 0.0f};
    ComputeGlowAndEnergy(values[2], values[3]);
    proxy->SetShaderConstants(Varn::IdString("cTextureOffsets"), values, sizeof(values));
}

float InfluenceCell::CreateTile()
{
    if (m_world == nullptr)
        return 0.0f;
    const int32_t family = m_kind == 2 ? 1 : 0;
    const int32_t kind = OnOuterRingOfAll() ? RandomTileEdgeVariant() : 0;
    const uint32_t blueprint = InfluenceTileBlueprint(family, kind, false);
    const Varn::Entity tile = SpawnTile(*m_world, blueprint, TileGroundTransform(*m_world, m_position));
    if (!tile.IsValid())
        return 0.0f;
    const float duration = ShowTile(*m_world, tile);
    m_tile = static_cast<int32_t>(tile.id);
    m_tileBlueprint = blueprint;
    WriteTextureOffsets();
    return duration;
}

float InfluenceCell::UpgradeTile()
{
    if (m_world == nullptr || m_tile < 0 || OnOuterRingOfAll() || IsBrickBlueprint(m_tileBlueprint))
        return 0.0f;
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    if (!FindTileBlueprint(m_tileBlueprint, family, kind, isStatic))
        return 0.0f;
    const uint32_t blueprint = InfluenceTileBlueprint(family, 0, false);
    const Varn::Entity tile = SpawnTile(*m_world, blueprint, TileTransformOf(*m_world, m_tile, m_position));
    if (!tile.IsValid())
        return 0.0f;
    const float duration = ShowTile(*m_world, tile);
    // The old edge stays until a second after the brick has come up.
    m_world->Post(Varn::GetTypeId<EntitySystem>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(static_cast<uint32_t>(m_tile))),
                  duration + 1.0f);
    m_tile = static_cast<int32_t>(tile.id);
    m_tileBlueprint = blueprint;
    WriteTextureOffsets();
    return duration;
}

// The tile gives way to a new entity of the blueprint at its place.
static void ReplaceInfluenceTile(InfluenceCell& cell, uint32_t blueprint)
{
    World& world = *cell.m_world;
    const Varn::Entity old(static_cast<uint32_t>(cell.m_tile));
    const Varn::Entity tile = SpawnTile(world, blueprint, TileTransformOf(world, cell.m_tile, cell.m_position));
    if (!tile.IsValid())
        return;
    if (world.IsEntityAlive(old))
        world.DestroyEntity(old);
    cell.m_tile = static_cast<int32_t>(tile.id);
    cell.m_tileBlueprint = blueprint;
}

float InfluenceCell::ShrinkTile()
{
    if (m_world == nullptr || m_tile < 0 || !OnOuterRingOfAll() || !IsBrickBlueprint(m_tileBlueprint))
        return 0.0f;
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    FindTileBlueprint(m_tileBlueprint, family, kind, isStatic);
    const uint32_t edge = InfluenceTileBlueprint(family, RandomTileEdgeVariant(), true);
    if (isStatic)
        ReplaceInfluenceTile(*this, InfluenceTileBlueprint(family, 0, false));
    const Varn::Math::Transform transform = TileTransformOf(*m_world, m_tile, m_position);
    HideTile(*m_world, Varn::Entity(static_cast<uint32_t>(m_tile)));
    const Varn::Entity tile = SpawnTile(*m_world, edge, transform);
    m_tile = tile.IsValid() ? static_cast<int32_t>(tile.id) : -1;
    m_tileBlueprint = tile.IsValid() ? edge : 0;
    WriteTextureOffsets();
    return 0.0f;
}

float InfluenceCell::RemoveTile()
{
    if (m_world == nullptr || m_tile < 0)
        return 0.0f;
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    if (FindTileBlueprint(m_tileBlueprint, family, kind, isStatic) && isStatic)
        ReplaceInfluenceTile(*this, InfluenceTileBlueprint(family, kind, false));
    HideTile(*m_world, Varn::Entity(static_cast<uint32_t>(m_tile)));
    m_tile = -1;
    m_tileBlueprint = 0;
    return 0.0f;
}

void InfluenceCell::FreezeTileAfterCreate()
{
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    if (m_world == nullptr || m_tile < 0 || !FindTileBlueprint(m_tileBlueprint, family, kind, isStatic) || isStatic)
        return;
    const uint32_t frozen = InfluenceTileBlueprint(family, kind, true);
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->FindByHash(frozen) : nullptr;
    if (blueprint == nullptr)
    {
        Varn::Log(("influence tile blueprint " + std::to_string(frozen) + " is missing").c_str(), __FILE__,
                  __LINE__);
        return;
    }
    // The entity stays; its animated look gives way to the static one.
    const Varn::Entity tile(static_cast<uint32_t>(m_tile));
    if (m_world->GetSkeletonManager() != nullptr)
        m_world->GetSkeletonManager()->DestroySkeleton(tile);
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        proxies->DestroyEntityProxies(tile);
        proxies->CreateProxiesFromBlueprint(*blueprint, tile);
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(tile); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetCastShadows(kind != 0);
    }
    m_tileBlueprint = frozen;
    WriteTextureOffsets();
}

void InfluenceCell::FreezeTileAfterRemove()
{
    if (m_world == nullptr || m_tile < 0)
        return;
    int32_t family = 0;
    int32_t kind = 0;
    bool isStatic = false;
    if (FindTileBlueprint(m_tileBlueprint, family, kind, isStatic) && !isStatic)
        ReplaceInfluenceTile(*this, InfluenceTileBlueprint(family, kind, true));
    WriteTextureOffsets();
}

void InfluenceCell::TellOccupants(bool gained)
{
    if (m_world == nullptr)
        return;
    const Varn::SparseGraph* graph = m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    const float half = graph != nullptr ? static_cast<float>(static_cast<int32_t>(graph->GetCellSize() * 0.5f)) : 0.0f;
    const Varn::Math::Aabb<float> box(m_position, TileVec3(half, half, half));
    Varn::Vector<Varn::Entity> found;
    if (m_world->GetEntityOctree() != nullptr)
        m_world->GetEntityOctree()->QueryAabb(found, box);
    if (DecalManager* decals = m_world->GetDecalManager())
        decals->SetVisibilityInBox(box, !gained);
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const uint64_t verySmall = TileTypeBit("prop_very_small");
    for (const Varn::Entity entity : found)
    {
        const Varn::Node* node = m_world->GetNode(entity);
        if (node == nullptr)
            continue;
        const TileVec3 at = node->GetDerivedPosition();
        if (std::fabs(at.x - m_position.x) > half || std::fabs(at.y - m_position.y) > half ||
            std::fabs(at.z - m_position.z) > half)
            continue;
        if (behaviours != nullptr && behaviours->GetBehaviours(entity.id) != nullptr)
            behaviours->SendEvent(entity.id, behaviours->NewEvent<InfluenceEvent>(m_position, gained));
        if (!gained || verySmall == 0 || !state)
            continue;
        const TypeComp* types = state->Get<TypeComp>(entity);
        if (types == nullptr || (types->m_types & verySmall) == 0)
            continue;
        Varn::EventManager* events = m_world->GetEventManager();
        if (events == nullptr)
            continue;
        const DestroyRequestRecord request{entity.id, Varn::IdString("influence").GetValue(),
                                           TILE_DESTROY_FLAGS};
        void* out = events->BeginWrite(DestroyRequestRecord::CHANNEL, sizeof(request));
        if (out != nullptr)
            std::memcpy(out, &request, sizeof(request));
        events->EndWrite(DestroyRequestRecord::CHANNEL);
    }
}
} // namespace Tarvik
