// Blueprint files and entity streams on arbitrary text: blueprints are
// loaded, then an entity stream that uses them is read, and what was read is
// written out and read back into a second world. An input with a line "%%"
// holds the blueprint file before it and the stream after it; any other
// input is used as both. Every blueprint read also builds an entity of a
// world, with all its parts, which is then destroyed; one with behaviour
// definitions also builds an entity of a game world whose behaviours are
// saved, destroyed with it and restored onto a new entity; a tree among them
// is set on fire first and burns for a few steps. Level and scenario
// files come from outside the program; none of this may crash, hang, fail a
// check or leak.
//
// The world is made once and emptied after every input (see ReusedWorld).
//
// The dictionary (entity.dict) holds the keys, ids, parents and blueprint
// names the readers act on.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "varn/HashString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"

#include <sanitizer/lsan_interface.h>

#include <cstring>

namespace
{
// The engine managers' per-tick work, with the destroyed ids published first.
void Tick(Varn::World& world)
{
    world.GetEntityManager()->PublishDestroyed(*world.GetEventManager());
    world.Update(0.033);
    world.GetPhysics()->ProcessDestroyedEntities();
}

// Making a world costs far more than any input, so one is made at start-up,
// with the slot's registry, and emptied after each: every entity goes
// and the managers drop them, so the next input starts from a world that
// holds no entity and no body (which is checked).
struct ReusedWorld
{
    VarnFuzz::BlueprintSlot blueprints;
    Varn::World* world = nullptr;
    // The game's world, for the blueprints with behaviours.
    Tarvik::World* game = nullptr;

