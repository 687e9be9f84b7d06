// labels: unit
// The entity service as scripts reach it: destroy requests and their flags,
// wrecks and their scripts, hierarchy, names, types and angles, health and
// life times, meshes that keep their material, and the script arguments
// that are refused (numbers that are no numbers, names of no component).
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/HealthTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"

#include <luabind/luabind.hpp>

#include <cmath>
#include <string>

namespace
{
const char* const ENTITY_SERVICE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "fighter"
	TypeComp
	{
		type "air_unit"
	}
	TeamComp
	{
		team "4"
	}
	HealthComp
	{
		health "50"
		max_health "50"
	}
	LuaDescComp
	{
		script "scripts/units/fighter.lua"
	}
}
EntityBlueprint
{
	name "dotted"
	LuaDescComp
	{
		script "scripts/units.v2/tank.lua"
	}
}
EntityBlueprint
{
	name "scriptless"
	TypeComp
	{
		type "ground_unit"
	}
	TeamComp
	{
		team "4"
	}
	HealthComp
	{
		health "10"
		max_health "10"
	}
}
EntityBlueprint
{
	name "shot"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			collision_3d_diameter "0.2"
		}
	}
}
)";

using Vec3 = Varn::Math::Vector3<float>;

size_t EntityLogOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class EntityServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_service = new Tarvik::EntityService(w.m_world.get());
        w.m_router->RegisterNode(m_service.get());
        Varn::Lua& lua = *w.m_world->GetLua();
        Tarvik::LuaApi::RegisterServiceClasses(lua);
        Tarvik::LuaApi::BindClockAndInvalidId(lua);
        luabind::globals(lua.GetState())["EntityService"] = m_service.get();
    }
    void TearDown() override { w.m_router->UnregisterNode(m_service.get()); }

    // 0 when the text ran; otherwise the Lua error's result.
    int Run(const std::string& text)
    {
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        stream->Seek(0, 0);
        return w.m_world->GetLua()->Run(*stream, Varn::IdString("tests/entity/driver.lua"));
    }
    // The value of a Lua expression as text.
    std::string Eval(const std::string& expression)
    {
        EXPECT_EQ(0, Run("result = tostring(" + expression + ")")) << expression;
        const luabind::object result = luabind::globals(w.m_world->GetLua()->GetState())["result"];
        return luabind::type(result) == LUA_TSTRING ? luabind::object_cast<std::string>(result) : "<none>";
    }
    Varn::Entity Spawn(const char* blueprint, const Vec3& at = Vec3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return w.m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }
    static std::string Id(Varn::Entity entity) { return std::to_string(entity.id); }

    VarnTest::HealthWorld w{ENTITY_SERVICE_BLUEPRINTS};
    Varn::IntrusivePtr<Tarvik::EntityService> m_service;
};

TEST_F(EntityServiceTest, DestroyFormsWriteOneRequestEachWithTheirPatternAndFlags)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(10.0f));
    const std::string id = Id(unit);
    const struct
    {
        std::string call;
        const char* key;
        uint32_t flags;
    } cases[] = {
        {"EntityService:DestroyEntity(" + id + ")", "default", 3},
        {"EntityService:DestroyEntity(" + id + ", true)", "default", 3},
        {"EntityService:DestroyEntity(" + id + ", false)", "default", 2},
        {"EntityService:DestroyEntity(" + id + ", 'crush', true)", "crush", 3},
        {"EntityService:RequestDestroyPattern(" + id + ", 'sparks')", "sparks", 2},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(0, Run(c.call)) << c.call;
        const std::vector<Tarvik::DestroyRequestRecord> records =
            w.Channel<Tarvik::DestroyRequestRecord>(Tarvik::DestroyRequestRecord::CHANNEL);
        w.Events().Clear(Tarvik::DestroyRequestRecord::CHANNEL);
        ASSERT_EQ(1u, records.size()) << c.call;
        EXPECT_EQ(unit.id, records[0].entity) << c.call;
        EXPECT_EQ(Varn::IdString(c.key).GetValue(), records[0].key) << c.call;
        EXPECT_EQ(c.flags, records[0].flags) << c.call;
    }

    // Ids of no living entity, -1 among them, request nothing.
    const std::string stale = std::to_string(unit.id ^ (1u << 16));
    ASSERT_EQ(0, Run("EntityService:DestroyEntity(" + stale + ")\nEntityService:DestroyEntity(INVALID_ID)\n"
                     "EntityService:DestroyEntity(-1, true)\nEntityService:RequestDestroyPattern(-1, 'x')"));
    EXPECT_EQ(0u, w.PendingBytes(Tarvik::DestroyRequestRecord::CHANNEL));

    // The delayed pattern is the service's own message: it leaves the
    // entity alive and arrives once its time has passed.
    ASSERT_EQ(0, Run("EntityService:RequestDestroyPattern(" + id + ", 'sparks', 0.5)"));
    w.m_router->Update(0.25f);
    EXPECT_EQ(0u, w.PendingBytes(Tarvik::DestroyRequestRecord::CHANNEL));
    w.m_router->Update(0.5f);
    const std::vector<Tarvik::DestroyRequestRecord> late =
        w.Channel<Tarvik::DestroyRequestRecord>(Tarvik::DestroyRequestRecord::CHANNEL);
    ASSERT_EQ(1u, late.size());
    EXPECT_EQ(2u, late[0].flags);
    EXPECT_NE(0, Run("EntityService:RequestDestroyPattern(" + id + ", 'sparks', -1)"))
        << "a delay before now is the script's error";
}

