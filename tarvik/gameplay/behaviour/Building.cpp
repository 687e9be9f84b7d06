#include "tarvik/gameplay/behaviour/Building.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/service/EffectService.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/serialization/TypeRegistry.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
// The two developer views, shared by every building.
bool s_buildingDrawJoints = false;
bool s_buildingDrawSleep = false;

constexpr float BUILDING_GLOW_SECONDS = 0.75f;
constexpr float BUILDING_PI = 3.14159265f;

template <class T>
int32_t BuildingIndexOf()
{
    return Varn::Component<T>::s_type.index;
}

bool BuildingIsGroup(uint8_t group, const char* name)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group;
}

float BuildingDraw()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

// The text of the name up to its first ".".
std::string BuildingStem(const char* name)
{
    const std::string text = name != nullptr ? name : "";
    return text.substr(0, text.find('.'));
}

// "0" or "1" alone.
bool BuildingParseSwitch(const Varn::Vector<Varn::UtfString>& words, bool& on)
{
    if (words.size() != 2)
        return false;
    if (words[1] == "1")
        on = true;
    else if (words[1] == "0")
        on = false;
    else
        return false;
    return true;
}

class BuildingLoadedResources : public LoadedResourceLookup
{
public:
    bool IsMeshLoaded(uint32_t handle) const override
    {
        return IsLoaded(Varn::MeshManager::GetInstance(), handle);
    }
    bool IsPhysicsMeshLoaded(uint32_t handle) const override
    {
        return IsLoaded(Varn::PhysxMeshManager::Instance(), handle);
    }

private:
    static bool IsLoaded(const Varn::ResourceManager* manager, uint32_t handle)
    {
        if (manager == nullptr)
            return false;
        const Varn::IntrusivePtr<Varn::Resource> resource = manager->Find(handle);
        return resource != nullptr && resource->IsLoaded();
    }
};
} // namespace

// ---- BuildingDef ----

void BuildingDef::OnResolve()
{
    if (m_chunkTopologyFilePath.empty())
        return;
    BuildingDb* db = BuildingDb::GetInstance();
    m_topology = db != nullptr ? db->GetChunkTopology(m_chunkTopologyFilePath) : nullptr;
    if (m_topology == nullptr)
        m_chunkTopologyFilePath = Varn::UtfString();
}

void BuildingDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    precache.m_blueprints.push_back(m_chunkTemplate);
    if (m_topology != nullptr)
    {
        for (const ChunkDesc& chunk : m_topology->m_chunkSet)
        {
            if (!chunk.m_graphicsMesh.IsEmpty() && chunk.m_graphicsMesh.GetString() != nullptr)
            {
                // The chunk's debris parts share its mesh's name up to the first ".".
                const std::string mesh(chunk.m_graphicsMesh.GetString());
                precache.m_meshes.push_back(Varn::UtfString(mesh.c_str()));
                precache.AddMeshParts(Varn::UtfString(mesh.substr(0, mesh.find('.')).c_str()));
            }
            if (chunk.m_physicsMesh.GetString() != nullptr)
                precache.m_physics.push_back(Varn::UtfString(chunk.m_physicsMesh.GetString()));
        }
    }
    precache.m_materials.push_back(m_chunkMaterial);
    if (!m_chunkNightMaterial.empty())
        precache.m_materials.push_back(m_chunkNightMaterial);
    precache.m_materials.push_back(m_partMaterialCenter);
    if (!m_partPrefixCenter.empty())
        precache.AddMeshParts(m_partPrefixCenter);
}

// ---- Building ----

Building::Building(const Building& other)
    : TarvikBehaviour(other), m_brokeJointCount(other.m_brokeJointCount),
      m_initialJointCount(other.m_initialJointCount), m_isDestroyed(other.m_isDestroyed),
      m_isNightmode(other.m_isNightmode), m_restorePending(other.m_restorePending)
{
}

Building::~Building()
{
    UnregisterCommands();
}

bool Building::IsDrawingJoints() noexcept
{
    return s_buildingDrawJoints;
}

bool Building::IsDrawingSleep() noexcept
{
    return s_buildingDrawSleep;
}

void Building::Attach(World* world, uint32_t entity)
{
    TarvikBehaviour::Attach(world, entity);
    m_topology = Varn::MakeShared<ChunkTopologyManipulator>(world, entity);
}

