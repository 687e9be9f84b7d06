// Mission flow files on arbitrary text: the bytes are read as a ".logic"
// into a flow, which is registered with a router beside a mission node,
// started on a game world without entities and run for 100 ticks while the
// blocks that run are finished one after another, so that exits, the
// activation of children and re-entries all happen. Flow files come with
// levels and downloaded scenarios: none of this may crash, hang, fail a
// check or leak. Blocks may name the scripts made at start-up, which finish
// their blocks, fail, or register handlers without their functions; every
// few ticks tower-selector events and global messages go to every node.
// Halfway, the flow is saved as a checkpoint is: copied, prepared, written
// and read back. The world has one player, two spawn points, an end point,
// a unit blueprint and a formation, so that ground waves spawn; every few
// ticks one of the units is destroyed, and what an input spawned goes with it.
#include "FuzzOgre.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/physics/Physics.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/user/UserServices.h"

#include <lua.hpp>

namespace
{
Tarvik::World& FuzzWorld();

const struct
{
    const char* name;
    const char* text;
} FLOW_FUZZ_SCRIPTS[] = {
    {"fuzz_finish.lua",
     "local C = {}\nC.__index = C\nfunction C:create() return setmetatable({n = 0}, C) end\n"
     "function C:init() local b = self.observer or self.mission_start or self.mission_end\n"
     "  self.block = b b:RegisterHandler('OnTowerSelected') b:RegisterHandler('OnCustom')\n"
     "  self.m = b:CreateStateMachine() self.m:AddState('s', {execute = 'OnState', from = '*'})\n"
     "  self.t = b:CreateSequence(true, 0.1) self.t:RegisterInterrupt(0.05, 'OnState') self.t:Start() end\n"
     "function C:OnEnter() self.m:ChangeState('s') end\n"
     "function C:OnState() self.n = self.n + 1 end\n"
     "function C:OnExecute() if self.n > 3 and self.block.SetFinished then self.block:SetFinished() end end\n"
     "function C:OnTowerSelected(m) self.n = self.n + m:GetTowerId() end\n"
     "function C:OnGlobalMsg(m) self.last = m:GetMsgName() end\nreturn C\n"},
    {"fuzz_error.lua",
     "local C = {}\nfunction C:create() return setmetatable({}, {__index = C}) end\n"
     "function C:OnEnter() error('enter fails') end\nfunction C:OnExecute() error('execute fails') end\n"
     "function C:OnExit() error('exit fails') end\nreturn C\n"},
    {"fuzz_handlers.lua",
     "local C = {}\nfunction C:create() local o = setmetatable({}, {__index = C})\n"
     "  return o end\nfunction C:init() local b = self.observer or self.mission_end or self.mission_start\n"
     "  for _, n in ipairs({'OnTowerSelected', 'OnTowerBuild', 'OnCustom', 'OnNothing'}) do "
     "b:RegisterHandler(n) end end\nreturn C\n"},
    {"fuzz_nocreate.lua", "return {}\n"},
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    const std::string& dir = VarnFuzz::StartOgre(
        "fuzz_mission_flow", {"fuzz_finish.lua", "fuzz_error.lua", "fuzz_handlers.lua", "fuzz_nocreate.lua"});
    static Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(1));
    Varn::LuaScriptManager::CreateInstance(worker);
    for (const auto& script : FLOW_FUZZ_SCRIPTS)
    {
        const std::string text = script.text;
        if (!VarnFuzz::WriteFile(dir + "/" + script.name, text.data(), text.size()))
            std::abort();
        Varn::LuaScriptManager::CreateScript(script.name);
    }
    FuzzWorld();
    return 0;
}