TEST_F(EntityServiceTest, AWreckRunsItsBlueprintsWreckScriptWithTheDamageItWasGiven)
{
    // No camera sees anything here: every wreck is out of screen.
    const struct
    {
        const char* blueprint;
        std::string call;
        const char* script;
        const char* damageType;
    } cases[] = {
        {"fighter", "EntityService:ActivateWreck(%, 'laser', 7.5)", "scripts/units/fighter_wreck.lua",
         "out_of_screen"},
        {"fighter", "EntityService:ActivateWreck(%, 'laser', 'scripts/x/own.lua', 7.5)", "scripts/x/own.lua",
         "out_of_screen"},
        {"dotted", "EntityService:ActivateWreck(%, 'laser', 7.5)", "scripts/units_wreck.lua", "out_of_screen"},
        {"fighter", "EntityService:ActivatePropWreck(%, 'laser', 7.5)", "scripts/units/fighter_wreck.lua",
         "laser"},
    };
    for (const auto& c : cases)
    {
        const Varn::Entity unit = Spawn(c.blueprint);
        std::string call = c.call;
        call.replace(call.find('%'), 1, Id(unit));
        ASSERT_EQ(0, Run(call)) << call;
        const Tarvik::LuaInstance* script = w.m_world->GetLuaManager()->FindInstance(unit.id);
        ASSERT_NE(nullptr, script) << call;
        EXPECT_STREQ(c.script, script->GetScript().GetString()) << call;
        EXPECT_EQ(c.damageType, std::string(script->GetDatabase().GetString(Varn::UtfString("damage_type")).c_str()))
            << call;
        EXPECT_EQ(7.5f, script->GetDatabase().GetFloat(Varn::UtfString("damage_value"))) << call;
        EXPECT_EQ("wreck", Eval("EntityService:GetType(" + Id(unit) + ")")) << call;
        EXPECT_EQ(nullptr, w.m_health->GetHealth(unit.id)) << call;
    }
}

TEST_F(EntityServiceTest, AWreckOfABlueprintWithoutScriptLeavesItsRolesAndIsReportedOnce)
{
    const Varn::Entity unit = Spawn("scriptless");
    ASSERT_NE(nullptr, w.m_health->GetHealth(unit.id));
    LogCapture log;
    ASSERT_EQ(0, Run("EntityService:ActivateWreck(" + Id(unit) + ", 'laser', 1)"));
    EXPECT_EQ(nullptr, w.m_health->GetHealth(unit.id));
    EXPECT_EQ(nullptr, w.m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(unit));
    EXPECT_EQ("wreck", Eval("EntityService:GetType(" + Id(unit) + ")"));
    EXPECT_EQ(nullptr, w.m_world->GetLuaManager()->FindInstance(unit.id));
    EXPECT_EQ(1u, EntityLogOccurrences(log.Take(), "EntityService::ActivateWreck: blueprint: `scriptless` does NOT have LuaDescComp, "
                            "but is required!"));
}