    ReusedWorld()
    {
        Varn::WorldSetup setup;
        setup.blueprints = blueprints.Get();
        setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                                 Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
        // Kept to the end of the process: nothing of the engine is torn down
        // under it at exit. What its Lua state holds is reachable only
        // through memory the leak checker does not scan.
        const __lsan::ScopedDisabler keptForGood;
        world = Varn::IntrusivePtr<Varn::World>(new Varn::World(setup)).Detach();
        // Bodies need the materials the game gives every world.
        Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
        world->InitPhysics();
        Varn::Physics::CreateMaterials(world->GetPhysics());
        Tarvik::SceneParams params;
        params.m_boundingBox = setup.worldBox;
        game = Varn::IntrusivePtr<Tarvik::World>(new Tarvik::World(setup, params)).Detach();
        game->Init();
        Varn::Physics::CreateMaterials(game->GetPhysics());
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
        VarnFuzz::Require(world->GetEntitiesState()->GetEntityCount() == 0);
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

// The game world's tick: the engine's, then the behaviours' channels and update.
void GameTick(Tarvik::World& game)
{
    game.GetEntityManager()->PublishDestroyed(*game.GetEventManager());
    game.Varn::World::Update(0.033);
    game.GetBehaviourManager()->Events(0);
    game.GetBehaviourManager()->Update(0.033f);
    game.GetPhysics()->ProcessDestroyedEntities();
}

// Every blueprint with behaviour definitions: an entity made from it, its
// behaviours saved as a game save keeps them, the entity destroyed, and the
// saved behaviours restored onto a new entity of that blueprint, which is
// destroyed in turn. Nothing may be left behind.
void BehavioursRoundTrip(Tarvik::World& game, Varn::EntityBlueprints& blueprints)
{
    Tarvik::BehaviourManager& behaviours = *game.GetBehaviourManager();
    Varn::EntitiesState& state = *game.GetEntitiesState();
    for (const auto& entry : blueprints.GetBlueprints())
    {
        if (entry.second.FindComponent<Tarvik::BehaviourComp>() == nullptr ||
            !game.GetEntityManager()->CanCreateEntity())
            continue;
        const Varn::Entity made = game.CreateRootEntityFromBlueprint(entry.first, Varn::Math::Transform(), 0);
        GameTick(game);
        // A tree is set on fire and burns for a few steps, so that its fire
        // spreads by the definition's frequency.
        if (behaviours.FindBehaviour(made.id, Varn::HashString("TreeDef")) != nullptr)
        {
            behaviours.SendEvent(made.id,
                                 behaviours.NewEvent<Tarvik::DamageEvent>(1.0f, Varn::IdString("fire"), 0));
            for (int step = 0; step < 4; ++step)
                GameTick(game);
        }
        Varn::EntitiesState saved;
        saved.GetOrAdd<Varn::BlueprintComp>(made)->m_blueprint = entry.second.GetName();
        behaviours.SaveBehaviours(made.id, saved);
        const Tarvik::BehaviourComp kept =
            saved.Get<Tarvik::BehaviourComp>(made) != nullptr ? *saved.Get<Tarvik::BehaviourComp>(made)
                                                              : Tarvik::BehaviourComp();
        game.DestroyEntity(made);
        GameTick(game);
        VarnFuzz::Require(behaviours.GetBehaviours(made.id) == nullptr);
        if (!game.GetEntityManager()->CanCreateEntity())
            continue;
        const Varn::Entity restored = game.CreateRootNodeEntity(Varn::Math::Transform());
        state.GetOrAdd<Varn::BlueprintComp>(restored)->m_blueprint = entry.second.GetName();
        *state.GetOrAdd<Tarvik::BehaviourComp>(restored) = kept;
        game.RegisterEntity(restored, &entry.second);
        GameTick(game);
        game.DestroyEntity(restored);
        GameTick(game);
        VarnFuzz::Require(behaviours.GetBehaviours(restored.id) == nullptr);
    }
    // What the blueprints' children left goes too.
    Varn::Vector<Varn::Entity> all;
    state.GetAllEntities(all);
    for (const Varn::Entity entity : all)
        if (game.IsEntityAlive(entity))
            game.DestroyEntity(entity);
    GameTick(game);
    // The manager keeps a type's list once made; every one is empty now.
    for (const auto& list : behaviours.GetTypeLists())
        VarnFuzz::Require(list.second.empty());
}

// Builds an entity from every blueprint as a level does (components, then
// the runtime parts), runs a tick, destroys them all and runs the tick that
// lets every manager drop them.
void BuildAndDestroy(Varn::World& world, Varn::EntityBlueprints& blueprints)
{
    Varn::Vector<Varn::Entity> built;
    for (const auto& entry : blueprints.GetBlueprints())
    {
        if (!world.GetEntityManager()->CanCreateEntity())
            break;
        const Varn::Entity entity =
            world.CreateRootEntityFromBlueprint(entry.first, Varn::Math::Transform(), 0);
        entry.second.InitEntity(world, entity, 0);
        built.push_back(entity);
    }
    Tick(world);
    for (const Varn::Entity entity : built)
        world.DestroyEntity(entity);
    Tick(world);
    Varn::Vector<Varn::PhysicsObject*> bodies;
    world.GetPhysics()->GetBackend()->GetObjects(bodies);
    VarnFuzz::Require(bodies.empty());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VarnFuzz::Quiet();
    VarnFuzz::UseDictionary(argc, argv, "entity.dict");
    Varn::RegisterEntityTypes();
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
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(reused.blueprints.Get());
    blueprints->LoadStream(blueprintText);
    BuildAndDestroy(*reused.world, *blueprints);
    reused.Empty();
    BehavioursRoundTrip(*reused.game, *blueprints);

    for (const bool keepIds : {true, false})
    {
        stream.Seek(0, 0);
        Varn::IntrusivePtr<Varn::EntityManager> world(new Varn::EntityManager());
        Varn::EntitySceneSerializer serializer(blueprints, ~uint64_t(0), keepIds, false);
        // A failed read leaves nothing of the stream behind.
        if (!serializer.Read(stream, *world))
            VarnFuzz::Require(world->GetEntitiesState()->GetEntityCount() == 0);

        Varn::MemoryStream written;
        serializer.Write(written, *world->GetEntitiesState());
        written.Seek(0, 0);
        Varn::IntrusivePtr<Varn::EntityManager> copy(new Varn::EntityManager());
        serializer.Read(written, *copy);
    }
    return 0;
}
