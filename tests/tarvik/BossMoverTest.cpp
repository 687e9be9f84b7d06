// labels: unit
// The boss movers in a game world with their Lua fixture scripts: binding
// into the script table at the first update, the chain of curves a spline
// gives, the warcar's speed after its creation and after a fence break, its
// fence test and tower ranking, the gunship's fall and child destruction,
// and the highway tank's road graph and route.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "support/InstantLoader.h"
#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/CooldownRecorder.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/BossGunshipMover.h"
#include "tarvik/gameplay/behaviour/BossHighwayTankMover.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "tarvik/gameplay/behaviour/BossWarcarMover.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaStateMachine.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const BOSS_BLUEPRINTS = R"(
EntityBlueprint
{
	name "warcar"
	MovementComp
	{
		speed "10"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BossWarcarMoverDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "gunship"
	MovementComp
	{
		speed "10"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BossGunshipMoverDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "tank"
	MovementComp
	{
		speed "10"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BossHighwayTankMoverDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "units/bosses/warcar/front_wheels_left"
}
EntityBlueprint
{
	name "units/bosses/warcar/front_wheels_right"
}
EntityBlueprint
{
	name "units/bosses/warcar/rear_wheels_left"
}
EntityBlueprint
{
	name "units/bosses/warcar/rear_wheels_right"
}
EntityBlueprint
{
	name "tower_laser"
	TypeComp
	{
		type "tower_laser"
	}
}
EntityBlueprint
{
	name "tower_aa_flak"
	TypeComp
	{
		type "tower_aa_flak"
	}
}
)";

// Counts the fence requests, as the buildings keeper would receive them.
class FenceProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")
    FenceProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::DisconnectTowersMsg>(),
                        [this](Varn::Cms::Message& received)
                        {
                            const auto& message = static_cast<const Tarvik::DisconnectTowersMsg&>(received);
                            m_requests.push_back(std::to_string(message.m_firstTower) + "-" +
                                                 std::to_string(message.m_secondTower));
                        });
    }
    std::vector<std::string> Take() { return std::move(m_requests); }

private:
    std::vector<std::string> m_requests;
};

Tarvik::SplineRecord StraightSpline(const std::vector<Vec3>& points)
{
    Tarvik::SplineRecord spline;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Handles on the segments: the curves are straight.
        const Vec3 next = i + 1 < points.size() ? points[i + 1] : points[i];
        const Vec3 previous = i > 0 ? points[i - 1] : points[i];
        spline.m_points.push_back(points[i]);
        spline.m_firstHandles.push_back(points[i] + (next - points[i]) * (1.0f / 3.0f));
        spline.m_secondHandles.push_back(points[i] + (previous - points[i]) * (1.0f / 3.0f));
    }
    return spline;
}

class BossMoverTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        Tarvik::SetLogicTime(0.0f);
        Varn::Random::GetEngine().seed(7);
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BOSS_BLUEPRINTS));
        LuaBridgeFixture::SetUp();
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(&m_fences);
        Tarvik::SplineLibrary::Instance().Clear();
    }
    void TearDown() override
    {
        Tarvik::SplineLibrary::Instance().Clear();
        m_router->UnregisterNode(&m_fences);
        m_router->UnregisterNode(m_world.get());
        LuaBridgeFixture::TearDown();
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    Varn::Entity Spawn(const char* blueprint, const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }

    // A boss with a script whose table is the global `name` of the driver.
    Varn::Entity SpawnBoss(const char* blueprint, const char* global, const Vec3& at = Vec3(0, 0, 0),
                           const std::string& body = "")
    {
        const Varn::Entity boss = Spawn(blueprint, at);
        GiveScript(boss.id, body + "\n" + global + " = S\n", std::string("tests/bosses/") + global + ".lua");
        return boss;
    }

    template <class Mover>
    Mover* Find(Varn::Entity entity, const char* definition) const
    {
        return dynamic_cast<Mover*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString(definition)));
    }

    // The four wheel entities with the bones the warcar turns.
    void SpawnWheels()
    {
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton("wheels.skeleton");
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        for (const char* bone : {"be_front_wheels_left", "be_front_wheels_right", "be_front_wheels_left_axis",
                                 "be_front_wheels_right_axis", "be_rear_wheels1_left", "be_rear_wheels2_left",
                                 "be_rear_wheels1_right", "be_rear_wheels2_right"})
            hierarchy.AddRootBone(bone, Varn::Math::Transform());
        skeleton->SetHierarchy(hierarchy);
        for (const char* wheel :
             {"units/bosses/warcar/front_wheels_left", "units/bosses/warcar/front_wheels_right",
              "units/bosses/warcar/rear_wheels_left", "units/bosses/warcar/rear_wheels_right"})
        {
            const Varn::Entity entity = Spawn(wheel, Vec3(0, 0, 0));
            Varn::SkeletonInstance* instance =
                m_world->GetSkeletonManager()->CreateSkeleton(entity, skeleton->GetHandle());
            ASSERT_NE(nullptr, instance);
            instance->UpdatePose();
        }
    }

    // The nodes and the boxes follow what a test changed.
    void Settle()
    {
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    }

    // One step of game: the clock, the behaviours, the routed messages, the
    // nodes and the boxes.
    void Step(float dt)
    {
        Tarvik::AdvanceLogicTime(dt);
        m_world->GetBehaviourManager()->Update(dt);
        m_router->Update(0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    }

    bool IsFunction(const std::string& expression)
    {
        return luabind::type(Eval("return type(" + expression + ") == 'function'")) == LUA_TBOOLEAN &&
               luabind::object_cast<bool>(Eval("return type(" + expression + ") == 'function'"));
    }

    Vec3 Position(Varn::Entity entity) const { return m_world->GetNode(entity)->GetDerivedPosition(); }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    FenceProbe m_fences;
};

