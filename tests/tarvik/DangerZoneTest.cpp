// labels: unit
// Danger zones of the path planner: splines marked "danger" shown and
// hidden by name mark the towers standing within their radius (in the
// ground plane, strictly) with the danger effect and report them; two
// overlapping zones, towers moved, rebuilt and removed, the build ghost's
// cached position, and the removal of every mark.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/cms/Router.h"
#include "varn/entity/NodeMemMgr.h"

#include <string>
#include <vector>

namespace DangerZoneTestLocal
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::PathPlannerSystem;

const char* const EFFECT = "effects/misc/tower_in_danger";

// Hears the towers reported in danger.
class Reports : public Varn::Cms::Node
{
public:
    Reports()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::TowerInDangerMsg>(), [this](Varn::Cms::Message& message)
                        { towers.push_back(static_cast<Tarvik::TowerInDangerMsg&>(message).m_towerId); });
    }
    std::vector<uint32_t> towers;
};

class DangerZoneWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "effects/misc/tower_in_danger"
}
EntityBlueprint
{
	name "effects/misc/artillery_marker"
}
)"));
        m_world = m_maker.Make();
        m_planner = new PathPlannerSystem(m_world.get());
        m_router->RegisterNode(m_planner.get());
        m_router->RegisterNode(m_reports.get());
        // "west" runs along y = 0 from x = 0 to 40; "east" from x = 30 to 70:
        // both hold x = 35.
        Zone("west", {Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(40, 0, 0)}, 10, true);
        Zone("east", {Vec3(30, 0, 0), Vec3(50, 0, 0), Vec3(70, 0, 0)}, 10, true);
        Zone("calm", {Vec3(0, 0, 0)}, 100, false);
    }
    void TearDown() override
    {
        for (const char* name : {"west", "east", "calm"})
            Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString(name));
        m_router->UnregisterNode(m_planner.get());
        m_router->UnregisterNode(m_reports.get());
    }

    static void Zone(const char* name, std::vector<Vec3> points, int32_t radius, bool danger)
    {
        Tarvik::SplineRecord spline;
        for (const Vec3& point : points)
            spline.m_points.push_back(point);
        spline.m_danger = danger;
        spline.m_dangerRadius = radius;
        Tarvik::SplineLibrary::Instance().Add(Varn::UtfString(name), spline);
    }
    uint32_t Entity(const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootNodeEntity(transform).id;
    }
    uint32_t Tower(const Vec3& at)
    {
        const uint32_t tower = Entity(at);
        Tarvik::TowerManager* towers = m_world->GetTowerManager();
        towers->GetTowerMemMgr().GetOrCreate(tower, towers, m_world.get());
        return tower;
    }
    void MoveTo(uint32_t entity, const Vec3& at) { m_world->GetNode(Varn::Entity(entity))->SetPosition(at); }
    uint32_t Marks(uint32_t entity) const
    {
        return m_world->GetEffectManager()->CountEffects(Varn::Entity(entity), Varn::IdString(EFFECT));
    }
    template <class Message, class... Args>
    void Deliver(Args&&... args)
    {
        Message message(std::forward<Args>(args)...);
        m_planner->HandleMessage(message);
    }
    void Show(const char* zone) { Deliver<Tarvik::ShowTowersInDangerMsg>(Varn::UtfString(zone)); }
    void Hide(const char* zone) { Deliver<Tarvik::HideTowersInDangerMsg>(Varn::UtfString(zone)); }
    std::vector<int32_t> Listed(const char* zone) const
    {
        const auto& zones = m_planner->GetTowersInDanger();
        const auto at = zones.find(Varn::UtfString(zone));
        return at == zones.end() ? std::vector<int32_t>{-2}
                                 : std::vector<int32_t>(at->second.begin(), at->second.end());
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<Reports> m_reports{new Reports()};
};

TEST_F(DangerZoneWorld, ShowingAZoneMarksAndReportsTheTowersStrictlyInsideItsRadius)
{
    const uint32_t inside = Tower(Vec3(20, 9.9f, 300)); // height does not count
    const uint32_t onEdge = Tower(Vec3(20, 10, 0));     // exactly the radius away
    const uint32_t diagonal = Tower(Vec3(27, 7, 0));    // 9.9 from (20, 0)
    const uint32_t far = Tower(Vec3(10, 30, 0));
    Show("west");
    EXPECT_EQ(1u, Marks(inside));
    EXPECT_EQ(0u, Marks(onEdge));
    EXPECT_EQ(1u, Marks(diagonal));
    EXPECT_EQ(0u, Marks(far));
    EXPECT_EQ((std::vector<uint32_t>{inside, diagonal}), m_reports->towers);
    EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(inside), static_cast<int32_t>(diagonal)}),
              Listed("west"));

    // Showing it again refreshes the list; marked towers are passed over.
    Show("west");
    EXPECT_EQ(std::vector<int32_t>{}, Listed("west"));
    EXPECT_EQ(1u, Marks(inside));
    EXPECT_EQ(2u, m_reports->towers.size());

    // Unknown and calm splines show nothing; hiding a zone never shown does nothing.
    Show("nowhere");
    Show("calm");
    Hide("east");
    EXPECT_EQ(1u, m_planner->GetTowersInDanger().size());
    EXPECT_EQ(0u, Marks(far));
}