TEST_F(EntityServiceTest, AnglesDistancesAndTheArcFollowTheFacingAndTheWorldPositions)
{
    const Varn::Entity self = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(0, 0, 0));
    const Varn::Entity left = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(0, 10, 0));
    const Varn::Entity right = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(0, -10, 0));
    const Varn::Entity above = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(0, 0, 6));
    const std::string s = Id(self);
    EXPECT_EQ("90", Eval("EntityService:GetAngleTo(" + s + ", " + Id(left) + ")"));
    EXPECT_EQ("-90", Eval("EntityService:GetAngleTo(" + s + ", " + Id(right) + ")"));
    EXPECT_EQ("true", Eval("EntityService:HasInArc(" + s + ", " + Id(left) + ", 90, 90)"));
    EXPECT_EQ("false", Eval("EntityService:HasInArc(" + s + ", " + Id(right) + ", 0, 180)"));
    EXPECT_EQ("0", Eval("EntityService:GetDistance2DBetween(" + s + ", " + Id(above) + ")"));
    EXPECT_EQ("6", Eval("EntityService:GetDistanceBetween(" + s + ", " + Id(above) + ")"));
    EXPECT_EQ("-1", Eval("EntityService:GetDistanceBetween(" + s + ", INVALID_ID)"));
    EXPECT_EQ("0", Eval("EntityService:GetAngleTo(INVALID_ID, " + s + ")"));

    // A quarter turn about +Z faces the left one.
    ASSERT_EQ(0, Run("EntityService:SetOrientation(" + s + ", 0, 0, 1, 90)"));
    EXPECT_NEAR(0.0f, std::stof(Eval("EntityService:GetAngleTo(" + s + ", " + Id(left) + ")")), 1e-3f);
}

TEST_F(EntityServiceTest, HealthSettersKeepHealthWithinTheMaximumAndNeverANumberThatIsNone)
{
    const struct
    {
        float health;
        float maximum;
        std::string call;
        float health_after;
        float maximum_after;
    } cases[] = {
        {80, 100, "EntityService:SetMaxHealth(%, 50)", 40, 50},
        {50, 100, "EntityService:SetMaxHealth(%, 200)", 100, 200},
        {50, 100, "EntityService:SetMaxHealth(%, 40)", 20, 40},
        {0, 0, "EntityService:SetMaxHealth(%, 100)", 0, 100},
        {30, 0, "EntityService:SetMaxHealth(%, 100)", 0, 100},
        {80, 100, "EntityService:SetHealth(%, 500)", 100, 100},
        {80, 100, "EntityService:SetHealth(%, -5)", 0, 100},
        {80, 100, "EntityService:AddHealthInPercentage(%, 50)", 100, 100},
        {80, 100, "EntityService:AddHealthInUnits(%, -10)", 80, 100},
        {80, 100, "EntityService:AddHealthInUnits(%, 5)", 85, 100},
    };
    for (const auto& c : cases)
    {
        Tarvik::HealthComp comp = VarnTest::HealthWorld::Health(c.health);
        comp.m_maxHealth = c.maximum;
        const Varn::Entity unit = w.Unit(comp);
        std::string call = c.call;
        call.replace(call.find('%'), 1, Id(unit));
        ASSERT_EQ(0, Run(call)) << call;
        EXPECT_EQ(c.health_after, w.HealthOf(unit)) << call;
        EXPECT_EQ(c.maximum_after, w.m_health->GetHealth(unit.id)->m_maxHealth) << call;
    }

    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(80.0f));
    const std::string id = Id(unit);
    w.m_health->GetHealth(unit.id)->m_maxHealth = 100.0f;
    EXPECT_EQ("1", Eval("EntityService:AddHealthInPercentage(" + id + ", 50)"));
    EXPECT_EQ("0", Eval("EntityService:AddHealthInPercentage(" + id + ", 50)")) << "at the maximum";
    EXPECT_EQ("0.5", Eval("(function() EntityService:SetHealth(" + id + ", 50) return "
                          "EntityService:GetHealthInPercentage(" + id + ") end)()"));
    for (const char* refused : {"0/0", "1/0", "-1/0"})
    {
        EXPECT_NE(0, Run("EntityService:SetHealth(" + id + ", " + refused + ")")) << refused;
        EXPECT_NE(0, Run("EntityService:SetMaxHealth(" + id + ", " + refused + ")")) << refused;
        EXPECT_NE(0, Run("EntityService:AddHealthInUnits(" + id + ", " + refused + ")")) << refused;
    }
    EXPECT_NE(0, Run("EntityService:SetMaxHealth(" + id + ", -1)"));
    EXPECT_EQ(50.0f, w.HealthOf(unit));
    EXPECT_EQ(100.0f, w.m_health->GetHealth(unit.id)->m_maxHealth);

    // A dead record comes back with health; with 0 it stays dead.
    Tarvik::HealthInstance* record = w.m_health->GetHealth(unit.id);
    record->SetFlag(Tarvik::HealthInstance::FLAG_DEAD);
    ASSERT_EQ(0, Run("EntityService:SetHealth(" + id + ", 0)"));
    EXPECT_TRUE(record->HasFlag(Tarvik::HealthInstance::FLAG_DEAD));
    ASSERT_EQ(0, Run("EntityService:SetHealth(" + id + ", 10)"));
    EXPECT_FALSE(record->HasFlag(Tarvik::HealthInstance::FLAG_DEAD));
    EXPECT_EQ(10.0f, w.HealthOf(unit));

    // Without a record the value becomes health and maximum.
    const Varn::Entity bare = Spawn("dotted");
    ASSERT_EQ(0, Run("EntityService:SetHealth(" + Id(bare) + ", 30)"));
    ASSERT_NE(nullptr, w.m_health->GetHealth(bare.id));
    EXPECT_EQ(30.0f, w.m_health->GetHealth(bare.id)->m_maxHealth);
}