TEST_F(BossMoverTest, MethodsAppearInTheScriptTableAtTheFirstUpdateOnly)
{
    SpawnWheels();
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar");
    const Varn::Entity gunship = SpawnBoss("gunship", "gunship", Vec3(0, 50, 0));
    const Varn::Entity tank = SpawnBoss("tank", "tank", Vec3(50, 0, 0));
    // What a script's start-up would find.
    for (const char* method : {"warcar.ChangeSpline", "gunship.FollowSpline", "tank.StartWaypointMovement"})
        EXPECT_FALSE(IsFunction(method)) << method;

    Step(0.1f);
    for (const char* method :
         {"warcar.ChangeSpline", "warcar.IsMoving", "warcar.GetPathCompletedPct",
          "warcar.StartManualAnimation", "warcar.EndManualAnimation", "warcar.SetInRageMode",
          "warcar.DisconnectAllLaserFences", "warcar.GetBestTowerTargetsForSpline",
          "warcar.SpawnAtRandomPointAroundEntity", "gunship.FollowSpline", "gunship.StartDeathFall",
          "tank.StartWaypointMovement", "tank.StopWaypointMovement", "tank.MoveToNextWaypoint",
          "tank.IsRotating", "tank.ShowPlayerCooldown"})
        EXPECT_TRUE(IsFunction(method)) << method;
    EXPECT_TRUE(Find<Tarvik::BossWarcarMover>(warcar, "BossWarcarMoverDef")->IsDrivable());
    // Called with a colon, the table comes first.
    Run("record(tostring(warcar:IsMoving()))");
    EXPECT_EQ("false", TakeCalls());

    // A boss without a script record stays unbound, and does nothing.
    const Varn::Entity lone = Spawn("gunship", Vec3(0, -50, 0));
    Step(0.1f);
    EXPECT_FALSE(Find<Tarvik::BossGunshipMover>(lone, "BossGunshipMoverDef")->IsBound());

    // The script keeps its table when the mover goes: its functions then do nothing.
    ASSERT_TRUE(m_world->GetBehaviourManager()->RemoveBehaviours(warcar.id));
    Run("record(tostring(warcar:IsMoving())) warcar:ChangeSpline('none')");
    EXPECT_EQ("false", TakeCalls());

    // A copy (a saved boss) starts unbound, and its going leaves the
    // original's functions working.
    Tarvik::BossGunshipMover* flying = Find<Tarvik::BossGunshipMover>(gunship, "BossGunshipMoverDef");
    {
        const Tarvik::BossGunshipMover copy(*flying);
        EXPECT_FALSE(copy.IsBound());
    }
    Run("gunship:StartDeathFall()");
    EXPECT_EQ(Tarvik::BossGunshipMover::FALLING, flying->GetState());
    (void)tank;
}

TEST_F(BossMoverTest, ASplineGivesOneCurvePerPairOfPoints)
{
    Tarvik::SplineRecord spline;
    spline.m_points = {Vec3(0, 0, 0), Vec3(10, 0, 0)};
    spline.m_firstHandles = {Vec3(1, 2, 0), Vec3(11, 2, 0)};
    spline.m_secondHandles = {Vec3(-1, -2, 0), Vec3(9, -2, 0)};
    Varn::Math::Bezier curves;
    Tarvik::BossMovers::BuildCurves(spline, curves);
    ASSERT_EQ(1u, curves.GetCurveCount());
    const Varn::Math::BezierCurve& curve = curves.GetCurve(0);
    EXPECT_EQ(Vec3(0, 0, 0), curve.start);
    EXPECT_EQ(Vec3(1, 2, 0), curve.control1);
    EXPECT_EQ(Vec3(9, -2, 0), curve.control2);
    EXPECT_EQ(Vec3(10, 0, 0), curve.end);

    spline.m_points.resize(1);
    spline.m_firstHandles.resize(1);
    spline.m_secondHandles.resize(1);
    Varn::Math::Bezier none;
    Tarvik::BossMovers::BuildCurves(spline, none);
    EXPECT_EQ(0u, none.GetCurveCount());
}