bool Building::IsDestroyed() const
{
    const BuildingDef* definition = GetBuildingDef();
    // Without joints there is no share to reach.
    if (m_initialJointCount <= 0)
        return false;
    const float threshold = definition != nullptr ? definition->m_destroyThreshold : 0.0f;
    const float share =
        static_cast<float>(m_brokeJointCount) * 0.5f / static_cast<float>(m_initialJointCount);
    return threshold <= share;
}

void Building::GatherOwned(Varn::Vector<uint32_t>& out) const
{
    if (m_world == nullptr || m_world->GetOwnershipManager() == nullptr)
        return;
    Varn::Vector<Varn::Entity> owned;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(m_entity), owned,
                                                                          true);
    for (const Varn::Entity entity : owned)
        out.push_back(entity.id);
}

float Building::GetTopHeight() const
{
    float top = 1.17549435e-38f;
    bool found = false;
    Varn::Vector<uint32_t> owned;
    GatherOwned(owned);
    for (const uint32_t entity : owned)
    {
        const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(entity));
        if (bounds.IsNull())
            continue;
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        if (box.IsEmpty())
            continue;
        const float height = box.center.z + box.halfExtent.z;
        top = found ? std::max(top, height) : height;
        found = true;
    }
    return top;
}

void Building::OnStart()
{
    const BuildingDef* definition = GetBuildingDef();
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (definition == nullptr || physics == nullptr || !m_topology)
        return;
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Transform transform =
        node != nullptr ? node->UpdateAndGetDerivedTransform() : Varn::Math::Transform();
    physics->LockWrite();
    physics->LockRead();
    ChunkJointParams params;
    params.additionalRandomForce = definition->m_additionalRandomJointForce;
    params.additionalRandomTorque = definition->m_additionalRandomJointTorque;
    if (definition->m_topology != nullptr && !definition->m_topology->m_chunkSet.empty())
        m_topology->Build(*definition->m_topology, transform, params);
    else
    {
        ChunkTopologyDesc generated;
        FillChunkSetFromMeshPrefix(generated.m_chunkSet, definition->m_meshPrefix);
        generated.Validate();
        m_topology->Build(generated, transform, params);
        m_topology->ConnectOverlappingChunks();
    }
    m_initialJointCount = static_cast<int32_t>(m_topology->GetJoints().size());

    Varn::Math::Aabb<float> box;
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* chunkTemplate =
        blueprints != nullptr ? blueprints->Find(definition->m_chunkTemplate) : nullptr;
    if (chunkTemplate != nullptr)
    {
        // Chunks made later would be missed by a walk of the live list.
        const Varn::Vector<uint32_t> chunks = m_topology->GetChunks();
        for (const uint32_t chunk : chunks)
        {
            SetUpChunk(chunk, m_topology->GetChunkName(chunk), *chunkTemplate);
            if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
            {
                const Varn::BoundsHandle handle = bounds->GetBounds(Varn::Entity(chunk));
                if (!handle.IsNull())
                {
                    Varn::Math::Aabb<float> local;
                    handle.GetLocalAabb(local);
                    box.Merge(local);
                }
            }
            if (m_world->GetOwnershipManager() != nullptr)
                m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(Varn::Entity(m_entity),
                                                                              Varn::Entity(chunk));
            m_world->Post(Varn::GetTypeId<NodeCullerSystem>(),
                          Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateChunkBuilderMsg(chunk)));
        }
    }
    physics->UnlockRead();
    physics->UnlockWrite();
    if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
        bounds->GetOrCreateBounds(Varn::Entity(m_entity)).SetLocalAabb(box);
    RegisterCommands();
    if (s_buildingDrawJoints)
        CreateJointsRenderable();
}