TEST_F(EntityServiceTest, LifeTimesAreReplacedByCreateAndOnlyRestartedBySet)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(1.0f));
    const std::string id = Id(unit);
    EXPECT_EQ("-1", Eval("EntityService:GetLifeTime(" + id + ")"));
    ASSERT_EQ(0, Run("EntityService:SetLifeTime(" + id + ", 5)"));
    EXPECT_EQ("-1", Eval("EntityService:GetLifeTime(" + id + ")")) << "setting makes no record";
    ASSERT_EQ(0, Run("EntityService:CreateLifeTime(" + id + ", 5, 'normal')"));
    w.m_world->GetLifeTimeManager()->Find(unit.id)->Advance(2.0f);
    EXPECT_EQ("3", Eval("EntityService:GetLifeTime(" + id + ")"));
    ASSERT_EQ(0, Run("EntityService:CreateLifeTime(" + id + ", 9, 'camera')"));
    EXPECT_EQ("9", Eval("EntityService:GetLifeTime(" + id + ")"));
    EXPECT_EQ(Tarvik::LifeTimeComp::TYPE_CAMERA, w.m_world->GetLifeTimeManager()->Find(unit.id)->m_type);
    EXPECT_NE(0, Run("EntityService:CreateLifeTime(" + id + ", -1, 'normal')"));
    EXPECT_NE(0, Run("EntityService:CreateLifeTime(" + id + ", 0/0, 'normal')"));
    ASSERT_EQ(0, Run("EntityService:RemoveLifeTime(" + id + ")"));
    EXPECT_EQ("-1", Eval("EntityService:GetLifeTime(" + id + ")"));
}