TEST_F(BossMoverTest, TheFollowerDrivesEvenlyAcrossCurveJoints)
{
    Varn::Math::Bezier curves;
    curves.AddCurve(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(3, 0, 0), Vec3(2, 0, 0));
    curves.AddCurve(Vec3(3, 0, 0), Vec3(4, 0, 0), Vec3(6, 0, 0), Vec3(5, 0, 0));
    Tarvik::BezierPathFollower path;
    EXPECT_FLOAT_EQ(0.0f, path.GetCompletedFraction());
    path.SetCurve(curves);
    Vec3 point;
    ASSERT_TRUE(path.Advance(2.0f, point));
    EXPECT_NEAR(2.0f, point.x, 0.01f);
    // Across the joint: the part of the step beyond the first curve goes on.
    ASSERT_TRUE(path.Advance(2.0f, point));
    EXPECT_NEAR(4.0f, point.x, 0.01f);
    EXPECT_EQ(1u, path.GetIndex());
    Vec3 ahead;
    ASSERT_TRUE(path.PeekAhead(1.0f, ahead));
    EXPECT_NEAR(5.0f, ahead.x, 0.01f);
    EXPECT_NEAR(4.0f / 6.0f, path.GetCompletedFraction(), 0.01f);
    EXPECT_FALSE(path.Advance(1e-8f, point));
    EXPECT_FALSE(path.Advance(10.0f, point));
    EXPECT_TRUE(path.IsFinished());
    EXPECT_FLOAT_EQ(1.0f, path.GetCompletedFraction());
}

TEST_F(BossMoverTest, TheWarcarDrivesAtAQuarterSpeedForThreeSecondsAndFullSpeedOneAndAHalfLater)
{
    SpawnWheels();
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("warcar/road"),
                                          StraightSpline({Vec3(0, 0, 0), Vec3(200, 0, 0), Vec3(400, 0, 0)}));
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar", Vec3(-5, 3, 0));
    Tarvik::BossWarcarMover* mover = Find<Tarvik::BossWarcarMover>(warcar, "BossWarcarMoverDef");
    ASSERT_NE(nullptr, mover);
    Step(0.1f);
    Run("warcar:ChangeSpline('warcar/road') record(tostring(warcar:IsMoving()))");
    EXPECT_EQ("true", TakeCalls());
    // Put at the start of the route at once.
    EXPECT_NEAR(0.0f, Position(warcar).x, 1e-4f);
    EXPECT_NEAR(0.0f, Position(warcar).y, 1e-4f);

    for (int step = 2; step <= 29; ++step)
        Step(0.1f);
    EXPECT_NEAR(2.5f, mover->GetSpeed(), 0.01f);
    float before = Position(warcar).x;
    Step(0.1f);
    EXPECT_NEAR(0.25f, Position(warcar).x - before, 0.01f) << "a quarter of 10 per second";
    EXPECT_TRUE(mover->IsMoveEffectOn());

    // Full speed 1.5 s after the slowdown's end, then the smoothing settles.
    while (Tarvik::GetLogicTime() < 5.5f)
        Step(0.1f);
    EXPECT_NEAR(10.0f, mover->GetSpeed(), 0.05f);
    before = Position(warcar).x;
    Step(0.1f);
    EXPECT_NEAR(1.0f, Position(warcar).x - before, 0.01f);
    // Its front wheels spun with the distance driven.
    const Varn::Bone* spun = m_world->GetSkeleton(Varn::Entity(mover->GetWheel(0)))
                                 ->FindBone(Varn::IdString("be_front_wheels_left"));
    EXPECT_LT(spun->GetOrientation().w, 0.9999f);

    // The end of the route.
    while (mover->IsMoving() && Tarvik::GetLogicTime() < 100.0f)
        Step(0.1f);
    Run("record(tostring(warcar:IsMoving())) record(string.format('%.2f', warcar:GetPathCompletedPct()))");
    EXPECT_EQ("false 1.00", TakeCalls());
}

TEST_F(BossMoverTest, UnsupportedRoutesAndMissingWheelsLeaveTheWarcarStanding)
{
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("warcar/point"), StraightSpline({Vec3(7, 7, 0)}));
    LogCapture log;
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar", Vec3(1, 1, 0));
    Step(0.1f);
    Run("warcar:ChangeSpline('warcar/nowhere') record(tostring(warcar:IsMoving()))"
        " warcar:ChangeSpline('warcar/point') record(tostring(warcar:IsMoving()))");
    EXPECT_EQ("false false", TakeCalls());
    for (int i = 0; i < 10; ++i)
        Step(0.1f);
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos,
              text.find("tarvik/gameplay/behaviour/BossWarcarMover:482 - !entities.empty()"));
    EXPECT_NE(std::string::npos,
              text.find("tarvik/gameplay/behaviour/BossWarcarMover:824 - spline != nullptr"));
    EXPECT_NE(std::string::npos,
              text.find("tarvik/gameplay/behaviour/BossWarcarMover:844 - path.GetCurveCount() != 0"));
    EXPECT_FALSE(Find<Tarvik::BossWarcarMover>(warcar, "BossWarcarMoverDef")->IsDrivable());
    EXPECT_EQ(Vec3(7, 7, 0), Position(warcar));
}

