// A step's contacts and triggers through the engine's physics layer and the
// game's contact callback against plain Bullet, in the same run: 1,000
// boxes of 1 m dropped in a 10 x 10 x 10 block onto a ground plane through a
// trigger box, 600 steps of 1/60 s. Ours steps a game world as the logic
// step does (the step, then its touches and trigger records delivered to the
// callback, its trigger pairs processed and their messages routed); the
// peer steps the same bodies in a plain Bullet world and walks its
// manifolds after each step for the touches that began, the trigger's
// included. Scene building is left out of the timing. Read the ratio, not
// the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "FallingBoxes.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/CollisionGroups.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

using namespace FallingBoxes;

namespace
{
// The trigger box the block falls through: 16 m square, 1 m thick, 9 m up.
const btVector3 TRIGGER_AT(0.0f, 0.0f, 9.0f);
const btVector3 TRIGGER_HALF(8.0f, 8.0f, 0.5f);

// Counts what the callback sends the scripts.
class ScriptCounter : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    ScriptCounter()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::TriggerMsg>(), [this](Varn::Cms::Message&) { ++m_messages; });
    }
    uint64_t m_messages = 0;
};

uint8_t Group(const char* name)
{
    return Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}

void BM_ContactsAndTriggers_EngineLayerAndCallback(benchmark::State& state)
{
    Varn::enable_logs = false;
    Varn::RegisterEntityTypes();
    Tarvik::RegisterCollisionGroups();
    const uint8_t world = Group("world");
    const uint8_t trigger = Group("trigger_all");
    uint64_t messages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
        Varn::SoundLibrary library;
        Tarvik::TarvikContactNotify contacts;
        Varn::WorldSetup setup;
        setup.blueprints = blueprints.get();
        setup.soundLibrary = &library;
        setup.contactCallback = &contacts;
        setup.worldBox = Varn::Math::Aabb<float>(Vec3(-100, -100, -100), Vec3(100, 100, 100));
        Varn::IntrusivePtr<Tarvik::World> game(new Tarvik::World(setup, Tarvik::SceneParams()));
        Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
        ScriptCounter scripts;
        router->RegisterNode(game.get());
        router->RegisterNode(&contacts);
        router->RegisterNode(&scripts);
        Varn::Physics& physics = *game->GetPhysics();
        physics.SetCollisionPair(world, world, 5);
        physics.SetCollisionPair(trigger, world, 1);
        game->Init();
        contacts.Attach(game.get());
        const uint32_t material = 1;
        physics.GetBackend()->CreateMaterial(material, FRICTION, FRICTION, 0.0f, 4, 4);
        Varn::SharedPtr<Varn::PhysicsShape> plane = Varn::MakeShared<Varn::PhysicsPlaneShape>();
        // The plane's normal is its x axis: turned to face up.
        physics.CreateObject(game->CreateEntity().id, plane, world, Varn::PhysicsObject::CREATE_STATIC,
                             material, Vec3(), Quat(0.70710678f, 0, -0.70710678f, 0), Vec3(1, 1, 1),
                             0xFFFFFFFFu);
        Varn::SharedPtr<Varn::PhysicsBoxShape> volume = Varn::MakeShared<Varn::PhysicsBoxShape>();
        volume->m_x = TRIGGER_HALF.x() * 2.0f;
        volume->m_y = TRIGGER_HALF.y() * 2.0f;
        volume->m_z = TRIGGER_HALF.z() * 2.0f;
        volume->m_flags = Varn::PhysicsShape::FLAG_TRIGGER;
        const Varn::Entity gate = game->CreateEntity();
        // Boxes of no unit type pass the trigger's type filter.
        game->GetEntitiesState()->GetOrAdd<Tarvik::TriggerComp>(gate)->m_type = 0x8;
        physics.CreateObject(gate.id, volume, trigger, Varn::PhysicsObject::CREATE_STATIC, material,
                             Vec3(TRIGGER_AT.x(), TRIGGER_AT.y(), TRIGGER_AT.z()), Quat(), Vec3(1, 1, 1),
                             0xFFFFFFFFu);
        Varn::SharedPtr<Varn::PhysicsBoxShape> box = Varn::MakeShared<Varn::PhysicsBoxShape>();
        box->m_x = box->m_y = box->m_z = 1.0f;
        for (int i = 0; i < COUNT; ++i)
        {
            const btVector3 at = Start(i);
            Varn::PhysicsObject* body = physics.CreateObject(
                game->CreateEntity().id, box, world, Varn::PhysicsObject::CREATE_DYNAMIC, material,
                Vec3(at.x(), at.y(), at.z()), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
            body->SetMass(1.0f);
        }
        state.ResumeTiming();

        for (int step = 0; step < STEPS; ++step)
        {
            game->StartPhysics(STEP);
            game->FetchPhysicsResult();
            game->TakePhysicsResult();
            game->FinishPhysicsStep();
            router->Update(STEP);
        }

        state.PauseTiming();
        messages = scripts.m_messages;
        router->UnregisterNode(&scripts);
        router->UnregisterNode(&contacts);
        router->UnregisterNode(game.get());
        game = nullptr;
        state.ResumeTiming();
    }
    state.counters["trigger_messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_ContactsAndTriggers_EngineLayerAndCallback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ContactsAndTriggers_PlainBullet(benchmark::State& state)
{
    uint64_t began = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<PlainWorld> plain(new PlainWorld());
        btBoxShape volumeShape(TRIGGER_HALF);
        btGhostObject volume;
        volume.setCollisionShape(&volumeShape);
        volume.setWorldTransform(btTransform(btQuaternion::getIdentity(), TRIGGER_AT));
        volume.setCollisionFlags(volume.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        plain->world.addCollisionObject(&volume);
        btCollisionDispatcher& dispatcher = plain->dispatcher;
        using Pair = std::pair<const btCollisionObject*, const btCollisionObject*>;
        std::vector<Pair> touching;
        std::vector<Pair> before;
        state.ResumeTiming();

        for (int step = 0; step < STEPS; ++step)
        {
            plain->world.stepSimulation(STEP, 0);
            // The pairs with points, and those of them that did not touch before.
            touching.clear();
            for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            {
                const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
                if (manifold->getNumContacts() == 0)
                    continue;
                const btCollisionObject* a = manifold->getBody0();
                const btCollisionObject* b = manifold->getBody1();
                touching.push_back(a < b ? Pair(a, b) : Pair(b, a));
            }
            std::sort(touching.begin(), touching.end());
            touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
            for (const Pair& pair : touching)
                if (!std::binary_search(before.begin(), before.end(), pair))
                    ++began;
            before.swap(touching);
        }

        state.PauseTiming();
        benchmark::DoNotOptimize(plain->bodies.front()->getWorldTransform());
        plain->world.removeCollisionObject(&volume);
        plain.reset();
        state.ResumeTiming();
    }
    state.counters["touches_begun"] = static_cast<double>(began);
}
BENCHMARK(BM_ContactsAndTriggers_PlainBullet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

VARN_BENCHMARK_RATIO("BM_ContactsAndTriggers_EngineLayerAndCallback", "BM_ContactsAndTriggers_PlainBullet");
VARN_BENCHMARK_MAIN();