TEST_F(EntityServiceTest, NamesOwnersAndTypesAnswerFromTheirStores)
{
    const Varn::Entity parent = Spawn("dotted");
    const Varn::Entity child = Spawn("dotted");
    const Varn::Entity grandChild = Spawn("dotted");
    const Varn::Entity other = Spawn("dotted");
    Varn::OwnershipMemMgr& owners = w.m_world->GetOwnershipManager()->GetOwnershipMemMgr();
    owners.SetNamedOwner(parent, child, Varn::IdString("arm"));
    owners.SetNamedOwner(child, grandChild, Varn::IdString("hand"));
    const std::string p = Id(parent);
    EXPECT_EQ(Id(grandChild), Eval("EntityService:GetChild(" + p + ", 'hand')"));
    EXPECT_EQ(Id(child), Eval("EntityService:GetParent(" + Id(grandChild) + ")"));
    EXPECT_EQ("4294967295", Eval("EntityService:GetParent(" + p + ")"));
    EXPECT_EQ("2", Eval("#EntityService:GetChildren(" + p + ", true)"));
    EXPECT_EQ("1", Eval("#EntityService:GetChildren(" + p + ", false)"));

    ASSERT_EQ(0, Run("EntityService:SetName(" + Id(other) + ", 'gate')\nEntityService:SetGroup(" + Id(other) +
                     ", 'walls')"));
    EXPECT_EQ(Id(other), Eval("EntityService:GetEntityByName('gate')"));
    EXPECT_EQ("walls", Eval("EntityService:GetGroup(" + Id(other) + ")"));
    EXPECT_EQ("dotted", Eval("EntityService:GetBlueprintName(" + Id(other) + ")"));

    ASSERT_EQ(0, Run("EntityService:ChangeType(" + p + ", 'ground_unit')\nEntityService:ChangeType(" + Id(child) +
                     ", 'air_unit')"));
    EXPECT_EQ("true", Eval("EntityService:CompareType(" + p + ", 'air_unit' .. '|' .. 'ground_unit')"));
    EXPECT_EQ("false", Eval("EntityService:CompareType(" + p + ", " + Id(child) + ")"));
    EXPECT_EQ("ground_unit", Eval("EntityService:GetType(" + p + ")")) << "the old bits are replaced";

    // Names of no component type change nothing and are reported.
    LogCapture log;
    ASSERT_EQ(0, Run("EntityService:AddComponent(" + p + ", 'NoSuchComp')\nEntityService:RemoveComponent(" + p +
                     ", '')"));
    EXPECT_EQ(1u, EntityLogOccurrences(log.Take(), "EntityService::AddComponent: `NoSuchComp` is no component type"));
    ASSERT_EQ(0, Run("EntityService:RemoveComponent(" + p + ", 'TypeComp')"));
    EXPECT_EQ("", Eval("EntityService:GetType(" + p + ")"));
}

TEST_F(EntityServiceTest, WithoutAWorldEveryAnswerHasItsNeutralShape)
{
    Varn::IntrusivePtr<Tarvik::EntityService> lonely(new Tarvik::EntityService(nullptr));
    luabind::globals(w.m_world->GetLua()->GetState())["Lonely"] = lonely.get();
    EXPECT_EQ("table0", Eval("type(Lonely:GetChildren(1, true)) .. #Lonely:GetChildren(1, true)"));
    EXPECT_EQ("true", Eval("Lonely:GetLuaObject(1) == nil"));
    EXPECT_EQ("true", Eval("Lonely:GetEntityByName('none') == INVALID_ID"));
    EXPECT_EQ("true", Eval("Lonely:GetData(1) == nil"));
    EXPECT_EQ("-1", Eval("Lonely:GetHealth(1)"));
}

TEST_F(EntityServiceTest, ScriptNumbersThatAreNoNumbersAreErrorsAndMoveNothing)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(1, 2, 3));
    const std::string id = Id(unit);
    for (const std::string& call : {"SetPosition(" + id + ", 0/0, 0, 0)", "SetScale(" + id + ", 1, 1/0, 1)",
                                   "SetOrientation(" + id + ", 0, 0, 1, 0/0)", std::string("SpawnEntity('dotted', 0, -1/0, 0, '')"),
"ChangeToDynamic(" + id + ", 0/0)",
                                   "DissolveEntitiesInRadius(" + id + ", -1)"})
        EXPECT_NE(0, Run("EntityService:" + call)) << call;
    EXPECT_EQ("true", Eval("EntityService:CullNavMeshUnderEntity(" + id + ", -2) == INVALID_ID"));
    EXPECT_EQ("1", Eval("EntityService:GetPositionX(" + id + ")"));
    EXPECT_EQ("3", Eval("EntityService:GetPositionZ(" + id + ")"));
    ASSERT_EQ(0, Run("EntityService:SetPosition(" + id + ", 4, 5, 6)"));
    EXPECT_EQ("5", Eval("EntityService:GetPositionY(" + id + ")"));
}