TEST_F(BossMoverTest, AFenceOnABossBreaksOnceAndSlowsTheWarcarDown)
{
    SpawnWheels();
    Varn::Physics& physics = *m_world->GetPhysics();
    const uint8_t boss = Varn::Physics::GroupIdFromName(Varn::UtfString("boss"));
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar", Vec3(0, 0, 0));
    Step(0.1f);
    Tarvik::BossWarcarMover* mover = Find<Tarvik::BossWarcarMover>(warcar, "BossWarcarMoverDef");
    // The warcar's hull, a box 10 wide, and a "boss" shape on the fence line.
    m_world->GetBoundsMemMgr()->GetOrCreateBounds(warcar).SetLocalAabb(
        Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(5, 5, 2)));
    ASSERT_NE(nullptr, physics.CreateObject(90001, PhysicsTest::MakeBox(4, 4, 8), boss,
                                            Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                                            Vec3(0, 0, 0), Varn::Math::Quaternion<float>(), Vec3(1, 1, 1),
                                            0xFFFFFFFFu));

    // Two towers 6 either side of the warcar with one standing fence, and a
    // far pair whose fence also crosses the shape.
    Tarvik::TowerManager& towers = *m_world->GetTowerManager();
    const Varn::Entity west = Spawn("tower_laser", Vec3(-6, 0, 0));
    const Varn::Entity east = Spawn("tower_laser", Vec3(6, 0, 0));
    const Varn::Entity north = Spawn("tower_laser", Vec3(0, 30, 0));
    const Varn::Entity south = Spawn("tower_laser", Vec3(0, -30, 0));
    for (const Varn::Entity tower : {west, east, north, south})
    {
        towers.AddTower(tower.id);
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(tower).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 1), Vec3(1, 1, 1)));
    }
    towers.GetTower(west.id)->AddFence(east.id, 5001);
    towers.GetTower(east.id)->AddFence(west.id, 5001);
    towers.GetTower(north.id)->AddFence(south.id, 5002);
    towers.GetTower(south.id)->AddFence(north.id, 5002);
    // A fence still pending is not up yet.
    towers.GetTower(west.id)->AddPendingFence(north.id, 5003);
    Settle();
    Step(0.1f);
    EXPECT_EQ((std::vector<std::string>{std::to_string(west.id) + "-" + std::to_string(east.id)}),
              m_fences.Take());
    const float broke = Tarvik::GetLogicTime();
    EXPECT_FLOAT_EQ(broke, mover->GetFenceHitTime());
    EXPECT_FLOAT_EQ(broke + 3.0f, mover->GetSlowdownEnd());

    // Rage: its own slowdown time from the next break on.
    Run("warcar:SetInRageMode(true)");
    Step(0.1f);
    EXPECT_EQ(1u, m_fences.Take().size()) << "the fence stays in the records until the keeper takes it down";
    EXPECT_TRUE(mover->IsRaging());

    // The script cuts every standing fence of a tower, one request each.
    Run("warcar:DisconnectAllLaserFences(" + std::to_string(north.id) + ")" +
        " warcar:DisconnectAllLaserFences(" + std::to_string(warcar.id) + ")");
    m_router->Update(0.0f);
    const std::vector<std::string> cut = m_fences.Take();
    EXPECT_EQ(std::to_string(north.id) + "-" + std::to_string(south.id), cut.back());
}

