// The physics material file on arbitrary text: the materials read become the
// process's registry, a physics world makes its surface materials from them,
// and bodies of the first few materials fall onto a floor of the next ones
// for a few steps. Every material read is found again by its name.
//
// Making a physics world costs far more than reading the file: one is made
// at start-up. Before each input the registry is emptied; the world's bodies
// are destroyed and released after each.
#include "FuzzSupport.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

namespace
{
// Materials that get bodies; the file may hold any number.
constexpr size_t MAX_BODIES = 6;

Varn::Physics& World()
{
    static Varn::Physics* const world = []
    {
        Varn::IntrusivePtr<Varn::Physics> made(new Varn::Physics(nullptr));
        made->SetCollisionPair(0, 0, static_cast<uint8_t>(1 | 4));
        VarnFuzz::Require(made->Init(Varn::Config(), nullptr, nullptr,
                                     Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(),
                                                             Varn::Math::Vector3<float>(100, 100, 100))));
        // Kept to the end of the process: nothing of the engine is torn down
        // under it at exit.
        return made.Detach();
    }();
    return *world;
}

void DropBodies(Varn::Physics& world, const Varn::Vector<uint32_t>& ids)
{
    const Varn::SharedPtr<Varn::PhysicsSphereShape> ball = Varn::MakeShared<Varn::PhysicsSphereShape>();
    ball->m_r = 0.5f;
    const Varn::SharedPtr<Varn::PhysicsBoxShape> floor = Varn::MakeShared<Varn::PhysicsBoxShape>();
    floor->m_x = 10.0f;
    floor->m_y = 10.0f;
    floor->m_z = 1.0f;
    const Varn::Math::Vector3<float> one(1.0f, 1.0f, 1.0f);
    uint32_t entity = 1;
    for (size_t i = 0; i < ids.size() && i < MAX_BODIES; ++i)
    {
        const float x = static_cast<float>(i) * 3.0f;
        world.CreateObject(entity++, ball, 0, Varn::PhysicsObject::CREATE_DYNAMIC, ids[i],
                           Varn::Math::Vector3<float>(x, 0.0f, 1.2f), Varn::Math::Quaternion<float>(), one, 0);
        world.CreateObject(entity++, floor, 0, Varn::PhysicsObject::CREATE_STATIC, ids[(i + 1) % ids.size()],
                           Varn::Math::Vector3<float>(x, 0.0f, 0.0f), Varn::Math::Quaternion<float>(), one, 0);
    }
    for (int tick = 0; tick < 4; ++tick)
    {
        world.Simulate(1.0f / 60);
        world.FetchResults();
    }
    for (uint32_t made = 1; made < entity; ++made)
        world.DestroyObjects(made);
    auto* backend = static_cast<Varn::PhysicsPhysx*>(world.GetBackend());
    backend->ReleasePendingDestructions();
    Varn::Vector<Varn::PhysicsObject*> left;
    backend->GetObjects(left);
    VarnFuzz::Require(left.empty());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::PhysicsPhysx::UnloadMaterials();
    Varn::PhysicsPhysx::LoadMaterials(stream);

    Varn::Vector<uint32_t> ids;
    Varn::PhysicsPhysx::GetMaterialIds(ids);
    for (const uint32_t id : ids)
    {
        const Varn::PTree* record = Varn::PhysicsPhysx::GetMaterialTree(id);
        VarnFuzz::Require(record != nullptr);
        Varn::PhysicsPhysx::GetMaterialBouyancy(*record);
        const Varn::UtfString& name = Varn::PhysicsPhysx::MaterialNameFromId(id);
        VarnFuzz::Require(Varn::PhysicsPhysx::MaterialIdFromName(name) == id);
    }

    Varn::Physics& world = World();
    Varn::Physics::CreateMaterials(&world);
    if (!ids.empty())
        DropBodies(world, ids);
    return 0;
}