TEST_F(EntityServiceTest, ANewMeshKeepsTheMaterialOfTheFirstProxyThatIsNotFlashing)
{
    Varn::GraphicsProxyManager& proxies = *w.m_world->GetGraphicsProxyManager();
    const Varn::IdString flash("base/damage_highlight");
    const struct
    {
        const char* first;
        const char* second;
        const char* kept; // null: the new mesh's own material
    } cases[] = {
        {"base/damage_highlight", "paint/red", "paint/red"},
        {"paint/blue", "paint/red", "paint/blue"},
        {"base/damage_highlight", "base/damage_highlight_skinned", nullptr},
    };
    for (const auto& c : cases)
    {
        const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(1.0f));
        Varn::MeshRenderableProxy* first = proxies.CreateMeshProxy(unit, Varn::IdString("meshes/a.mesh"));
        Varn::MeshRenderableProxy* second = proxies.CreateMeshProxy(unit, Varn::IdString("meshes/b.mesh"));
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        first->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, Varn::IdString(c.first));
        second->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, Varn::IdString(c.second));
        ASSERT_EQ(0, Run("EntityService:ChangeMesh(" + Id(unit) + ", 'meshes/c.mesh')")) << c.first;
        const Varn::RenderableProxy* made = proxies.GetRenderableProxy(unit);
        ASSERT_NE(nullptr, made) << c.first;
        EXPECT_EQ(nullptr, made->GetNext()) << "one proxy replaces them all";
        const Varn::IdString material = made->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM);
        if (c.kept != nullptr)
            EXPECT_EQ(Varn::IdString(c.kept), material) << c.first;
        else
            EXPECT_NE(flash, material) << "the flash never moves onto the new mesh";
    }

    // A name that is no mesh file changes nothing.
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(1.0f));
    Varn::MeshRenderableProxy* proxy = proxies.CreateMeshProxy(unit, Varn::IdString("meshes/a.mesh"));
    ASSERT_NE(nullptr, proxy);
    LogCapture log;
    ASSERT_EQ(0, Run("EntityService:ChangeMesh(" + Id(unit) + ", 'mesh')\nEntityService:ChangeMesh(" + Id(unit) +
                     ", 'meshes/a.skeleton')"));
    EXPECT_EQ(proxy, proxies.GetRenderableProxy(unit));
    EXPECT_EQ(2u, EntityLogOccurrences(log.Take(), "is no mesh file name; the mesh stays"));
}

TEST_F(EntityServiceTest, SetAmmoDefFiresTheEntityAsAShotOfItsOwner)
{
    Tarvik::AmmoManager& ammo = *w.m_world->GetAmmoManager();
    const Varn::Entity owner = Spawn("fighter");
    const Varn::Entity shell = w.m_world->CreateRootNodeEntity(Varn::Math::Transform());
    ASSERT_EQ(nullptr, ammo.GetAmmo(shell.id));
    ASSERT_EQ(0, Run("EntityService:SetAmmoDef(" + Id(shell) + ", " + Id(owner) + ", 'shot')"));
    Tarvik::AmmoAbstract* instance = ammo.GetAmmo(shell.id);
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(nullptr, instance->GetDefinition());
    EXPECT_EQ(owner.id, instance->GetParent());
    EXPECT_EQ(Varn::Entity::INVALID_ID, instance->GetTarget());
    const Tarvik::TeamComp* team = w.m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(shell);
    ASSERT_NE(nullptr, team) << "the shot flies for its owner's team";
    EXPECT_EQ(4u, team->m_team);
    // Fired again, the entity keeps its one instance.
    ASSERT_EQ(0, Run("EntityService:SetAmmoDef(" + Id(shell) + ", " + Id(owner) + ", 'shot')"));
    EXPECT_EQ(instance, ammo.GetAmmo(shell.id));

    // No instance from a blueprint without ammunition, an unknown one, or
    // for an entity that is gone.
    const Varn::Entity other = w.m_world->CreateRootNodeEntity(Varn::Math::Transform());
    const size_t before = ammo.GetSize();
    for (const std::string& call :
         {"EntityService:SetAmmoDef(" + Id(other) + ", " + Id(owner) + ", 'fighter')",
          "EntityService:SetAmmoDef(" + Id(other) + ", " + Id(owner) + ", 'no_such_shot')",
          "EntityService:SetAmmoDef(" + std::to_string(other.id ^ (1u << 16)) + ", " + Id(owner) + ", 'shot')",
          "EntityService:SetAmmoDef(INVALID_ID, " + Id(owner) + ", 'shot')"})
    {
        ASSERT_EQ(0, Run(call)) << call;
        EXPECT_EQ(nullptr, ammo.GetAmmo(other.id)) << call;
        EXPECT_EQ(before, ammo.GetSize()) << call;
    }
}
} // namespace