TEST_F(BossMoverTest, TowersRankByFencesOnTheRouteRouteAndCore)
{
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("warcar/attack"),
                                          StraightSpline({Vec3(0, 0, 0), Vec3(100, 0, 0)}));
    Tarvik::Mission mission(m_world.get(), nullptr);
    const Varn::Entity core = Spawn("tower_laser", Vec3(200, 200, 0));
    mission.SetCoreId(core);
    m_world->GetMissionService()->SetMission(&mission);
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar");
    Step(0.1f);

    Tarvik::TowerManager& towers = *m_world->GetTowerManager();
    const Varn::Entity aaAtCore = Spawn("tower_aa_flak", Vec3(205, 200, 0));
    const Varn::Entity laserAtCore = Spawn("tower_laser", Vec3(195, 200, 0));
    const Varn::Entity fenceA = Spawn("tower_laser", Vec3(51.3f, 40, 0));
    const Varn::Entity fenceB = Spawn("tower_laser", Vec3(51.3f, -40, 0));
    const Varn::Entity idle = Spawn("tower_laser", Vec3(-300, -300, 0));
    for (const Varn::Entity tower : {aaAtCore, laserAtCore, fenceA, fenceB, idle})
    {
        towers.AddTower(tower.id);
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(tower).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 1), Vec3(1, 1, 1)));
    }
    towers.GetTower(fenceA.id)->AddFence(fenceB.id, 6001);
    towers.GetTower(fenceB.id)->AddFence(fenceA.id, 6001);
    Step(0.1f);

    Run("local list = warcar:GetBestTowerTargetsForSpline('warcar/attack', 20, 5)"
        " for i, id in ipairs(list) do record(string.format('%d', id)) end");
    EXPECT_EQ(std::to_string(aaAtCore.id) + " " + std::to_string(laserAtCore.id) + " " +
                  std::to_string(fenceA.id) + " " + std::to_string(fenceB.id),
              TakeCalls())
        << "140 and 20 at the core, 10 for each tower of a crossed fence";

    // No towers near anything and an unknown route give nothing.
    Run("record(tostring(#warcar:GetBestTowerTargetsForSpline('warcar/none', 20, 5)))");
    EXPECT_EQ("0", TakeCalls());
    m_world->GetMissionService()->SetMission(nullptr);
    (void)warcar;
}

TEST_F(BossMoverTest, SegmentsCrossOnlyWhenTheyMeetAtAnAngle)
{
    struct Case
    {
        Vec3 p1, p2, q1, q2;
        bool crosses;
    };
    const Case cases[] = {
        {Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(1, 0, 0), true},
        {Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(-1, 0, 0), true},
        {Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(0.5f, 0, 0), Vec3(2, 0, 0), false},
        // Collinear and overlapping: parallel, never a crossing.
        {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(1, 0, 0), Vec3(3, 0, 0), false},
        {Vec3(0, 0, 0), Vec3(4, 0, 5), Vec3(2, -1, -5), Vec3(2, 1, 9), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.crosses, Tarvik::SegmentsIntersect2D(c.p1, c.p2, c.q1, c.q2))
            << c.p1.x << "," << c.p1.y << " " << c.q1.x << "," << c.q1.y;
    // Counter-clockwise about +Z is positive.
    EXPECT_NEAR(1.5707963f, Tarvik::BossMovers::SignedAngle(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)),
                1e-5f);
    EXPECT_NEAR(-1.5707963f, Tarvik::BossMovers::SignedAngle(Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)),
                1e-5f);
}

TEST_F(BossMoverTest, TheEscortNoiseDrawsItsRatesOnceAndRunsFromItsStart)
{
    SpawnWheels();
    const Varn::Entity warcar = SpawnBoss("warcar", "warcar");
    Step(0.1f);
    Tarvik::BossWarcarMover* mover = Find<Tarvik::BossWarcarMover>(warcar, "BossWarcarMoverDef");
    ASSERT_EQ(1u, mover->GetAnimations().size());
    const auto* escort =
        static_cast<const Tarvik::Animations::EscortNoiseAnimator*>(mover->GetAnimations()[0].get());
    Step(0.1f);
    EXPECT_FLOAT_EQ(0.0f, escort->GetTime()) << "not started: no time passes";
    LogCapture log;
    Run("warcar:StartManualAnimation('escort_noise')");
    const std::vector<float> rates(escort->GetFactors(), escort->GetFactors() + 6);
    for (const float rate : rates)
    {
        EXPECT_GE(rate, 0.1f);
        EXPECT_LT(rate, 0.2f);
    }
    Run("warcar:StartManualAnimation('escort_noise') warcar:EndManualAnimation('escort_noise')"
        " warcar:EndManualAnimation('dance')");
    EXPECT_EQ(rates, std::vector<float>(escort->GetFactors(), escort->GetFactors() + 6));
    Step(0.25f);
    EXPECT_FLOAT_EQ(0.25f, escort->GetTime());
    EXPECT_EQ(1u, mover->GetRunningAnimations().size()) << "it never ends";
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("BossWarcarMover:670 - EndManualAnimation dance"));
    // The test's warcar has no skeleton for its escorts: said once.
    const size_t missing = text.find("escort_noise: the warcar has no skeleton");
    EXPECT_NE(std::string::npos, missing);
    EXPECT_EQ(std::string::npos, text.find("escort_noise:", missing + 1));
}

