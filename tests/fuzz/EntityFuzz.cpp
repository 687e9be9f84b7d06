// Blueprint files and entity streams on arbitrary text: blueprints are
// loaded, then an entity stream that uses them is read, and what was read is
// written out and read back into a second world. An input with a line "%%"
// holds the blueprint file before it and the stream after it; any other
// input is used as both. Every blueprint read also builds an entity of a
// world, with all its parts, which is then destroyed. Level and scenario
// files come from outside the program; none of this may crash, hang, fail a
// check or leak.
//
// The dictionary (entity.dict) holds the keys, ids, parents and blueprint
// names the readers act on.
#include "FuzzSupport.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VarnFuzz::Quiet();
    VarnFuzz::UseDictionary(argc, argv, "entity.dict");
    Varn::RegisterEntityTypes();
    return 0;
}

namespace
{
// Builds an entity from every blueprint as a level does (components, then
// the runtime parts), runs a tick, destroys them all and runs the tick that
// lets every manager drop them.
void BuildAndDestroy(Varn::EntityBlueprints& blueprints)
{
    Varn::WorldSetup setup;
    setup.blueprints = &blueprints;
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                             Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
    Varn::IntrusivePtr<Varn::World> world(new Varn::World(setup));
    // Bodies need the materials the game gives every world.
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    world->InitPhysics();
    Varn::Physics::CreateMaterials(world->GetPhysics());
    Varn::Vector<Varn::Entity> built;
    for (const auto& entry : blueprints.GetBlueprints())
    {
        if (!world->GetEntityManager()->CanCreateEntity())
            break;
        const Varn::Entity entity =
            world->CreateRootEntityFromBlueprint(entry.first, Varn::Math::Transform(), 0);
        entry.second.InitEntity(*world, entity, 0);
        built.push_back(entity);
    }
    const auto tick = [&world]()
    {
        world->GetEntityManager()->PublishDestroyed(*world->GetEventManager());
        world->Update(0.033);
        world->GetPhysics()->ProcessDestroyedEntities();
    };
    tick();
    for (const Varn::Entity entity : built)
        world->DestroyEntity(entity);
    tick();
    Varn::Vector<Varn::PhysicsObject*> bodies;
    world->GetPhysics()->GetBackend()->GetObjects(bodies);
    VarnFuzz::Require(bodies.empty());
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
    BuildAndDestroy(*blueprints);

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
