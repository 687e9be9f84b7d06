#include "varn/entity/World.h"
#include "varn/graph/Grid.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/OwnershipComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/Physics.h"
#include "varn/script/Lua.h"

#include <string>

namespace Varn
{
namespace
{
// The octree's levels: the root and two levels of children.
constexpr uint32_t OCTREE_DEPTH = 3;

template <class T>
uint64_t MaskOf()
{
    return Component<T>::s_type.mask;
}

void LogEntity(const char* what, Entity entity, const char* file, int32_t line)
{
    const std::string message = std::string(what) + std::to_string(entity.id);
    Log(message.c_str(), file, line);
}
} // namespace

World::World(const WorldSetup& setup) : m_setup(setup)
{
    m_entityManager = new EntityManager();
    m_affectorManager = MakeUnique<AffectorManager>();
    m_eventManager = MakeUnique<EventManager>();
    m_nodeManager = MakeUnique<NodeManager>(m_entityManager.get());
    m_boundsManager = MakeUnique<BoundsManager>(m_nodeManager.get());
    m_entityOctree = new EntityOctree(m_boundsManager->GetBoundsMemMgr(0), OCTREE_DEPTH, m_setup.worldBox,
                                      m_entityManager.get());
    m_ownershipManager = MakeUnique<OwnershipManager>();
    m_skeletonManager = MakeUnique<SkeletonManager>(m_nodeManager.get(), SkeletonResourceManager::Instance());
    m_nodeAnimationManager = MakeUnique<NodeAnimationManager>(m_nodeManager.get());
    m_graphicsScene = new GraphicsScene(m_setup.worldBox);
    m_graphicsProxyManager =
        new GraphicsProxyManager(m_nodeManager.get(), m_skeletonManager.get(), m_boundsManager.get(),
                                 m_entityOctree.get(), m_graphicsScene.get());
    m_boundsMemMgr = m_boundsManager->GetBoundsMemMgr(0);
    m_skeletonMemMgr = &m_skeletonManager->GetSkeletonMemMgr();
    m_nodeAnimationMemMgr = &m_nodeAnimationManager->GetNodeAnimationMemMgr();
    m_ownershipMemMgr = &m_ownershipManager->GetOwnershipMemMgr();
    m_soundManager = MakeUnique<SoundManager>(m_setup.soundLibrary, m_nodeManager.get(),
                                              m_skeletonManager.get(), m_graphicsProxyManager.get());
    m_allocator = MakeUnique<ManagerAllocator>("engine_grid_graph");
    m_lua = new Lua();
    m_physics = new Physics(m_eventManager.get());
    m_grid = MakeUnique<Grid>();
}

World::~World()
{
    // The graph refers to the physics scene and the entity manager.
    m_grid.reset();
    m_entityManager = nullptr;
    m_allocator.reset();
    m_lua = nullptr;
    m_physics = nullptr;
    m_ownershipManager.reset();
    m_skeletonManager.reset();
    m_nodeAnimationManager.reset();
    m_soundManager.reset();
    m_eventManager.reset();
    m_graphicsProxyManager = nullptr;
    m_affectorManager.reset();
    m_entityOctree = nullptr;
    m_boundsManager.reset();
    m_nodeManager.reset();
    m_graphicsScene = nullptr;
}

void World::InitPhysics()
{
    // Without a configuration (tools, tests) physics takes its defaults.
    IntrusivePtr<Config> config = Config::Instance();
    if (config == nullptr)
        config = new Config();
    m_physics->Init(*config, m_setup.contactCallback, nullptr, m_setup.worldBox);
}

void World::Update(double dt)
{
    const float seconds = static_cast<float>(dt);
    EventManager& events = *m_eventManager;

    m_nodeAnimationManager->ProcessDestroyedEntities(events);
    m_nodeAnimationManager->Update(seconds);

    m_graphicsProxyManager->ProcessDestroyedEntities(events);

    m_skeletonManager->ProcessDestroyedEntities(events);
    m_skeletonManager->Update(seconds);
    m_skeletonManager->UpdateBones();

    m_nodeManager->ProcessDestroyedEntities(events);
    m_nodeManager->Update();

    m_skeletonManager->UpdateFromNodes();

    m_boundsManager->ProcessDestroyedEntities(events);
    m_boundsManager->Update();

    m_soundManager->ProcessRequests();
    m_soundManager->ProcessEvents(events);
    m_soundManager->UpdateScenes();
    m_soundManager->ApplyFactor();

    m_ownershipManager->ProcessDestroyedEntities(events);

    m_entityOctree->Update();

    m_affectorManager->Update(seconds, *this);
    m_affectorManager->OnEntitiesDestroyed(events);

    // The frame's packet for the render side: dynamic geometry, commands and
    // camera records (the cameras recompute their matrices as they go in).
    // The world has no wall clock of its own: both clocks advance by the step.
    m_graphicsProxyManager->Update(seconds, seconds);
    m_graphicsProxyManager->BeginIncomingState(m_graphicsScene->GetWriteState());
    m_graphicsProxyManager->FinishIncomingState();
    m_graphicsProxyManager->EndFrame();
}

Entity World::CreateEntity()
{
    return m_entityManager->CreateEntity();
}

Entity World::CreateEntityFromBlueprint(uint32_t blueprintHash, Entity parent,
                                        const Math::Transform& transform, uint64_t excludeMask)
{
    return ApplyBlueprint(CreateNodeEntity(parent, transform), blueprintHash, excludeMask);
}

Entity World::CreateRootEntityFromBlueprint(uint32_t blueprintHash, const Math::Transform& transform,
                                            uint64_t excludeMask)
{
    return ApplyBlueprint(CreateRootNodeEntity(transform), blueprintHash, excludeMask);
}

Entity World::ApplyBlueprint(Entity entity, uint32_t blueprintHash, uint64_t excludeMask)
{
    const EntityBlueprint* blueprint =
        m_setup.blueprints != nullptr ? m_setup.blueprints->FindByHash(blueprintHash) : nullptr;
    // Hashes come from level files and scripts: an unknown one leaves the
    // node entity as it is rather than applying nothing as if it were found.
    if (blueprint == nullptr)
    {
        if (enable_logs)
        {
            const std::string message = "Unknown entity blueprint hash: " + std::to_string(blueprintHash);
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return entity;
    }
    blueprint->ApplyTo(*m_entityManager->GetEntitiesState(), entity, excludeMask);
    if (Varn::Node* node = GetNode(entity))
        node->Update();
    return entity;
}

Entity World::CreateNodeEntity(Entity parent, const Math::Transform& transform)
{
    const Entity entity = CreateEntity();
    Varn::Node* parentNode = GetNode(parent);
    if (parentNode == nullptr)
    {
        LogEntity("Parent entity has no node, the new entity goes under the root: ", parent, VARN_SOURCE,
                  __LINE__);
        parentNode = m_nodeManager->GetRootNode();
    }
    PlaceOnNewNode(entity, parentNode, transform);
    return entity;
}

Entity World::CreateRootNodeEntity(const Math::Transform& transform)
{
    const Entity entity = CreateEntity();
    PlaceOnNewNode(entity, m_nodeManager->GetRootNode(), transform);
    return entity;
}

void World::PlaceOnNewNode(Entity entity, Varn::Node* parentNode, const Math::Transform& transform)
{
    Varn::Node* node = parentNode->CreateChild(false);
    if (node == nullptr)
        return;
    node->AttachEntity(entity);
    node->SetTransform(transform);
    node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
}

void World::InitEntityComponents(const EntityBlueprint& blueprint, Entity entity, uint64_t excludeMask)
{
    const uint64_t mask = blueprint.GetComponentMask() & ~excludeMask;
    const auto has = [mask](uint64_t bits) { return (mask & bits) != 0; };

    if (has(MaskOf<RenderableDescComp>()))
    {
        if (blueprint.FindComponent<LocalAabbComp>() == nullptr)
            m_boundsManager->CreateBoundsFromMesh(blueprint.FindComponent<RenderableDescComp>()->m_mesh,
                                                  entity);
    }
    else if (has(MaskOf<ParticleDescComp>()))
        m_boundsManager->CreatePointBounds(entity);
    if (has(MaskOf<LocalAabbComp>()))
        m_boundsManager->SetBoundsFromComponent(blueprint, entity);
    if (has(MaskOf<SkeletonDescComp>()))
        m_skeletonManager->CreateFromBlueprint(blueprint, entity);
    if (has(MaskOf<OrientComp>() | MaskOf<ScaleComp>() | MaskOf<PositionComp>()))
        NodeManager::ApplyBlueprintNodeComponents(entity, blueprint, m_nodeManager.get(),
                                                  m_skeletonManager.get());
    if (has(MaskOf<SkeletonDescComp>()))
    {
        if (SkeletonInstance* skeleton = GetSkeleton(entity))
            skeleton->UpdatePose();
    }
    if (has(MaskOf<RenderableDescComp>()))
        m_graphicsProxyManager->CreateMeshProxy(entity, *blueprint.FindComponent<RenderableDescComp>());
    if (has(MaskOf<CameraComp>()))
        m_graphicsProxyManager->CreateCameraProxy(entity, *blueprint.FindComponent<CameraComp>());
    if (has(MaskOf<LightComp>()))
        m_graphicsProxyManager->CreateLightProxy(entity, *blueprint.FindComponent<LightComp>());
    if (has(MaskOf<ParticleDescComp>()))
        m_graphicsProxyManager->CreateParticleProxy(entity, *blueprint.FindComponent<ParticleDescComp>());
    if (has(MaskOf<OwnershipComp>()))
        m_ownershipManager->ApplyBlueprintComponent(blueprint, entity);
    if (has(MaskOf<PhysicsDescComp>()))
        m_physics->CreateObjects(entity.id, blueprint, m_nodeManager.get(), m_skeletonManager.get());
    if (has(MaskOf<AffectorComp>()))
        m_affectorManager->CreateAffectorsFromBlueprint(blueprint, entity);
    if (has(MaskOf<SoundComp>()))
        m_soundManager->AddSoundsFromBlueprint(blueprint, entity);
}

void EntityBlueprint::InitEntity(World& world, Entity entity, uint64_t excludeMask) const
{
    world.InitEntityComponents(*this, entity, excludeMask);
    if ((excludeMask & MaskOf<BlueprintComp>()) != 0)
        return;
    if (BlueprintComp* named = world.GetEntitiesState()->GetOrAdd<BlueprintComp>(entity))
        named->m_blueprint = m_name;
}

void World::AttachToBone(Entity owner, Entity entity, IdString name)
{
    SkeletonInstance* skeleton = GetSkeleton(owner);
    Bone* bone = skeleton != nullptr ? skeleton->FindNode(name) : nullptr;
    Varn::Node* node = GetNode(entity);
    // Names come from data and scripts: a missing part is reported, not followed.
    if (skeleton == nullptr)
        return LogEntity("AttachToBone: no skeleton on entity ", owner, VARN_SOURCE, __LINE__);
    if (bone == nullptr)
    {
        const std::string message = std::string("AttachToBone: no bone or attachment ") + name.GetString() +
                                    " on entity " + std::to_string(owner.id);
        return Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    if (node == nullptr)
        return LogEntity("AttachToBone: no node on entity ", entity, VARN_SOURCE, __LINE__);
    bone->AttachNode(node);
    node->Update();
}

void World::SetParentEntity(Entity parent, Entity entity)
{
    Varn::Node* node = GetNode(entity);
    Varn::Node* parentNode = GetNode(parent);
    if (node == nullptr || parentNode == nullptr)
        return LogEntity("SetParentEntity: no node on the entity or its parent, entity ", entity, VARN_SOURCE,
                         __LINE__);
    node->SetParent(parentNode);
    node->Update();
}

void World::CreateNodeAtRoot(Entity entity, const Math::Transform& transform)
{
    Varn::Node* node = m_nodeManager->GetRootNode()->CreateChild(false);
    if (node == nullptr)
        return;
    node->AttachEntity(entity);
    node->SetTransform(transform);
    node->Update();
}

void World::ResetNodeToRoot(Entity entity)
{
    Varn::Node* current = GetNode(entity);
    if (current == nullptr)
        return LogEntity("ResetNodeToRoot: no node on entity ", entity, VARN_SOURCE, __LINE__);
    CreateNodeAtRoot(entity, current->UpdateAndGetDerivedTransform());
}

void World::DestroyEntity(Entity entity)
{
    m_entityManager->DestroyEntity(entity);
}

IntrusivePtr<EntitiesState> World::GetEntitiesState() const
{
    return m_entityManager->GetEntitiesState();
}

Varn::Node* World::GetNode(Entity entity) const
{
    return m_nodeManager->GetNode(entity);
}

BoundsHandle World::GetBounds(Entity entity) const
{
    return m_boundsMemMgr->GetBounds(entity);
}

SkeletonInstance* World::GetSkeleton(Entity entity) const
{
    return m_skeletonMemMgr->GetSkeleton(entity);
}

bool World::IsEntityAlive(Entity entity) const
{
    return m_entityManager->IsEntityAlive(entity);
}
} // namespace Varn