TEST_F(BossMoverTest, TheGunshipCallsDestroyRandomChildEveryInterval)
{
    Tarvik::SplineLibrary::Instance().Add(
        Varn::UtfString("gunship/route"),
        StraightSpline({Vec3(0, 0, 50), Vec3(100, 0, 50), Vec3(100, 100, 50)}));
    const Varn::Entity gunship =
        SpawnBoss("gunship", "gunship", Vec3(0, 0, 0), "function S:DestroyRandomChild() record('child') end");
    Step(0.1f);
    Run("gunship:FollowSpline('gunship/route') gunship:FollowSpline('gunship/none')");
    const Tarvik::MovementComp* movement = m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(gunship);
    ASSERT_NE(nullptr, movement);
    EXPECT_EQ(Tarvik::MovementComp::MOVE_PATH_FOLLOW, movement->m_types);
    EXPECT_GE(movement->m_pathPoints.size(), 3u);
    EXPECT_EQ(Vec3(0, 0, 50), Position(gunship));
    for (int i = 0; i < 20; ++i)
        Step(0.1f);
    EXPECT_EQ("", TakeCalls()) << "no child goes while it flies";

    Run("gunship:StartDeathFall()");
    EXPECT_EQ(Tarvik::MovementComp::MOVE_FORWARD, movement->m_types);
    std::vector<float> times;
    for (int i = 0; i < 100; ++i)
    {
        Step(0.05f);
        if (TakeCalls() == "child")
            times.push_back(static_cast<float>(i + 1) * 0.05f);
    }
    ASSERT_EQ(3u, times.size());
    EXPECT_NEAR(1.5f, times[0], 0.06f);
    EXPECT_NEAR(3.0f, times[1], 0.11f);
    EXPECT_NEAR(4.5f, times[2], 0.16f);

    // The script's machines: one in its "death" state, one patrolling.
    Tarvik::LuaInstance* record = m_world->FindLuaInstance(gunship.id);
    Varn::LuaStateMachine* dying = record->CreateStateMachine();
    Varn::LuaStateMachine* patrol = record->CreateStateMachine();
    ASSERT_TRUE(dying != nullptr && patrol != nullptr);
    dying->AddState(Varn::UtfString("death"), Eval("return {from = '*'}"));
    patrol->AddState(Varn::UtfString("patrol"), Eval("return {from = '*'}"));
    dying->ChangeState(Varn::UtfString("death"));
    patrol->ChangeState(Varn::UtfString("patrol"));
    dying->Update(0.0f);
    patrol->Update(0.0f);
    ASSERT_EQ(Varn::UtfString("death"), dying->GetCurrentState());

    // Touching the world as a wreck: the slide, ended by its 6 s limit.
    Tarvik::BossGunshipMover* mover = Find<Tarvik::BossGunshipMover>(gunship, "BossGunshipMoverDef");
    const uint8_t wreck = Varn::Physics::GroupIdFromName(Varn::UtfString("wreck"));
    const uint8_t world = Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
    mover->OnContact(world, 1, world, Vec3(), Vec3(0, 0, 2), Vec3());
    EXPECT_EQ(Tarvik::BossGunshipMover::FALLING, mover->GetState()) << "only the wreck shape counts";
    mover->OnContact(wreck, 1, world, Vec3(), Vec3(0, 0, 2), Vec3());
    EXPECT_EQ(Tarvik::BossGunshipMover::SLIDING, mover->GetState());
    EXPECT_FLOAT_EQ(1.9f, movement->m_keepHeight);
    for (int i = 0; i < 61; ++i)
        Step(0.1f);
    EXPECT_EQ(Tarvik::BossGunshipMover::STOPPED, mover->GetState());
    EXPECT_EQ(Tarvik::MovementComp::MOVE_NONE, movement->m_types);
    EXPECT_EQ(Varn::State::STATE_EXIT, dying->GetState(Varn::UtfString("death"))->m_status);
    EXPECT_EQ(Varn::State::STATE_RUNNING, patrol->GetState(Varn::UtfString("patrol"))->m_status);
    const Varn::Math::Quaternion<float> q = m_world->GetNode(gunship)->GetDerivedOrientation();
    EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TEST_F(BossMoverTest, TheTankRoamsItsRoadGraphAndADeadEndEndsTheRoute)
{
    // A square road whose last point comes back within 3 of the first: the
    // loop closes there.
    Tarvik::SplineRecord road =
        StraightSpline({Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(20, 20, 0), Vec3(0, 20, 0), Vec3(0, 2.9f, 0)});
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("boss_highway_tank/navigation"), road);
    LogCapture log;
    const Varn::Entity tank = SpawnBoss("tank", "tank", Vec3(19, 1, 0), "S.debug = {enabled = 'yes'}");
    Step(0.1f);
    Tarvik::BossHighwayTankMover* mover = Find<Tarvik::BossHighwayTankMover>(tank, "BossHighwayTankMoverDef");
    EXPECT_FALSE(mover->IsDebug()) << "a value that is no boolean is debug off";
    ASSERT_EQ(4u, mover->GetWaypoints().size());
    EXPECT_EQ((std::set<uint64_t>{1, 3}), mover->GetWaypoints()[0].neighbours);
    EXPECT_EQ((std::set<uint64_t>{0, 2}), mover->GetWaypoints()[3].neighbours);

    Run("tank:StartWaypointMovement() record(tostring(tank:IsRotating()))");
    EXPECT_EQ("false", TakeCalls()) << "the first leg is driven without turning on the spot";
    ASSERT_FALSE(mover->GetRoute().empty());
    EXPECT_EQ(1u, mover->GetRoute()[0]);
    EXPECT_EQ(41u, mover->GetRoute().size());
    for (size_t i = 1; i < mover->GetRoute().size(); ++i)
        EXPECT_EQ(1u, mover->GetWaypoints()[mover->GetRoute()[i - 1]].neighbours.count(mover->GetRoute()[i]));

    Run("tank:MoveToNextWaypoint() record(tostring(tank:IsRotating())) tank:StopWaypointMovement()"
        " record(tostring(tank:IsRotating()))");
    EXPECT_EQ("true false", TakeCalls());

    // A dead-end road: the walk comes to an end where every way on was
    // taken twice lately, and the route stops there instead of hanging.
    Tarvik::SplineLibrary::Instance().Clear();
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("boss_highway_tank/navigation"),
                                          StraightSpline({Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(40, 0, 0)}));
    const Varn::Entity dead = SpawnBoss("tank", "dead", Vec3(19, 0, 0));
    Step(0.1f);
    Run("dead:StartWaypointMovement()");
    const Varn::Vector<uint64_t>& ended =
        Find<Tarvik::BossHighwayTankMover>(dead, "BossHighwayTankMoverDef")->GetRoute();
    EXPECT_LT(ended.size(), 41u);
    EXPECT_GE(ended.size(), 2u);

    // A lone waypoint: nowhere to go at all.
    Tarvik::SplineLibrary::Instance().Clear();
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("boss_highway_tank/navigation"),
                                          StraightSpline({Vec3(0, 0, 0), Vec3(1, 1, 0)}));
    const Varn::Entity lone = SpawnBoss("tank", "lone", Vec3(0, 0, 0));
    Step(0.1f);
    Run("lone:StartWaypointMovement() lone:MoveToNextWaypoint() record(tostring(lone:IsRotating()))");
    EXPECT_EQ("false", TakeCalls());
    EXPECT_TRUE(Find<Tarvik::BossHighwayTankMover>(lone, "BossHighwayTankMoverDef")->GetRoute().empty());
    // Without the road network and before any start: logged, the tank idles.
    Tarvik::SplineLibrary::Instance().Clear();
    SpawnBoss("tank", "lost", Vec3(0, 0, 0));
    Step(0.1f);
    Run("lost:MoveToNextWaypoint() lost:StartWaypointMovement() record(tostring(lost:IsRotating()))");
    EXPECT_EQ("false", TakeCalls());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("has no neighbour the route may take next"));
    EXPECT_NE(std::string::npos, text.find("no waypoints"));
    EXPECT_NE(std::string::npos, text.find("no waypoint at route position"));
}

