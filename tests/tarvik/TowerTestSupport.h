#pragma once
// A game world with the Lua bridge, a router and two tower blueprints (with
// their tower definitions) for the tests of the tower pipelines: towers are
// made from the blueprints, given fixture scripts, and stepped frame by frame
// while a probe node collects the routed messages they cause.
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerTasks.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/math/Transform.h"

#include <string>
#include <vector>

namespace TowerTest
{
using Vec3 = Varn::Math::Vector3<float>;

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
		max_health "100"
	}
}
EntityBlueprint
{
	name "towers/tower_b"
	TeamComp
	{
		team "3"
	}
	TowerComp
	{
	}
	NodeCullerComp
	{
		size "5"
	}
	HealthComp
	{
		health "250"
		max_health "250"
	}
}
)";

// Collects the tower messages as "Name entity" words.
class Probe : public Varn::Cms::Node
{
public:
    Probe()
    {
        Listen<Tarvik::LastBuildTowerMsg>("LastBuildTower", [](const auto& m) { return m.m_tower; });
        Listen<Tarvik::TowerMoveMsg>("TowerMove", [](const auto& m) { return m.m_tower; });
        Listen<Tarvik::TowerMovedMsg>("TowerMoved", [](const auto& m) { return m.m_towerId; });
        Listen<Tarvik::RemoveTowerFromDangerZoneMsg>("RemoveFromDanger", [](const auto& m) { return m.m_towerId; });
        RegisterHandler(Varn::GetTypeId<Tarvik::UpdateAllPathsMsg>(),
                        [this](Varn::Cms::Message&) { Add("UpdateAllPaths"); });
    }
    std::string Take()
    {
        std::string taken;
        taken.swap(m_text);
        return taken;
    }

private:
    template <class Msg, class Field>
    void Listen(const char* name, Field field)
    {
        RegisterHandler(Varn::GetTypeId<Msg>(), [this, name, field](Varn::Cms::Message& message)
                        { Add(std::string(name) + " " + std::to_string(field(static_cast<const Msg&>(message)))); });
    }
    void Add(const std::string& word)
    {
        if (!m_text.empty())
            m_text += ", ";
        m_text += word;
    }
    std::string m_text;
};

// What one frame did.
struct Frame
{
    // The script calls, blank-separated.
    std::string calls;
    int32_t state;
    // The keeper's and the influence map's calls, ", "-separated.
    std::string keeper;
    std::string influence;
    // The routed messages, ", "-separated.
    std::string messages;
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame)
{
    return out << "{calls \"" << frame.calls << "\", state " << frame.state << ", keeper \"" << frame.keeper
               << "\", influence \"" << frame.influence << "\", messages \"" << frame.messages << "\"}";
}

// Every callback logs its name and arguments and returns the duration the
// script's table `durations` holds for it (0 when none).
inline std::string RecordingScript(const std::vector<std::string>& callbacks)
{
    std::string body = "durations = durations or {}\n";
    for (const std::string& name : callbacks)
        body += "function S:" + name + "(...)\n  local args = {...}\n  local text = '" + name +
                "'\n  if #args > 0 then text = text .. '(' .. table.concat(args, ',') .. ')' end\n"
                "  record(text)\n  return durations['" +
                name + "'] or 0\nend\n";
    return body;
}

const std::vector<std::string> ALL_CALLBACKS = {
    "OnTowerCreateEnter",       "OnTowerCreateExit",        "OnTowerSellEnter",       "OnTowerSellExit",
    "OnTowerMoveStartEnter",    "OnTowerMoveStartExit",     "OnTowerMoveEndEnter",    "OnTowerMoveEndMiddle",
    "OnTowerMoveEndExit",       "OnTowerUpgradeStartEnter", "OnTowerUpgradeStartExit", "OnTowerUpgradeEndEnter",
    "OnTowerUpgradeEndExit",    "OnTowerBoneReset"};