TEST_F(DangerZoneWorld, HidingOneOfTwoOverlappingZonesKeepsTheMarkOfTowersInTheOther)
{
    const uint32_t both = Tower(Vec3(35, 0, 0));
    const uint32_t westOnly = Tower(Vec3(5, 0, 0));
    Show("west");
    Show("east");
    EXPECT_EQ((std::vector<uint32_t>{both, westOnly}), m_reports->towers)
        << "reported for the first zone only";
    EXPECT_EQ(std::vector<int32_t>{}, Listed("east"));

    Hide("west");
    EXPECT_EQ(0u, Marks(westOnly));
    EXPECT_EQ(1u, Marks(both)) << "it still stands in the shown east zone";
    EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(both)}, Listed("east"));
    Hide("east");
    EXPECT_EQ(0u, Marks(both));
    EXPECT_TRUE(m_planner->GetTowersInDanger().empty());
}

TEST_F(DangerZoneWorld, MovedRebuiltAndRemovedTowersFollowTheZones)
{
    const uint32_t tower = Tower(Vec3(35, 0, 0));
    Show("west");
    Show("east");
    m_reports->towers.clear();

    // Lifting it off takes the mark and leaves -1 in the lists.
    Deliver<Tarvik::TowerMoveMsg>(tower);
    EXPECT_EQ(0u, Marks(tower));
    EXPECT_EQ(std::vector<int32_t>{-1}, Listed("west"));
    // Set down in both zones: reported once per zone, one mark.
    Deliver<Tarvik::TowerMovedMsg>(tower);
    EXPECT_EQ(1u, Marks(tower));
    EXPECT_EQ((std::vector<uint32_t>{tower, tower}), m_reports->towers);
    EXPECT_EQ((std::vector<int32_t>{-1, static_cast<int32_t>(tower)}), Listed("west"));
    EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(tower)}, Listed("east"));

    // A tower built in the east zone is checked at once.
    const uint32_t built = Tower(Vec3(65, 0, 0));
    Deliver<Tarvik::LastBuildTowerMsg>(built);
    EXPECT_EQ(1u, Marks(built));
    EXPECT_EQ(static_cast<int32_t>(built), m_planner->GetLastBuiltTower());

    // Its record destroyed, it leaves every zone.
    Deliver<Tarvik::RemoveTowerFromDangerZoneMsg>(built);
    EXPECT_EQ(0u, Marks(built));
    EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(tower), -1}), Listed("east"));
}

TEST_F(DangerZoneWorld, TheGhostIsTestedOnlyWhenItMovesOrATowerWasBuilt)
{
    Show("west");
    const uint32_t ghost = Entity(Vec3(5, 5, 0));
    Deliver<Tarvik::GhostTowerMsg>(uint64_t(7), ghost);
    EXPECT_EQ(1u, Marks(ghost));
    EXPECT_EQ(5.0f, m_planner->GetDangerCheckPosition().x);

    // Taken off behind the planner's back: the same position changes nothing.
    m_world->GetEffectManager()->RemoveEffect(Varn::Entity(ghost), Varn::IdString(EFFECT));
    for (int i = 0; i < 3; ++i)
        Deliver<Tarvik::GhostTowerMsg>(uint64_t(7), ghost);
    EXPECT_EQ(0u, Marks(ghost));
    // After a tower is built the next test runs wherever the ghost stands.
    Deliver<Tarvik::LastBuildTowerMsg>(Tower(Vec3(100, 100, 0)));
    Deliver<Tarvik::CheckGhostTowerInDangerZoneMsg>(ghost);
    EXPECT_EQ(1u, Marks(ghost));
    Deliver<Tarvik::GhostTowerMsg>(uint64_t(7), ghost);
    EXPECT_EQ(1u, Marks(ghost)) << "never two marks";

    MoveTo(ghost, Vec3(5, 50, 0));
    Deliver<Tarvik::GhostTowerMsg>(uint64_t(7), ghost);
    EXPECT_EQ(0u, Marks(ghost)) << "out of every shown zone";
}

TEST_F(DangerZoneWorld, RemovingAllEffectsKeepsTheZonesShown)
{
    const uint32_t tower = Tower(Vec3(20, 0, 0));
    Varn::Entity marker;
    ASSERT_TRUE(m_world->GetEffectManager()->CreateEffect(
        marker, Varn::Entity(tower), Varn::IdString("effects/misc/artillery_marker"), Varn::IdString(),
        Varn::IdString(), Varn::Math::Transform(), 0));
    Show("west");
    ASSERT_EQ(1u, Marks(tower));
    Deliver<Tarvik::RemoveAllDangerEffectsMsg>();
    EXPECT_EQ(0u, Marks(tower));
    EXPECT_FALSE(m_world->GetEffectManager()->HasEffect(Varn::Entity(tower),
                                                        Varn::IdString("effects/misc/artillery_marker")));
    EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(tower)}, Listed("west"));
    // Hiding it later finds nothing to take off.
    Hide("west");
    EXPECT_EQ(0u, Marks(tower));
    EXPECT_TRUE(m_planner->GetTowersInDanger().empty());
}
} // namespace DangerZoneTestLocal