// The sample assault's road network: a dead end would, sooner or later,
// leave the walk without a way on and the tank standing; and it has to turn
// back somewhere by more than 105 degrees for the tank to drive in reverse.
TEST_F(BossMoverTest, TheSampleAssaultsRoadHasNoDeadEndAndTurnsBackSomewhere)
{
    Varn::MemoryStream stream;
    VarnTest::Fill(stream,
                   VarnTest::ReadFile(VARN_TEST_DATA_DIR
                                      "/../../data/data/maps/sample_assault/game/sample_assault.spline"));
    Tarvik::SplineLibrary::Instance().Load(stream, "sample_assault.spline");
    const Varn::Entity tank = SpawnBoss("tank", "tank", Vec3(-12, -4, 0));
    Step(0.1f);
    const Tarvik::BossHighwayTankMover* mover =
        Find<Tarvik::BossHighwayTankMover>(tank, "BossHighwayTankMoverDef");
    const Varn::Vector<Tarvik::BossHighwayTankMover::Waypoint>& waypoints = mover->GetWaypoints();
    ASSERT_GE(waypoints.size(), 3u);
    bool turnsBack = false;
    for (size_t w = 0; w < waypoints.size(); ++w)
    {
        EXPECT_GE(waypoints[w].neighbours.size(), 2u) << "waypoint " << w << " is a dead end";
        for (const uint64_t from : waypoints[w].neighbours)
            for (const uint64_t to : waypoints[w].neighbours)
            {
                const Vec3 in = Varn::Math::Normalised(waypoints[w].position - waypoints[from].position);
                const Vec3 out = Varn::Math::Normalised(waypoints[to].position - waypoints[w].position);
                turnsBack =
                    turnsBack || (from != to && in.Dot(out) < std::cos(105.0f * 3.14159265f / 180.0f));
            }
    }
    EXPECT_TRUE(turnsBack) << "besides turning round, some corner turns back by more than 105 degrees";

    Run("tank:StartWaypointMovement()");
    for (int leg = 0; leg < 200; ++leg)
    {
        Run("tank:MoveToNextWaypoint()");
        ASSERT_GE(mover->GetRoute().size(), 4u) << "leg " << leg;
    }
}

