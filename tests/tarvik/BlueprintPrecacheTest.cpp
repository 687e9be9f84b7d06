// labels: unit
// The recursive precache of entity blueprints: which blueprints one walk
// enters (parents' components, effects, children, ammunition, weapons,
// cycles), and the scene precache's requests and warnings.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/WorldTestSupport.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/BlueprintPrecache.h"
#include "tarvik/core/EntityLoadPostprocess.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/base/Errors.h"
#include "varn/entity/ComponentTypes.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;
using Tarvik::BlueprintPrecache;

const char* const BLUEPRINTS = R"(
EntityBlueprint
{
	name "plain"
}
EntityBlueprint
{
	name "scorches"
	DecalDescComp
	{
		RandomDecalVec
		{
			Decal
			{
				blueprint "scorch_small"
			}
			Decal
			{
				blueprint "scorch_large"
			}
		}
	}
}
EntityBlueprint
{
	name "scorch_small"
}
EntityBlueprint
{
	name "scorch_large"
}
EntityBlueprint
{
	name "base"
	LuaDescComp
	{
		script "scripts/base.lua"
	}
}
EntityBlueprint
{
	name "derived"
	BlueprintComp
	{
		blueprint "base"
	}
}
EntityBlueprint
{
	name "loop_a"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "loop_b"
			}
			ChildDesc
			{
				blueprint "nowhere"
			}
		}
	}
}
EntityBlueprint
{
	name "loop_b"
	LuaDescComp
	{
		script "scripts/b.lua"
	}
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "loop_a"
			}
		}
	}
}
EntityBlueprint
{
	name "selfie"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "selfie"
			}
		}
	}
}
EntityBlueprint
{
	name "armed"
	WeaponComp
	{
		Weapons
		{
			Weapon
			{
				name "cannon"
				weapon_definition "ArtilleryWeaponDef"
				{
					ammo_blueprint "shell"
					fire_effect "flash"
				}
			}
			Weapon
			{
				name "unfinished"
			}
		}
	}
}
EntityBlueprint
{
	name "shell"
}
EntityBlueprint
{
	name "flash"
	EffectDescComp
	{
		Effects
		{
			EffectDesc
			{
				RandomEffectVec
				{
					RandomEffect
					{
						blueprint "spark"
					}
					RandomEffect
					{
					}
				}
			}
		}
	}
}
EntityBlueprint
{
	name "boom"
}
EntityBlueprint
{
	name "dust"
}
EntityBlueprint
{
	name "spark"
	LuaDescComp
	{
		script "scripts/spark.lua"
	}
}
EntityBlueprint
{
	name "smoke"
}
EntityBlueprint
{
	name "rock"
	ChildDescComp
	{
		children
		{
			ChildDesc
			{
				blueprint "pebble"
			}
		}
	}
}
EntityBlueprint
{
	name "pebble"
	BlueprintComp
	{
		blueprint "rock"
	}
}
)";

// Records the names its manager's resources are loaded under.
class RecordingLoader : public Varn::ResourceLoader
{
public:
    void Load(Varn::IntrusivePtr<Varn::Resource> resource) override
    {
        {
            boost::lock_guard<boost::mutex> lock(m_lock);
            m_loaded.push_back(resource->GetName().c_str());
        }
        resource->CompleteStep(Varn::ResourceState::Loading, Varn::ResourceState::Loaded);
    }
    void Unload(Varn::IntrusivePtr<Varn::Resource> resource) override
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        m_unloaded.push_back(resource->GetName().c_str());
    }
    Names Loaded()
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        Names sorted = m_loaded;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    Names Unloaded()
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        return m_unloaded;
    }

private:
    boost::mutex m_lock;
    Names m_loaded;
    Names m_unloaded;
};

class BlueprintPrecacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_blueprints, BLUEPRINTS));
        Arm();
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Tarvik::LoadingManager::CreateInstance(m_worker);
        Varn::ResourceManager* scripts = Varn::LuaScriptManager::CreateInstance(m_worker);
        m_loader = new RecordingLoader();
        scripts->SetLoader(m_loader);
        for (const char* name :
             {"scripts/base.lua", "scripts/b.lua", "scripts/spark.lua", "scripts/other.lua"})
            scripts->CreateResource(name);
        Varn::ResourceManager* meshes = Varn::PhysxMeshManager::CreateInstance(m_worker);
        m_meshLoader = new RecordingLoader();
        meshes->SetLoader(m_meshLoader);
        for (const char* name : {"rock.nxs", "pebble.nxs"})
            meshes->CreateResource(name);
    }
    void TearDown() override
    {
        Varn::PhysxMeshManager::DestroyInstance();
        Varn::LuaScriptManager::DestroyInstance();
        Tarvik::LoadingManager::DestroyInstance();
        m_worker = nullptr;
        Varn::enable_logs = m_logs;
    }

    // The ammunition of "shell", which blueprint text does not give: its
    // hits spawn "boom" (enemy, and the shield through it), "dust" (world),
    // the decals of "scorches" (world) and "smoke" (water, which a
    // blueprint's walk leaves out).
    void Arm()
    {
        Varn::IntrusivePtr<Tarvik::AmmoDef> hits(new Tarvik::AmmoDef());
        hits->m_onEnemyHitEffect = "boom";
        hits->m_onWorldHitEffect = "dust";
        hits->m_onDecalHitEffect = "scorches";
        hits->m_onWaterHitEffect = "smoke";
        Tarvik::AmmoComp* ammo = m_blueprints->GetState()->Add<Tarvik::AmmoComp>(Blueprint("shell"));
        ASSERT_NE(nullptr, ammo);
        ammo->m_definition = hits;

        // "rock" is a mesh beside a box; "pebble" is a rock with a mesh of
        // its own, which stands in for the rock's.
        Varn::EntitiesState& store = *m_blueprints->GetState();
        for (const char* name : {"rock", "pebble"})
        {
            Varn::PhysicsObjectDesc body;
            body.m_shapes.push_back(
                Varn::SharedPtr<Varn::PhysicsShape>(Varn::MakeShared<Varn::PhysicsBoxShape>()));
            ASSERT_TRUE(body.AddMeshShape(Varn::IdString((std::string(name) + ".nxs").c_str()).GetValue()));
            Varn::PhysicsDescComp* physics = store.Add<Varn::PhysicsDescComp>(Blueprint(name));
            ASSERT_NE(nullptr, physics);
            physics->m_objects.push_back(body);
        }
    }
    Varn::Entity Blueprint(const char* name) const { return m_blueprints->Find(name)->GetId(); }

    Names Walk(const char* name, bool& found) const
    {
        BlueprintPrecache walk(*m_blueprints, BlueprintPrecache::PhysicsLoad::BACKGROUND);
        found = walk.Precache(m_blueprints->Find(name));
        Names names;
        for (const uint32_t id : walk.GetVisited())
            names.push_back(m_blueprints->FindByHash(id)->GetName().c_str());
        return names;
    }
    bool ScriptsLoaded(const Names& expected)
    {
        return VarnTest::Eventually([&] { return m_loader->Loaded() == expected; });
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints{new Varn::EntityBlueprints()};
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    RecordingLoader* m_loader = nullptr;
    RecordingLoader* m_meshLoader = nullptr;
    bool m_logs = false;
};

TEST_F(BlueprintPrecacheTest, AWalkEntersEveryReferredBlueprintOnce)
{
    struct Case
    {
        const char* name;
        bool found;
        Names entered;
    };
    const Case cases[] = {
        {"nowhere", false, {}},
        {"plain", true, {"plain"}},
        // Parents are not walked on their own: their components are the child's.
        {"derived", true, {"derived"}},
        // A -> B -> A ends; the missing child is passed over.
        {"loop_a", true, {"loop_a", "loop_b"}},
        {"selfie", true, {"selfie"}},
        // A hit's decals: each blueprint it picks from (their meshes and
        // materials with them).
        {"scorches", true, {"scorches", "scorch_small", "scorch_large"}},
        // The weapon's ammunition (its enemy hit once, though the shield hit
        // names it again; its world hit and its decals; not its water hit),
        // then the fire effect and what that picks from; the weapon without
        // a definition and the empty choice are passed over.
        {"armed", true,
         {"armed", "shell", "boom", "dust", "scorches", "scorch_small", "scorch_large", "flash", "spark"}},
    };
    for (const Case& c : cases)
    {
        bool found = !c.found;
        EXPECT_EQ(c.entered, Walk(c.name, found)) << c.name;
        EXPECT_EQ(c.found, found) << c.name;
    }
}

