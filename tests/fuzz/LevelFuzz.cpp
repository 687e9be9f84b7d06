// Levels on arbitrary text: blueprints are loaded, an entity stream is read
// into a game world through the level loader (its post-load pass:
// post-processing, then the world's registration by component mask, parents
// first, children and all, parent cycles included), one entity is
// made from every blueprint, every blueprint's resources are released, and
// everything is destroyed again. An input
// with a line "%%" holds the blueprint file before it and the stream after
// it; any other input is used as both. Levels come from outside the program:
// none of this may crash, hang, fail a check or leak, a level that does not
// read leaves no entity behind, and destroying leaves no physics body.
//
// The world is made once and emptied after every input (see ReusedWorld).
//
// The dictionary (entity.dict) holds the keys, ids and blueprint names the
// readers act on.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/MapPathRedirect.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"

#include <sanitizer/lsan_interface.h>

#include <cstring>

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

// Making a game world costs far more than any input, so one is made at
// start-up, with the slot's registry and the systems a level needs, and
// emptied after each input: every entity goes and the managers drop them, so
// the next input starts from a world that holds no live entity and no body
// (which is checked).
struct ReusedWorld
{
    VarnFuzz::BlueprintSlot blueprints;
    Tarvik::World* world = nullptr;

    ReusedWorld()
    {
        world = VarnFuzz::MakeKeptWorld(blueprints);
        // The systems stay with the world to the end of the process.
        const __lsan::ScopedDisabler keptForGood;
        Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
        world->SetAISystem(Varn::IntrusivePtr<Tarvik::AISystem>(new Tarvik::AISystem(world)).Detach());
        world->SetMoveSystem(
            Varn::IntrusivePtr<Tarvik::MoveSystem>(new Tarvik::MoveSystem(state.get(), world)).Detach());
    }

    void Empty()
    {
        Varn::Vector<Varn::Entity> all;
        world->GetEntitiesState()->GetAllEntities(all);
        bool destroyed = false;
        for (const Varn::Entity entity : all)
        {
            if (world->IsEntityAlive(entity))
            {
                world->DestroyEntity(entity);
                destroyed = true;
            }
        }
        if (destroyed)
            Tick(*world);
        VarnFuzz::Require(LiveEntities(*world) == 0);
        Varn::Vector<Varn::PhysicsObject*> bodies;
        world->GetPhysics()->GetBackend()->GetObjects(bodies);
        VarnFuzz::Require(bodies.empty());
    }
};

ReusedWorld& Reused()
{
    static ReusedWorld* const reused = new ReusedWorld();
    return *reused;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VarnFuzz::Quiet();
    VarnFuzz::UseDictionary(argc, argv, "entity.dict");
    Varn::RegisterEntityTypes();
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    // Made before the first input: what the world keeps for good is no leak of one.
    Reused();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream blueprintText;
    Varn::MemoryStream stream;
    if (!VarnFuzz::SplitInput(data, size, blueprintText, stream))
        return 0;

    ReusedWorld& reused = Reused();
    reused.blueprints.Reset();
    Varn::EntityBlueprints* blueprints = reused.blueprints.Get();
    blueprints->LoadStream(blueprintText);
    Tarvik::World* world = reused.world;
    {
        // The level's "maps/" paths are read onto a versioned maps folder, as
        // a new mission reads them.
        const Tarvik::MapPathRedirect redirect("maps_2/");
        if (!Tarvik::Mission::ReadLevelEntities(*world, stream, "fuzz.entities"))
            VarnFuzz::Require(LiveEntities(*world) == 0);
    }

    for (const auto& entry : blueprints->GetBlueprints())
    {
        if (!world->GetEntityManager()->CanCreateEntity())
            break;
        world->CreateRootEntityFromBlueprint(entry.first, Varn::Math::Transform(), 0);
    }
    Tick(*world);
    // The release walk over every blueprint: references (cycles too) of
    // arbitrary blueprint text end.
    for (const auto& entry : blueprints->GetBlueprints())
        if (const Varn::EntityBlueprint* blueprint = blueprints->FindByHash(entry.first))
            Tarvik::ScenePrecache::UnloadBlueprint(*blueprints, blueprint->GetName());

    reused.Empty();
    return 0;
}