namespace
{
// One world for the whole run: the flow only reads it.
Tarvik::World& FuzzWorld()
{
    static Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints = []
    {
        Varn::IntrusivePtr<Varn::EntityBlueprints> made(new Varn::EntityBlueprints());
        const std::string text = "EntityBlueprint\n{\n\tname \"units/fuzz_unit\"\n\tMovementComp\n\t{\n"
                                 "\t\tspeed \"4\"\n\t\tunit_size \"2\"\n\t}\n}\n";
        Varn::MemoryStream stream;
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
        stream.Seek(0, 0);
        made->LoadStream(stream);
        return made;
    }();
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
        if (Varn::Lua* lua = made->GetLua())
        {
            Varn::LuaStateMachine::RegisterLua(lua->GetState());
            Varn::LuaTimer::RegisterLua(lua->GetState());
            Varn::LuaDatabase::RegisterLua(lua->GetState());
            Tarvik::LuaApi::RegisterMissionBlockClasses(*lua);
            Tarvik::LuaGlobalMsg::RegisterLua(*lua);
            Tarvik::TowerSelectorEventMsg::RegisterLua(*lua);
            Tarvik::TowerBuildMsg::RegisterLua(*lua);
        }
        Varn::User user;
        user.id = "fuzz";
        user.name = "fuzz";
        made->CreatePlayer(Tarvik::PlayerInfo(user, true));
        const char* const names[] = {"spawn_a", "spawn_b", "end_a"};
        for (size_t i = 0; i < 3; ++i)
        {
            Varn::Math::Transform transform;
            transform.position = Varn::Math::Vector3<float>(10.0f + 20.0f * float(i), 0.0f, 10.0f);
            const Varn::Entity entity = made->CreateRootNodeEntity(transform);
            made->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = names[i];
        }
        Tarvik::FormationDb* formations = Tarvik::FormationDb::CreateInstance();
        Varn::Vector<Varn::Math::Vector2<float>> offsets;
        for (int i = 0; i < 3; ++i)
            offsets.push_back(Varn::Math::Vector2<float>(-2.0f * float(i), 0.0f));
        formations->Add(Varn::MakeShared<Tarvik::FormationDef>(Varn::UtfString("fuzz_wedge"), offsets));
        return made;
    }();
    return *world;
}
// The entities that move: the units the waves spawned and their leaders.
Varn::Vector<Varn::Entity> FlowFuzzMovers(Tarvik::World& world)
{
    Varn::Vector<Varn::Entity> movers;
    world.GetEntitiesState()->GetEntities(movers, Varn::Component<Tarvik::MovementComp>::s_type.mask);
    return movers;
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
        if (tick % 5 == 4)
        {
            flow->Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                                 new Tarvik::TowerSelectorEventMsg(tick % 8, tick)));
            flow->Send(Varn::Cms::ALL_NODES,
                       Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::TowerBuildMsg(tick)));
            flow->Post(Varn::Cms::ALL_NODES,
                       Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::LuaGlobalMsg(
                           tick % 2 == 0 ? "OnCustom" : "OnNothing", luabind::object())));
        }
        if (tick == 50)
        {
            Varn::MemoryStream saved;
            {
                Tarvik::MissionFlow copy(*flow);
                copy.PrepareForSave();
                Varn::TextSerializer writer(saved, Varn::Serializer::MODE_WRITE, false);
                writer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::MissionFlow>(), &copy);
            }
            saved.Seek(0, 0);
            Varn::IntrusivePtr<Tarvik::MissionFlow> restored(new Tarvik::MissionFlow());
            Varn::TextSerializer reader(saved, Varn::Serializer::MODE_READ, false);
            reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::MissionFlow>(), restored.get());
        }
        if (tick % 4 == 1)
        {
            const Varn::Vector<Varn::Entity> movers = FlowFuzzMovers(world);
            if (!movers.empty())
                world.DestroyEntity(movers[tick % movers.size()]);
            world.GetEntityManager()->PublishDestroyed(*world.GetEventManager());
        }
        if (blocks != 0 && tick % 3 == 2)
        {
            Tarvik::MissionChunk* chunk = flow->GetChunk(tick % blocks);
            if (chunk != nullptr && chunk->GetState() == Tarvik::RUNNING)
                chunk->SetState(Tarvik::FINISHED);
        }
    }
    flow->PrintActiveChunks();
    flow->CountLiveEnemyUnits();
    router->UnregisterNode(flow.get());
    router->UnregisterNode(&mission);
    // Messages still queued for this input's nodes reach nobody.
    router->Update(1.0f);
    // What the input's scripts and messages left in the Lua state goes with
    // its blocks: the state lives for the run.
    flow = nullptr;
    for (const Varn::Entity mover : FlowFuzzMovers(world))
        world.DestroyEntity(mover);
    world.GetEntityManager()->PublishDestroyed(*world.GetEventManager());
    if (Varn::Lua* lua = world.GetLua())
        lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
    return 0;
}