TEST_F(BlueprintPrecacheTest, ThePrecacheQueuesTheScriptsOfTheWholeWalk)
{
    EXPECT_FALSE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "nowhere"));
    // A parent's script is the child's.
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "derived"));
    EXPECT_TRUE(ScriptsLoaded({"scripts/base.lua"}));
    // Through the weapon, its fire effect and the effect's choice.
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "armed"));
    EXPECT_TRUE(ScriptsLoaded({"scripts/base.lua", "scripts/spark.lua"}));
    // The cycle ends, having requested what it reached.
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "loop_a"));
    EXPECT_TRUE(ScriptsLoaded({"scripts/b.lua", "scripts/base.lua", "scripts/spark.lua"}));
}

TEST_F(BlueprintPrecacheTest, TheReleaseWalkUnloadsWhatTheLoadWalkLoadedAndCutsACycleWithALogLine)
{
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "loop_a"));
    ASSERT_TRUE(ScriptsLoaded({"scripts/b.lua"}));
    std::string before = VarnTest::LogText();
    Tarvik::ScenePrecache::UnloadBlueprint(*m_blueprints, "loop_a");
    EXPECT_TRUE(VarnTest::Eventually([&] { return m_loader->Unloaded() == Names{"scripts/b.lua"}; }));
    std::string log = VarnTest::LogSince(before);
    const std::string cut = "the blueprint loop_a refers back to itself";
    ASSERT_NE(std::string::npos, log.find(cut)) << log;
    EXPECT_EQ(std::string::npos, log.find(cut, log.find(cut) + 1)) << "cut once";

    // A blueprint named twice but without a cycle is released once, silently.
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "armed"));
    ASSERT_TRUE(ScriptsLoaded({"scripts/b.lua", "scripts/spark.lua"}));
    before = VarnTest::LogText();
    Tarvik::ScenePrecache::UnloadBlueprint(*m_blueprints, "armed");
    Tarvik::ScenePrecache::UnloadBlueprint(*m_blueprints, "nowhere");
    EXPECT_TRUE(VarnTest::Eventually(
        [&] { return m_loader->Unloaded() == Names{"scripts/b.lua", "scripts/spark.lua"}; }));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("refers back"));
}

TEST_F(BlueprintPrecacheTest, OnlyMeshShapesQueueTheirPhysicsMeshes)
{
    EXPECT_TRUE(Tarvik::ScenePrecache::PrecacheBlueprint(*m_blueprints, "rock"));
    EXPECT_TRUE(VarnTest::Eventually(
        [&] {
            return m_meshLoader->Loaded() == Names{"pebble.nxs", "rock.nxs"};
        }));
}

TEST_F(BlueprintPrecacheTest, ThePrecachePassWarnsOfMissingBlueprintsOnly)
{
    Tarvik::ScenePrecache scene("scene");
    scene.m_blueprints = {"loop_a", "nowhere", "derived", "loop_b"};
    const std::string before = VarnTest::LogText();
    scene.Precache(m_blueprints.get());
    EXPECT_TRUE(ScriptsLoaded({"scripts/b.lua", "scripts/base.lua"}));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("Warning : (ScenePrecache) There is no such Blueprint nowhere"));
    EXPECT_EQ(std::string::npos, log.find("There is no such Blueprint loop"));
    EXPECT_EQ(std::string::npos, log.find("There is no such Blueprint derived"));
}

TEST_F(BlueprintPrecacheTest, TheEntityFormFollowsEveryHitEffectOfItsAmmunition)
{
    VarnTest::GameWorld game;
    Varn::IntrusivePtr<Tarvik::World> world = game.Make();
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*game.GetBlueprints(), BLUEPRINTS));
    Varn::IntrusivePtr<Tarvik::AmmoDef> hits(new Tarvik::AmmoDef());
    hits->m_onEnemyHitEffect = "boom";
    hits->m_onShieldHitEffect = "flash";
    hits->m_onWaterHitEffect = "smoke";
    hits->m_onLavaHitEffect = "boom";
    Varn::Math::Transform at;
    const Varn::Entity shot = world->CreateRootNodeEntity(at);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    state->Add<Tarvik::AmmoComp>(shot)->m_definition = hits;

    Tarvik::EntityPrecachePostprocess precache(world.get());
    precache.Process(shot, state.get());
    Names entered;
    for (const uint32_t id : precache.GetVisited())
        entered.push_back(game.GetBlueprints()->FindByHash(id)->GetName().c_str());
    // Enemy, shield (and what it picks from), water; the lava hit names
    // "boom" again.
    EXPECT_EQ((Names{"boom", "flash", "spark", "smoke"}), entered);
}
} // namespace
