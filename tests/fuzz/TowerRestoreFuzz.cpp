// Saved towers on arbitrary bytes: the input is cut at a line "%%" into the
// body of a saved TowerComp block (read as a blueprint's component, as a
// save's text would be) and the body of a tower script (methods on the table
// `S`). A tower is restored from the component with the script, asked to
// move, upgrade and sell, and its pipelines run for 200 frames. Saves come
// from disk and scripts from data: none of this may crash, hang, fail a
// check or leak.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <luabind/luabind.hpp>

#include <string>

namespace
{
const char* const TOWER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "towers/tower_a"
	TeamComp
	{
		team "1"
	}
	TowerComp
	{
	}
	NodeCullerComp
	{
		size "3"
	}
	HealthComp
	{
		health "100"
	}
}
EntityBlueprint
{
	name "towers/tower_b"
	TeamComp
	{
		team "1"
	}
	TowerComp
	{
	}
	HealthComp
	{
		health "200"
	}
}
)";

struct TowerFuzzWorld
{
    VarnFuzz::BlueprintSlot blueprints;
    Tarvik::World* world = nullptr;

    TowerFuzzWorld()
    {
        world = VarnFuzz::MakeKeptWorld(blueprints);
        Tarvik::TowerDb* towers = Tarvik::TowerDb::CreateInstance();
        for (const char* name : {"tower_a", "tower_b"})
        {
            Varn::IntrusivePtr<Tarvik::TowerDef> def(new Tarvik::TowerDef());
            def->m_name = name;
            def->m_blueprint = Varn::IdString((std::string("towers/") + name).c_str());
            towers->Add(def);
        }
    }

    void Empty()
    {
        Varn::Vector<Varn::Entity> all;
        world->GetEntitiesState()->GetAllEntities(all);
        for (const Varn::Entity entity : all)
        {
            world->GetTowerManager()->RemoveEntity(entity.id);
            world->GetLuaManager()->RemoveEntity(entity.id);
            if (world->IsEntityAlive(entity))
                world->DestroyEntity(entity);
        }
        world->GetEntityManager()->PublishDestroyed(*world->GetEventManager());
        world->Varn::World::Update(0.033);
        world->GetPhysics()->ProcessDestroyedEntities();
    }
};

TowerFuzzWorld& TowerWorld()
{
    static TowerFuzzWorld* const reused = new TowerFuzzWorld();
    return *reused;
}

bool LoadText(Varn::EntityBlueprints& blueprints, const std::string& text)
{
    Varn::MemoryStream stream;
    return VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
           blueprints.LoadStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    TowerWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t savedEnd = 0;
    size_t scriptStart = 0;
    VarnFuzz::FindSeparator(data, size, savedEnd, scriptStart);
    const std::string saved(reinterpret_cast<const char*>(data), savedEnd);
    const std::string script = scriptStart == 0 ? std::string()
                                                : std::string(reinterpret_cast<const char*>(data) + scriptStart,
                                                              size - scriptStart);
    TowerFuzzWorld& fuzz = TowerWorld();
    fuzz.blueprints.Reset();
    Varn::EntityBlueprints& blueprints = *fuzz.blueprints.Get();
    LoadText(blueprints, TOWER_BLUEPRINTS);
    LoadText(blueprints, "EntityBlueprint\n{\n\tname \"fuzz/saved\"\n\tTowerComp\n\t{\n" + saved + "\n\t}\n}\n");
    const Varn::EntityBlueprint* blueprint = blueprints.Find("fuzz/saved");
    const Tarvik::TowerComp* restored = blueprint != nullptr ? blueprint->FindComponent<Tarvik::TowerComp>() : nullptr;
    if (restored == nullptr)
        return 0;

    Tarvik::World& world = *fuzz.world;
    Varn::Math::Transform transform;
    transform.position = Varn::Math::Vector3<float>(10.0f, 20.0f, 0.0f);
    const Varn::Entity tower = world.CreateRootEntityFromBlueprint(Varn::IdString("towers/tower_a").GetValue(),
                                                                   transform, 0);
    // The blueprint made a new tower; the save's restores it in its place.
    world.GetTowerManager()->RemoveEntity(tower.id);
    Tarvik::TowerInstance& record = world.GetTowerManager()->RestoreTower(tower.id, *restored);

    Tarvik::LuaManager& lua = *world.GetLuaManager();
    if (lua.GetLua() != nullptr)
    {
        Varn::MemoryStream chunk;
        const std::string text = "local S = {}\n" + script + "\nreturn S\n";
        if (VarnFuzz::Fill(chunk, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        {
            luabind::object object;
            lua.GetLua()->LoadChunk(object, chunk, Varn::IdString("fuzz/tower.lua"));
            if (object.is_valid() && luabind::type(object) == LUA_TTABLE)
                lua.GetInstances().GetOrCreate(tower.id).SetScriptObject(
                    Varn::LuaObjectRef(Varn::IdString("fuzz/tower.lua"), object));
        }
    }

    Tarvik::TowerDb* towers = Tarvik::TowerDb::GetInstance();
    for (int32_t frame = 0; frame < 200; ++frame)
    {
        Tarvik::TowerInstance* live = world.FindTower(tower.id);
        VarnFuzz::Require(live == &record);
        if (frame == 20)
            record.StartMove(Varn::Math::Vector3<float>(30.0f, 20.0f, 0.0f), (size & 1) != 0);
        if (frame == 60)
            record.StartUpgrade(towers->GetTowerDef(Varn::UtfString("tower_b")));
        if (frame == 100)
            record.StartSell();
        world.GetTowerManager()->Update(0.1f, 0.1f, 0);
    }
    fuzz.Empty();
    VarnFuzz::Require(world.GetTowerManager()->GetTowerMemMgr().GetSize() == 0);
    return 0;
}