void Building::SetUpChunk(uint32_t chunk, Varn::IdString name, const Varn::EntityBlueprint& blueprint)
{
    const BuildingDef* definition = GetBuildingDef();
    const Varn::Entity entity(chunk);
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Vector3<float> origin =
        node != nullptr ? node->UpdateAndGetDerivedPosition() : Varn::Math::Vector3<float>::ZERO;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::MeshRenderableProxy* renderable = proxies != nullptr ? proxies->GetMeshProxy(entity) : nullptr;
    std::string stem;
    if (renderable != nullptr)
    {
        if (!definition->m_chunkMaterial.empty())
            renderable->SetMaterial(Varn::IdString(definition->m_chunkMaterial));
        stem = BuildingStem(renderable->GetMesh().GetString());
    }
    Varn::IntrusivePtr<Varn::EntitiesState> held = m_world->GetEntitiesState();
    Varn::EntitiesState& state = *held;
    blueprint.ApplyTo(state, entity, 0);
    HealthManager* health = m_world->GetHealthManager();
    if (health != nullptr && state.Get<HealthComp>(entity) != nullptr)
        health->RegisterFromStore(entity, state, BuildingIndexOf<HealthComp>());

    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsObject* body = physics->GetObject(chunk);
    if (const Varn::PhysicsDescComp* desc = blueprint.FindComponent<Varn::PhysicsDescComp>())
    {
        if (!desc->m_objects.empty() && body != nullptr)
        {
            const Varn::PhysicsObjectDesc& object = desc->m_objects.front();
            if (object.m_restOffset != 0.0f)
                body->SetRestOffset(object.m_restOffset);
            if (object.m_contactOffset != 0.0f)
                body->SetContactOffset(object.m_contactOffset);
            if (object.m_sleepThreshold != 0)
                body->SetSleepThreshold(object.m_sleepThreshold);
            body->SetSolverIterationCounts(object.m_minPositionIterationCount,
                                           object.m_minVelocityIterationCount);
        }
        // The chunk has its body: the description must make no second one.
        state.RemoveComponent(entity, BuildingIndexOf<Varn::PhysicsDescComp>());
    }

    const uint8_t group = body != nullptr ? body->GetGroupId() : 0;
    if (body != nullptr && !BuildingIsGroup(group, "world_blocker") && !BuildingIsGroup(group, "world"))
    {
        if (DestroyComp* destroy = state.Get<DestroyComp>(entity))
        {
            std::string shortName = name.GetString() != nullptr ? name.GetString() : "";
            shortName =
                shortName.substr(shortName.rfind('/') == std::string::npos ? 0 : shortName.rfind('/') + 1);
            const auto& kept = definition->m_chunksWithoutCenterParts;
            const bool keepsCentre =
                std::find(kept.begin(), kept.end(), Varn::UtfString(shortName.c_str())) != kept.end();
            for (auto& entry : destroy->m_destroyPatterns)
            {
                DestroyPattern& pattern = entry.second;
                if (!definition->m_chunkMaterial.empty())
                    pattern.m_partMaterial = Varn::IdString(definition->m_chunkMaterial);
                if (!stem.empty())
                    pattern.m_partPrefix = Varn::IdString(stem.c_str());
                if (keepsCentre)
                    continue;
                if (!definition->m_partMaterialCenter.empty())
                    pattern.m_partMaterialCenter = Varn::IdString(definition->m_partMaterialCenter);
                if (!definition->m_partPrefixCenter.empty())
                    pattern.m_partPrefixCenter = Varn::IdString(definition->m_partPrefixCenter);
            }
            Varn::Math::Vector3<float> centre = Varn::Math::Vector3<float>::ZERO;
            if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
            {
                const Varn::BoundsHandle handle = bounds->GetBounds(entity);
                Varn::Math::Aabb<float> local;
                if (!handle.IsNull())
                    handle.GetLocalAabb(local);
                if (!local.IsEmpty())
                    centre = local.center;
            }
            destroy->RebuildCache(centre, nullptr, BuildingLoadedResources());
        }
    }
    else
    {
        // Parts of the world cannot be damaged.
        if (health != nullptr)
            health->Unregister(chunk);
        state.RemoveComponent(entity, BuildingIndexOf<DestroyComp>());
    }

    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    if (behaviours != nullptr && state.Get<BehaviourComp>(entity) != nullptr)
        behaviours->RegisterFromStore(entity, state, BuildingIndexOf<BehaviourComp>());
    Behaviour* first = behaviours != nullptr ? behaviours->GetBehaviours(chunk) : nullptr;
    if (Chunk* behaviour = dynamic_cast<Chunk*>(first))
    {
        behaviour->m_buildingOrigin = origin;
        behaviour->m_chunkExtinctRadius = definition->m_chunkExtinctRadius;
        if (state.Get<Varn::NodeCullerComp>(entity) == nullptr)
            behaviour->m_smallChunk = true;
    }
    else if (Varn::enable_logs)
        // Writing chunk settings into another behaviour would corrupt it.
        Varn::Log(("Error: the chunk template " + definition->m_chunkTemplate +
                   " gives the chunk no Chunk behaviour first; its chunk settings are skipped")
                      .c_str(),
                  VARN_SOURCE, __LINE__);

    if (MissionService* mission = m_world->GetMissionService())
        if (mission->IsNightMode())
            SetNightMode(true);
    PostSeparationRegion();
}

