// Mission flow files on arbitrary text: the bytes are read as a ".logic"
// into a flow, which is registered with a router beside a mission node,
// started on a game world without entities and run for 100 ticks while the
// blocks that run are finished one after another, so that exits, the
// activation of children and re-entries all happen. Flow files come with
// levels and downloaded scenarios: none of this may crash, hang, fail a
// check or leak.
#include "FuzzSupport.h"
#include "tarvik/gameplay/Mission.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    return 0;
}

namespace
{
// One world for the whole run: the flow only reads it.
Tarvik::World& FuzzWorld()
{
    static Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    static Varn::IntrusivePtr<Tarvik::World> world = []
    {
        Varn::WorldSetup setup;
        setup.blueprints = blueprints.get();
        setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                                 Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
        Tarvik::SceneParams params;
        params.m_boundingBox = setup.worldBox;
        Varn::IntrusivePtr<Tarvik::World> made(new Tarvik::World(setup, params));
        made->Init();
        Varn::Physics::CreateMaterials(made->GetPhysics());
        return made;
    }();
    return *world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Tarvik::World& world = FuzzWorld();
    // One router for the run: the nodes of each input leave it again.
    static Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Tarvik::Mission mission(&world, nullptr);
    router->RegisterNode(&mission);
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow(new Tarvik::MissionFlow());
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::MissionFlow>(), flow.get());
    }
    router->RegisterNode(flow.get());
    flow->Start(&world);
    const size_t blocks = flow->GetChunks().size();
    for (uint32_t tick = 0; tick < 100; ++tick)
    {
        flow->Update(0.033f);
        router->Update(0.033f);
        if (blocks != 0 && tick % 3 == 2)
        {
            Tarvik::MissionChunk* chunk = flow->GetChunk(tick % blocks);
            if (chunk != nullptr && chunk->GetState() == Tarvik::RUNNING)
                chunk->SetState(Tarvik::FINISHED);
        }
    }
    flow->PrintActiveChunks();
    flow->CountAliveWaveUnits();
    router->UnregisterNode(flow.get());
    router->UnregisterNode(&mission);
    // Messages still queued for this input's nodes reach nobody.
    router->Update(1.0f);
    return 0;
}