TEST_F(BossMoverTest, TheTankTurnsOnTheSpotTowardsAWaypointAsideAndBacksUpToOneBehind)
{
    struct Case
    {
        const char* name;
        Vec3 next;
        bool turns;
    };
    // The tank stands at the origin facing +X, 2 from its first waypoint.
    const Case cases[] = {{"aside", Vec3(2, -20, 0), true}, {"behind", Vec3(-20, 0, 0), false}};
    for (const Case& c : cases)
    {
        Tarvik::SplineLibrary::Instance().Clear();
        Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("boss_highway_tank/navigation"),
                                              StraightSpline({Vec3(2, 0, 0), c.next}));
        const Varn::Entity tank = SpawnBoss("tank", c.name, Vec3(0, 0, 0));
        Step(0.1f);
        Run(std::string(c.name) + ":StartWaypointMovement() " + c.name +
            ":MoveToNextWaypoint() record(tostring(" + c.name + ":IsRotating()))");
        EXPECT_EQ("true", TakeCalls()) << c.name << ": a new leg starts with a turn";
        const Tarvik::MovementComp* movement = m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(tank);
        EXPECT_EQ(c.next, movement->m_targetPosition) << c.name;
        EXPECT_FALSE(movement->m_updateOrientation) << c.name;
        Step(0.1f);
        Run("record(tostring(" + std::string(c.name) + ":IsRotating()))");
        EXPECT_EQ(c.turns ? "true" : "false", TakeCalls()) << c.name;
        for (int i = 0; i < 30; ++i)
            Step(0.1f);
        Run("record(tostring(" + std::string(c.name) + ":IsRotating()))");
        EXPECT_EQ("false", TakeCalls()) << c.name << ": done turning";
        const Vec3 forward = m_world->GetNode(tank)->GetDerivedOrientation() * Vec3(1, 0, 0);
        const Vec3 towards = Varn::Math::Normalised(c.next);
        const float facing = forward.x * towards.x + forward.y * towards.y + forward.z * towards.z;
        // Turned to face the waypoint aside; the one behind is reached backwards.
        EXPECT_NEAR(c.turns ? 1.0f : -1.0f, facing, 0.01f) << c.name;
    }
}

TEST_F(BossMoverTest, TheTankTellsItsScriptOfTheCoreAndShowsCooldowns)
{
    const uint8_t core = Varn::Physics::GroupIdFromName(Varn::UtfString("core"));
    const Varn::Entity tank =
        SpawnBoss("tank", "tank", Vec3(0, 0, 0), "function S:OnCoreCollision() record('core') end");
    Tarvik::BossHighwayTankMover* mover = Find<Tarvik::BossHighwayTankMover>(tank, "BossHighwayTankMoverDef");
    mover->OnContact(0, 1, core, Vec3(), Vec3(), Vec3());
    EXPECT_EQ("", TakeCalls()) << "unbound: contacts are ignored";
    Step(0.1f);
    mover->OnContact(0, 1, core, Vec3(), Vec3(), Vec3());
    mover->OnContact(0, 1, core, Vec3(), Vec3(), Vec3());
    mover->OnContact(0, 1, static_cast<uint8_t>(core + 1), Vec3(), Vec3(), Vec3());
    EXPECT_EQ("core core", TakeCalls());
    EXPECT_EQ(tank.id, Tarvik::LuaManager::GetCurrentScriptEntity());
    // Nobody's ship: nothing shown.
    Varn::IntrusivePtr<VarnTest::CooldownRecorder> hud(new VarnTest::CooldownRecorder());
    m_router->RegisterNode(hud.get());
    Run("tank:ShowPlayerCooldown(" + std::to_string(tank.id) + ", 'emp', 5)");
    m_router->Update(0.0f);
    EXPECT_TRUE(hud->commons.empty());

    // The tank shows a cooldown to the player whose ship is named.
    Varn::User user;
    user.id = "pilot";
    user.name = "pilot";
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    Tarvik::PlayerControllerCompound* controller = player->GetGameController();
    controller->BindEntity(Varn::Entity());
    const Varn::Entity ship = Spawn("tower_laser", Vec3(0, 0, 0));
    controller->GetPlayerControllerComp()->m_controlledEnt = ship;
    Run("tank:ShowPlayerCooldown(" + std::to_string(ship.id) + ", 'boss_rage', 7)");
    m_router->Update(0.0f);
    ASSERT_EQ(1u, hud->commons.size());
    EXPECT_EQ(controller->GetPlayerHud(), hud->commons[0].hud);
    EXPECT_EQ(Varn::IdString("boss_rage"), hud->commons[0].name);
    EXPECT_FLOAT_EQ(7.0f, hud->commons[0].seconds);
    m_router->UnregisterNode(hud.get());
}
} // namespace