void Building::PostSeparationRegion()
{
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Vector3<float> origin =
        node != nullptr ? node->UpdateAndGetDerivedPosition() : Varn::Math::Vector3<float>::ZERO;
    m_world->Post(Varn::HashString("Node"), Varn::IntrusivePtr<Varn::Cms::Message>(
                                                new AddSeparationRegionMsg(m_entity, origin, false, -1.0f)));
}

void Building::Update(float)
{
    if (m_world == nullptr)
        return;
    RunPendingExplosions();
    RestoreLook();
    if (m_jointsRenderable != nullptr)
        DrawJoints();
    if (s_buildingDrawSleep)
        DrawSleep();
}

void Building::RunPendingExplosions()
{
    const float now = GetLogicTime();
    Varn::EventManager* events = m_world->GetEventManager();
    for (size_t i = 0; i < m_pendingExplosions.size();)
    {
        if (m_pendingExplosions[i].dueTime > now)
        {
            ++i;
            continue;
        }
        const DestroyRequestRecord request{m_pendingExplosions[i].entity,
                                           Varn::IdString("default").GetValue(),
                                           DestroyRequestRecord::REMOVE | DestroyRequestRecord::EFFECTS};
        if (events != nullptr)
        {
            if (void* out = events->BeginWrite(DestroyRequestRecord::CHANNEL, sizeof(request)))
                std::memcpy(out, &request, sizeof(request));
            events->EndWrite(DestroyRequestRecord::CHANNEL);
        }
        m_pendingExplosions.erase(m_pendingExplosions.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Building::SetGlowOnOwned(float glow)
{
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    Varn::Vector<uint32_t> owned;
    GatherOwned(owned);
    static const Varn::IdString GLOW("cGlowFactor");
    for (const uint32_t entity : owned)
        if (Varn::RenderableProxy* renderable = proxies->GetRenderableProxy(Varn::Entity(entity)))
            renderable->SetShaderConstants(GLOW, &glow, 1);
}

void Building::RestoreLook()
{
    if (m_restorePending && m_isNightmode)
    {
        m_isNightmode = false;
        SetNightMode(true);
        if (m_isDestroyed)
            SetGlowOnOwned(0.0f);
    }
    m_restorePending = false;
}

void Building::OnRestore()
{
    m_restorePending = true;
    if (m_world != nullptr)
        PostSeparationRegion();
}

void Building::OnEntityDestroyed()
{
    if (m_world != nullptr)
    {
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            proxies->DestroyEntityProxies(Varn::Entity(m_entity));
        if (Varn::Physics* physics = m_world->GetPhysics())
            physics->DestroyObjects(m_entity);
        Varn::Vector<uint32_t> owned;
        GatherOwned(owned);
        for (const uint32_t entity : owned)
            m_world->DestroyEntity(Varn::Entity(entity));
    }
    RemoveJointsRenderable();
    UnregisterCommands();
}

void Building::OnChunkJointBroken()
{
    ++m_brokeJointCount;
    if (!IsDestroyed() || m_isDestroyed)
        return;
    m_isDestroyed = true;
    if (Varn::enable_logs)
        Varn::Log(("Building " + std::to_string(m_entity) +
                   " is destroyed: " + std::to_string(m_brokeJointCount) + " joint breaks of " +
                   std::to_string(m_initialJointCount) + " joints")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    // What stands only on a whole building (signs, lamps, smoke from its
    // chimneys) goes with it.
    if (EffectManager* effects = m_world != nullptr ? m_world->GetEffectManager() : nullptr)
        effects->RemoveTaggedEffects(Varn::Entity(m_entity), Varn::IdString("remove_on_destroy"));
    if (!m_isNightmode)
        return;
    if (EffectService* effects = m_world->GetEffectService())
        effects->DestroyEffectsByType(m_entity, "night");
    // The lights go out with a flicker.
    auto elapsed = std::make_shared<float>(0.0f);
    const auto curve = [elapsed](float dt)
    {
        *elapsed += dt;
        const float x = std::min(std::max(*elapsed / BUILDING_GLOW_SECONDS, 0.0f), 1.0f);
        return std::make_pair(x, *elapsed > BUILDING_GLOW_SECONDS);
    };
    const auto setter = [this](Varn::Entity, float x, Varn::World&)
    {
        const float glow = std::max(std::min(std::max(0.5f - x, 0.0f), 1.0f),
                                    std::min(std::sin(6.0f * BUILDING_PI * x), 1.0f));
        SetGlowOnOwned(glow);
    };
    if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
        affectors->CreateAffector<float>(Varn::Entity(m_entity), setter, curve, true);
}

void Building::OnChunkDestroyed(uint32_t chunk, bool jointBreakEffect, bool fireEffect)
{
    const BuildingDef* definition = GetBuildingDef();
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (definition == nullptr || physics == nullptr)
        return;
    if (definition->m_neighbourExplosionProbability > 0.0f)
    {
        Varn::Vector<uint32_t> owned;
        GatherOwned(owned);
        const float now = GetLogicTime();
        for (const uint32_t entity : owned)
        {
            Varn::PhysicsObject* body = physics->GetObject(entity);
            if (body == nullptr || (!BuildingIsGroup(body->GetGroupId(), "chunk_builder") &&
                                    !BuildingIsGroup(body->GetGroupId(), "chunk")))
                continue;
            if (definition->m_neighbourExplosionProbability > BuildingDraw())
                m_pendingExplosions.push_back(
                    {entity, now + BuildingDraw() * definition->m_neighbourExplosionMaxDelay});
        }
    }
    Varn::PhysicsObject* body = physics->GetObject(chunk);
    Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_entity));
    if (!m_world->IsEntityAlive(Varn::Entity(chunk)) || body == nullptr || skeleton == nullptr)
        return;
    const EffectDescComp* effects = FindBlueprintEffects(m_world, chunk);
    if (effects == nullptr)
        return;
    physics->LockRead();
    std::string mesh;
    const Varn::SharedPtr<Varn::PhysicsShape> shape = body->GetShape(0);
    if (shape != nullptr && shape->m_type == Varn::PhysicsShape::SHAPE_MESH)
        if (const char* text =
                Varn::IdString::GetString(static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh))
            mesh = text;
    physics->UnlockRead();
    mesh = mesh.size() > 4 ? mesh.substr(0, mesh.size() - 4) : std::string();
    const size_t at = mesh.find("_chunk");
    if (at == std::string::npos)
        return;
    const Varn::IdString attachment(("att" + mesh.substr(at)).c_str());
    if (skeleton->FindAttachment(attachment) == nullptr)
        return;
    if (jointBreakEffect)
        AttachChunkEffects(m_world, m_entity, effects, "joint_break", Varn::Math::Vector3<float>::ZERO,
                           attachment);
    if (fireEffect)
        AttachChunkEffects(m_world, m_entity, effects, "chunk_on_fire", Varn::Math::Vector3<float>::ZERO,
                           attachment);
}

void Building::SetNightMode(bool night)
{
    if (night == m_isNightmode || m_world == nullptr)
        return;
    const BuildingDef* definition = GetBuildingDef();
    Varn::Vector<uint32_t> owned;
    GatherOwned(owned);
    const bool destroyed = IsDestroyed();
    if (EffectService* effects = m_world->GetEffectService())
    {
        effects->DestroyEffectsByType(m_entity, "night");
        if (night && !destroyed)
            effects->AttachEffects(m_entity, "night");
    }
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    for (const uint32_t entity : owned)
    {
        Varn::MeshRenderableProxy* renderable =
            proxies != nullptr ? proxies->GetMeshProxy(Varn::Entity(entity)) : nullptr;
        if (renderable == nullptr || definition == nullptr)
            continue;
        if (night && !definition->m_chunkNightMaterial.empty() && !destroyed)
            renderable->SetMaterial(Varn::IdString(definition->m_chunkNightMaterial));
        else if (!definition->m_chunkMaterial.empty())
            renderable->SetMaterial(Varn::IdString(definition->m_chunkMaterial));
    }
    m_isNightmode = night;
}

// ---- Debug views ----

void Building::RegisterCommands()
{
    Varn::Console& console = Varn::Console::Instance();
    if (m_jointsCommandId < 0)
        m_jointsCommandId = static_cast<int64_t>(
            console.RegisterCommand("r_draw_building_joints",
                                    [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                                    {
                                        bool on = false;
                                        if (!BuildingParseSwitch(words, on))
                                            return;
                                        if (on)
                                            CreateJointsRenderable();
                                        else
                                            RemoveJointsRenderable();
                                        s_buildingDrawJoints = on;
                                    }));
    if (m_sleepCommandId < 0)
        m_sleepCommandId = static_cast<int64_t>(
            console.RegisterCommand("r_draw_building_sleep",
                                    [](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                                    {
                                        bool on = false;
                                        if (BuildingParseSwitch(words, on))
                                            s_buildingDrawSleep = on;
                                    }));
}

void Building::UnregisterCommands()
{
    Varn::Console& console = Varn::Console::Instance();
    if (m_jointsCommandId >= 0)
        console.UnregisterCommand("r_draw_building_joints", static_cast<uint64_t>(m_jointsCommandId));
    if (m_sleepCommandId >= 0)
        console.UnregisterCommand("r_draw_building_sleep", static_cast<uint64_t>(m_sleepCommandId));
    m_jointsCommandId = -1;
    m_sleepCommandId = -1;
}

void Building::CreateJointsRenderable()
{
    if (m_jointsRenderable != nullptr || m_world == nullptr || m_world->GetGraphicsProxyManager() == nullptr)
        return;
    const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    if (entity.id == Varn::Entity::INVALID_ID)
        return;
    Ogre::VertexDeclaration declaration;
    declaration.addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    m_jointsRenderable = m_world->GetGraphicsProxyManager()->CreateDynamicRenderableProxy(
        entity, declaration, JOINT_VERTEX_CAPACITY, Varn::DynamicRenderableMode::SINGLE_REWRITE);
    if (m_jointsRenderable == nullptr)
    {
        m_world->DestroyEntity(entity);
        return;
    }
    m_jointsRenderable->SetAltFlag(false);
    m_jointsEntity = entity.id;
}

void Building::RemoveJointsRenderable()
{
    if (m_jointsEntity != 0xFFFFFFFFu && m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(m_jointsEntity));
    m_jointsEntity = 0xFFFFFFFFu;
    m_jointsRenderable = nullptr;
}

void Building::DrawJoints()
{
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr || !m_topology)
        return;
    Varn::Vector<Varn::Math::Vector3<float>> points;
    Varn::Math::Aabb<float> box;
    for (const uint32_t chunk : m_topology->GetChunks())
    {
        if (!m_world->IsEntityAlive(Varn::Entity(chunk)))
            continue;
        Varn::PhysicsObject* body = physics->GetObject(chunk);
        const Varn::Vector<Varn::PhysicsJoint*>* joints =
            body != nullptr ? physics->GetJoints(body) : nullptr;
        if (joints == nullptr)
            continue;
        for (Varn::PhysicsJoint* joint : *joints)
        {
            Varn::PhysicsObject* ends[2] = {nullptr, nullptr};
            joint->GetObjects(ends[0], ends[1]);
            if (ends[0] == nullptr || ends[1] == nullptr)
                continue;
            for (Varn::PhysicsObject* end : ends)
            {
                const Varn::Math::Vector3<float> centre = end->GetWorldBounds().center;
                points.push_back(centre);
                box.Merge(Varn::Math::Aabb<float>(centre, Varn::Math::Vector3<float>::ZERO));
            }
        }
    }
    if (points.size() >= JOINT_VERTEX_CAPACITY)
        Varn::Log("Too small vertex buffer used for joints rendering!", "tarvik/gameplay/behaviour/Building",
                  __LINE__);
    // The first lines that fit are drawn.
    const size_t count = std::min<size_t>(points.size(), JOINT_VERTEX_CAPACITY) & ~size_t(1);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!m_jointsRenderable->GetWriteBuffers(vertices, indices) || vertices == nullptr)
        return;
    std::memcpy(vertices, points.data(), count * sizeof(Varn::Math::Vector3<float>));
    m_jointsRenderable->Unlock();
    m_jointsRenderable->Clear();
    Varn::DynamicRenderableRegion region;
    region.vertexCount = count;
    region.materialId = Varn::IdString("misc/building_joints").GetValue();
    region.operationType = 2;
    if (!box.IsEmpty())
    {
        for (int i = 0; i < 3; ++i)
        {
            region.boundsMin[i] = box.GetMin()[i];
            region.boundsMax[i] = box.GetMax()[i];
        }
        if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
            bounds->GetOrCreateBounds(Varn::Entity(m_jointsEntity)).SetLocalAabb(box);
    }
    m_jointsRenderable->AddRegion(region);
}

void Building::DrawSleep()
{
    Player* lead = m_world->FindLeadPlayer();
    PlayerControllerCompound* controller = lead != nullptr ? lead->GetGameController() : nullptr;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::CameraProxy* camera = controller != nullptr && proxies != nullptr
                                    ? proxies->GetCameraProxy(controller->GetCameraEntity())
                                    : nullptr;
    Varn::Physics* physics = m_world->GetPhysics();
    if (camera == nullptr || physics == nullptr)
        return;
    const Varn::Math::Frustum<float> frustum = camera->GetFrustum();
    Varn::Vector<uint32_t> owned;
    GatherOwned(owned);
    static const float SLEEP_COLOUR[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float WAKE_COLOUR[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (const uint32_t entity : owned)
    {
        Varn::PhysicsObject* body = physics->GetObject(entity);
        if (body == nullptr)
            continue;
        const Varn::Math::Vector3<float> centre = body->GetWorldBounds().center;
        bool outside = false;
        for (const Varn::Math::Plane<float>& plane : frustum.planes)
            outside = outside || plane.normal.Dot(centre) + plane.d < -1.0f;
        if (outside)
            continue;
        const bool asleep =
            (body->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC) != 0 || body->IsSleeping();
        DebugOverlayInjector::GetInstance().AddLabel(centre, Varn::UtfString(asleep ? "Sleep" : "Wake"),
                                                     asleep ? SLEEP_COLOUR : WAKE_COLOUR);
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::BuildingDef>()
{
    using Def = Tarvik::BuildingDef;
    TypeDesc* type = Get().GetOrRegisterDerived<Def, Tarvik::BehaviourDef>();
    type->AddField("chunk_template", &Def::m_chunkTemplate);
    type->AddField("mesh_prefix", &Def::m_meshPrefix);
    type->AddField("chunk_material", &Def::m_chunkMaterial);
    type->AddField("chunk_night_material", &Def::m_chunkNightMaterial);
    type->AddField("chunk_topology_file_path", &Def::m_chunkTopologyFilePath);
    type->AddField("part_prefix_center", &Def::m_partPrefixCenter);
    type->AddField("part_material_center", &Def::m_partMaterialCenter);
    type->AddField("chunks_without_center_parts", &Def::m_chunksWithoutCenterParts);
    type->AddField("additional_random_joint_force", &Def::m_additionalRandomJointForce);
    type->AddField("additional_random_joint_torque", &Def::m_additionalRandomJointTorque);
    type->AddField("chunk_extinct_radius", &Def::m_chunkExtinctRadius);
    type->AddField("neighbour_explosion_probability", &Def::m_neighbourExplosionProbability);
    type->AddField("neighbour_explosion_max_delay", &Def::m_neighbourExplosionMaxDelay);
    type->AddField("destroy_threshold", &Def::m_destroyThreshold);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Building>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::Building, Tarvik::TarvikBehaviour>();
    type->AddField("broke_joint_count", &Tarvik::Building::m_brokeJointCount);
    type->AddField("initial_joint_count", &Tarvik::Building::m_initialJointCount);
    type->AddField("is_destroyed", &Tarvik::Building::m_isDestroyed);
    type->AddField("is_nightmode", &Tarvik::Building::m_isNightmode);
    type->UpdateCompoundFlag();
}

void RegisterBuildingTypes()
{
    TypeRegistry::RegisterFields<Tarvik::BuildingDef>();
    TypeRegistry::RegisterFields<Tarvik::Building>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterBuildingTypes)