class TowerFixture : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), TOWER_BLUEPRINTS));
        m_db = Tarvik::TowerDb::CreateInstance();
        AddDef("tower_a", "towers/tower_a");
        AddDef("tower_b", "towers/tower_b");
        AddDef("tower_nowhere", "towers/not_loaded");
        VarnTest::LuaBridgeFixture::SetUp();
        m_towers = m_world->GetTowerManager();
        m_router->RegisterNode(m_probe.get());
        m_router->RegisterNode(&m_towers->GetBuildingsInfoKeeper());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_probe.get());
        m_router->UnregisterNode(&m_towers->GetBuildingsInfoKeeper());
        VarnTest::LuaBridgeFixture::TearDown();
        Tarvik::TowerDb::DestroyInstance();
    }

    void AddDef(const char* name, const char* blueprint)
    {
        Varn::IntrusivePtr<Tarvik::TowerDef> def(new Tarvik::TowerDef());
        def->m_name = name;
        def->m_blueprint = Varn::IdString(blueprint);
        m_db->Add(def);
    }

    // A tower of the blueprint at the position, registered as the world does.
    uint32_t MakeTower(const Vec3& at, const char* blueprint = "towers/tower_a")
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(VarnTest::Hash(blueprint), transform, 0);
        EXPECT_NE(nullptr, m_towers->GetTower(entity.id)) << blueprint;
        return entity.id;
    }
    // The recording script, with the durations given as Lua table text.
    void Script(uint32_t tower, const std::string& durations = "{}",
                const std::vector<std::string>& callbacks = ALL_CALLBACKS)
    {
        GiveScript(tower, "durations = " + durations + "\n" + RecordingScript(callbacks), "tests/towers/tower.lua");
    }

    Tarvik::TowerInstance& Record(uint32_t tower) { return *m_towers->GetTower(tower); }
    Vec3 Position(uint32_t entity) { return m_world->GetNode(Varn::Entity(entity))->GetDerivedPosition(); }

    // Drops what the set-up caused.
    void Forget()
    {
        TakeCalls();
        Delivered();
        m_towers->GetBuildingsInfoKeeper().ClearCalls();
        m_towers->ClearInfluenceCalls();
    }
    std::string Delivered()
    {
        m_router->Update(0.0f);
        return m_probe->Take();
    }
    static std::string Join(const Varn::Vector<Varn::UtfString>& lines)
    {
        std::string text;
        for (const Varn::UtfString& line : lines)
            text += (text.empty() ? "" : ", ") + std::string(line.c_str());
        return text;
    }
    // One frame of the tower manager, what the tower did in it.
    Frame Step(uint32_t tower, float dt = 0.25f)
    {
        m_towers->Update(dt, dt, 0);
        Frame frame;
        frame.calls = TakeCalls();
        frame.state = m_towers->GetTower(tower) != nullptr ? Record(tower).GetState() : -1;
        // Delivered first: the keeper takes the posted fence connections.
        frame.messages = Delivered();
        frame.keeper = Join(m_towers->GetBuildingsInfoKeeper().GetCalls());
        frame.influence = Join(m_towers->GetInfluenceCalls());
        m_towers->GetBuildingsInfoKeeper().ClearCalls();
        m_towers->ClearInfluenceCalls();
        return frame;
    }
    // Frames until the tower's queue is empty (at most the limit): the calls
    // of all of them, blank-separated.
    std::string RunOut(uint32_t tower, int32_t limit = 200)
    {
        std::string calls;
        for (int32_t i = 0; i < limit && !Record(tower).GetScheduler()->IsEmpty(); ++i)
        {
            const Frame frame = Step(tower);
            if (!frame.calls.empty())
                calls += (calls.empty() ? "" : " ") + frame.calls;
        }
        return calls;
    }

    Tarvik::TowerDb* m_db = nullptr;
    Tarvik::TowerManager* m_towers = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Probe> m_probe{new Probe()};
};
} // namespace TowerTest
