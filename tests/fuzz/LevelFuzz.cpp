// Levels on arbitrary text: blueprints are loaded, an entity stream is read
// into a game world through the level loader (post-processing, then the
// world's registration by component mask, children and all), one entity is
// made from every blueprint, and everything is destroyed again. An input
// with a line "%%" holds the blueprint file before it and the stream after
// it; any other input is used as both. Levels come from outside the program:
// none of this may crash, hang, fail a check or leak, a level that does not
// read leaves no entity behind, and destroying leaves no physics body.
//
// The dictionary (entity.dict) holds the keys, ids and blueprint names the
// readers act on.
#include "FuzzSupport.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/Mission.h"
#include "tarvik/gameplay/World.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VarnFuzz::Quiet();
    VarnFuzz::UseDictionary(argc, argv, "entity.dict");
    Varn::RegisterEntityTypes();
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    return 0;
}

namespace
{
size_t LiveEntities(Tarvik::World& world)
{
    Varn::Vector<Varn::Entity> all;
    world.GetEntitiesState()->GetAllEntities(all);
    size_t live = 0;
    for (const Varn::Entity entity : all)
        live += world.IsEntityAlive(entity) ? 1 : 0;
    return live;
}

// The engine managers' per-tick work, with the destroyed ids published first.
void Tick(Tarvik::World& world)
{
    world.GetEntityManager()->PublishDestroyed(*world.GetEventManager());
    world.Varn::World::Update(0.033);
    world.GetPhysics()->ProcessDestroyedEntities();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream blueprintText;
    Varn::MemoryStream stream;
    if (!VarnFuzz::SplitInput(data, size, blueprintText, stream))
        return 0;

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    blueprints->LoadStream(blueprintText);

    Varn::WorldSetup setup;
    setup.blueprints = blueprints.get();
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                             Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
    Tarvik::SceneParams params;
    params.m_boundingBox = setup.worldBox;
    Varn::IntrusivePtr<Tarvik::World> world(new Tarvik::World(setup, params));
    world->Init();
    Varn::Physics::CreateMaterials(world->GetPhysics());
    Varn::IntrusivePtr<Tarvik::AISystem> ai(new Tarvik::AISystem(world.get()));
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::IntrusivePtr<Tarvik::MoveSystem> move(new Tarvik::MoveSystem(state.get(), world.get()));
    world->SetAISystem(ai.get());
    world->SetMoveSystem(move.get());

    if (!Tarvik::Mission::ReadLevelEntities(*world, stream, "fuzz.entities"))
        VarnFuzz::Require(LiveEntities(*world) == 0);

    for (const auto& entry : blueprints->GetBlueprints())
    {
        if (!world->GetEntityManager()->CanCreateEntity())
            break;
        world->CreateRootEntityFromBlueprint(entry.first, Varn::Math::Transform(), 0);
    }
    Tick(*world);

    Varn::Vector<Varn::Entity> all;
    state->GetAllEntities(all);
    for (const Varn::Entity entity : all)
        if (world->IsEntityAlive(entity))
            world->DestroyEntity(entity);
    Tick(*world);
    Varn::Vector<Varn::PhysicsObject*> bodies;
    world->GetPhysics()->GetBackend()->GetObjects(bodies);
    VarnFuzz::Require(bodies.empty());

    world->SetAISystem(nullptr);
    world->SetMoveSystem(nullptr);
    return 0;
}
