// Serialised physics scenes (level ".physics" files and the physics of saves)
// on arbitrary bytes: the first byte picks the form (even: binary, odd:
// text), the rest is the stream. None may crash or fail a check. A scene that
// reads steps a few times and writes out a stream that reads back, with no
// more bodies and joints (a body whose simulation ran away is left out).
//
// Making a physics world costs far more than reading a scene, so the two
// worlds are made once and emptied after every input: every body and joint
// goes and is released, and the next input starts from a world that holds
// nothing (which is checked).
#include "FuzzSupport.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysicsPhysx.h"

namespace
{
Varn::IntrusivePtr<Varn::Physics> MakeWorld()
{
    Varn::IntrusivePtr<Varn::Physics> world(new Varn::Physics(nullptr));
    for (uint8_t a = 0; a < 8; ++a)
    {
        for (uint8_t b = a; b < 8; ++b)
            world->SetCollisionPair(a, b, static_cast<uint8_t>(1 | 4));
    }
    VarnFuzz::Require(world->Init(
        Varn::Config(), nullptr, nullptr,
        Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(), Varn::Math::Vector3<float>(500, 500, 500))));
    Varn::Physics::CreateMaterials(world);
    return world;
}

size_t CountObjects(Varn::Physics& world)
{
    Varn::Vector<Varn::PhysicsObject*> objects;
    world.GetBackend()->GetObjects(objects);
    return objects.size();
}

size_t CountJoints(Varn::Physics& world)
{
    return static_cast<Varn::PhysicsPhysx*>(world.GetBackend())->GetJointList().size();
}

// Destroys every body and joint the input made and releases them at once.
void Empty(Varn::Physics& world)
{
    auto* backend = static_cast<Varn::PhysicsPhysx*>(world.GetBackend());
    const Varn::Vector<Varn::IntrusivePtr<Varn::PhysicsJoint>> joints = backend->GetJointList();
    for (const Varn::IntrusivePtr<Varn::PhysicsJoint>& joint : joints)
        backend->DestroyJoint(joint.get());
    Varn::Vector<Varn::PhysicsObject*> objects;
    backend->GetObjects(objects);
    // Through the facade, which forgets the entity's chain; a body it never
    // registered goes straight to the backend.
    for (Varn::PhysicsObject* object : objects)
        world.DestroyObject(object);
    objects.clear();
    backend->GetObjects(objects);
    for (Varn::PhysicsObject* object : objects)
        backend->DestroyObject(object);
    backend->ReleasePendingDestructions();
    VarnFuzz::Require(CountObjects(world) == 0 && CountJoints(world) == 0 && world.GetNodeDriven().empty());
}

// The input's world and the one its written scene is read back into.
Varn::Physics& World(int which)
{
    // Kept to the end of the process: nothing of the engine is torn down
    // under them at exit.
    static Varn::Physics* const worlds[2] = {MakeWorld().Detach(), MakeWorld().Detach()};
    return *worlds[which];
}

// Empties both worlds when the input is done, however it ends.
struct EmptyAtEnd
{
    ~EmptyAtEnd()
    {
        Empty(World(0));
        Empty(World(1));
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::PhysicsPhysx::RegisterMaterial(Varn::UtfString("default"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool binary = (data[0] & 1) == 0;
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data + 1, size - 1))
        return 0;
    const EmptyAtEnd emptyAtEnd;
    Varn::Physics* world = &World(0);
    if (!world->Deserialize(stream, binary))
    {
        VarnFuzz::Require(CountObjects(*world) == 0 && CountJoints(*world) == 0);
        return 0;
    }
    for (int tick = 0; tick < 3; ++tick)
    {
        world->Simulate(1.0f / 60);
        world->FetchResults();
    }
    Varn::MemoryStream written;
    VarnFuzz::Require(world->Serialize(written, binary, Varn::Vector<uint32_t>()));
    written.Seek(0, 0);
    Varn::Physics* copy = &World(1);
    VarnFuzz::Require(copy->Deserialize(written, binary));
    VarnFuzz::Require(CountObjects(*copy) <= CountObjects(*world));
    VarnFuzz::Require(CountJoints(*copy) <= CountJoints(*world));
    return 0;
}
