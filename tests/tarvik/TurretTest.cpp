// labels: unit
// Turret records, the target octrees and the turrets' frame: the search by
// priority and band, the timers that keep a target, the reports to scripts,
// aiming and resetting the bones, and the flame sweep.
#include "tarvik/TurretTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/tower/TowerScheduler.h"
#include "tarvik/gameplay/tower/TowerTasks.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/entity/EntityManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Vec3 = VarnTest::TurretWorld::Vec3;
using Report = VarnTest::TurretWorld::Report;
using Tarvik::TurretState;

constexpr uint32_t TYPE_A = 1;
constexpr uint32_t TYPE_B = 2;
constexpr uint32_t TYPE_C = 3;
constexpr uint64_t A = uint64_t(1) << TYPE_A;
constexpr uint64_t B = uint64_t(1) << TYPE_B;
constexpr uint64_t C = uint64_t(1) << TYPE_C;
constexpr float PI = 3.14159265358979f;

class TurretTest : public testing::Test
{
protected:
    TurretTest() : m_scene(m_skeletons) {}

    uint32_t Name(const char* name) const { return Varn::IdString(name).GetValue(); }
    static int32_t Id(Varn::Entity entity) { return static_cast<int32_t>(entity.id); }
    // The heading about +Z of the pitch bone's X axis (under the yaw bone)
    // on the tower, in degrees.
    float Heading(Varn::Entity tower)
    {
        const Varn::Math::Quaternion<float> pose =
            m_scene.Bone(tower, "yaw")->GetOrientation() * m_scene.Bone(tower, "pitch")->GetOrientation();
        const Vec3 x = pose * Vec3(1.0f, 0.0f, 0.0f);
        return std::atan2(x.y, x.x) * 180.0f / PI;
    }

    VarnTest::TurretSkeletons m_skeletons;
    VarnTest::TurretWorld m_scene;
};

TEST_F(TurretTest, TheSearchTakesTheNearestOrFarthestOfTheBestListedType)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    const Varn::Entity nearA = m_scene.Unit(Vec3(30.0f, 0.0f, 2.0f), A);
    const Varn::Entity farA = m_scene.Unit(Vec3(0.0f, -60.0f, 2.0f), A | C);
    const Varn::Entity onlyB = m_scene.Unit(Vec3(-20.0f, 0.0f, 2.0f), B);
    m_scene.Unit(Vec3(0.0f, 10.0f, 2.0f), C);
    // A unit of the turret's own side is never a candidate.
    m_scene.Unit(Vec3(5.0f, 0.0f, 2.0f), A, VarnTest::TurretWorld::PLAYER_TEAM);
    m_scene.m_turrets->RebuildTargetOctrees();
    struct Case
    {
        const char* what;
        std::vector<uint32_t> types;
        uint32_t flags;
        int32_t expected;
    };
    const Case cases[] = {
        {"A|B nearest: A only", {TYPE_A, TYPE_B}, 1, Id(nearA)},
        {"A|B farthest: A only", {TYPE_A, TYPE_B}, 2, Id(farA)},
        {"B|A nearest: B first", {TYPE_B, TYPE_A}, 1, Id(onlyB)},
        {"B|A farthest: the one B", {TYPE_B, TYPE_A}, 2, Id(onlyB)},
        {"a type nobody has", {7}, 1, -1},
    };
    for (const Case& c : cases)
    {
        TurretState* state = m_scene.Add(tower, VarnTest::TurretWorld::Definition(c.what, c.types, 0, 100, 200));
        const Tarvik::TurretManager::SearchResult found =
            m_scene.m_turrets->SearchSpherical(*state, c.flags, VarnTest::TurretWorld::PLAYER_TEAM, Vec3(0, 0, 2));
        EXPECT_EQ(c.expected, found.target) << c.what;
        // An enemy turret searches the player's side; a neutral one nothing.
        EXPECT_EQ(-1, m_scene.m_turrets->SearchSpherical(*state, c.flags, 1, Vec3(0, 0, 2)).target) << c.what;
    }
}

TEST_F(TurretTest, BandsDecideBetweenInRangeAimingAndNothing)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    const Varn::Entity unit = m_scene.Unit(Vec3(0.0f, 0.0f, 2.0f), A);
    struct Case
    {
        const char* what;
        float rangeMin, rangeMax, aimingRange;
        bool cylindrical;
        Vec3 at;
        std::vector<uint32_t> statuses;
    };
    const Case cases[] = {
        {"in range", 10, 100, 200, false, Vec3(50, 0, 2), {TurretState::STATUS_IN_RANGE}},
        {"aiming band", 10, 100, 200, false, Vec3(150, 0, 2), {TurretState::STATUS_AIMING}},
        {"inside range_min", 10, 100, 200, false, Vec3(5, 0, 2), {}},
        {"beyond the aiming range", 10, 100, 200, false, Vec3(250, 0, 2), {}},
        {"range_max = aiming_range: no aiming band", 10, 100, 100, false, Vec3(150, 0, 2), {}},
        {"range_max > aiming_range: in range still", 10, 150, 100, false, Vec3(120, 0, 2), {2}},
        {"cylinder: height does not count", 10, 100, 200, true, Vec3(50, 0, 90), {TurretState::STATUS_IN_RANGE}},
        {"cylinder: past its top", 10, 100, 200, true, Vec3(50, 0, 110), {}},
        {"cylinder: aiming band", 10, 100, 200, true, Vec3(150, 0, -50), {TurretState::STATUS_AIMING}},
    };
    for (const Case& c : cases)
    {
        m_scene.Add(tower, VarnTest::TurretWorld::Definition(c.what, {TYPE_A}, c.rangeMin, c.rangeMax,
                                                             c.aimingRange, c.cylindrical));
        m_scene.Move(unit, c.at);
        m_scene.Frame(0.25f);
        std::vector<uint32_t> statuses;
        for (const Report& report : m_scene.m_reports)
        {
            EXPECT_EQ(Name(c.what), report.name);
            EXPECT_EQ(unit.id, report.target) << c.what;
            statuses.push_back(report.status);
        }
        EXPECT_EQ(c.statuses, statuses) << c.what;
        m_scene.m_turrets->RemoveTurrets(tower.id);
        EXPECT_TRUE(m_scene.m_turrets->GetTurretMemMgr().GetSphericalRequests().empty());
        EXPECT_TRUE(m_scene.m_turrets->GetTurretMemMgr().GetCylindricalRequests().empty());
    }
}

TEST_F(TurretTest, ATurretMadeThisFrameSearchesFromItsOwnMuzzle)
{
    // Its skeleton has had no world pass yet: the search still measures
    // from the muzzle on the tower, not from the world's origin.
    const Varn::Entity tower = m_scene.Tower(Vec3(400.0f, 400.0f, 0.0f), VarnTest::TurretWorld::PLAYER_TEAM, false);
    m_scene.Unit(Vec3(20.0f, 0.0f, 2.0f), A);
    const Varn::Entity nearTower = m_scene.Unit(Vec3(450.0f, 400.0f, 2.0f), A);
    m_scene.Add(tower, VarnTest::TurretWorld::Definition("gun", {TYPE_A}, 0, 100, 200));
    m_scene.Frame(0.25f);
    ASSERT_EQ(1u, m_scene.m_reports.size());
    EXPECT_EQ(nearTower.id, m_scene.m_reports[0].target);
    EXPECT_EQ(static_cast<uint32_t>(TurretState::STATUS_IN_RANGE), m_scene.m_reports[0].status);
}

TEST_F(TurretTest, ASearchingTurretReportsWithoutTurningAndSwitchesAfterItsRecheckTime)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    Varn::SharedPtr<Tarvik::Turret> definition = VarnTest::TurretWorld::Definition("gun", {TYPE_A}, 0, 100, 200);
    definition->m_aimingTargetTime = 1.0f;
    TurretState* state = m_scene.Add(tower, definition);
    const Varn::Entity first = m_scene.Unit(Vec3(0.0f, 50.0f, 2.0f), A);
    const Varn::Entity second = m_scene.Unit(Vec3(80.0f, 0.0f, 2.0f), A);

    m_scene.Frame(0.25f);
    EXPECT_EQ((std::vector<Report>{{tower.id, TurretState::STATUS_IN_RANGE, first.id, Name("gun")}}),
              m_scene.m_reports);
    EXPECT_NEAR(0.0f, Heading(tower), 1e-3f) << "a searching turret does not turn";
    m_scene.Frame(0.25f);
    EXPECT_TRUE(m_scene.m_reports.empty()) << "nothing changed";

    // The second comes nearer: the first is kept for the recheck time.
    m_scene.Move(second, Vec3(20.0f, 0.0f, 2.0f));
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        m_scene.Frame(0.25f);
        EXPECT_TRUE(m_scene.m_reports.empty()) << frame;
        EXPECT_EQ(Id(first), state->m_target);
    }
    m_scene.Frame(0.25f);
    EXPECT_EQ((std::vector<Report>{{tower.id, TurretState::STATUS_UNKNOWN, first.id, Name("gun")},
                                   {tower.id, TurretState::STATUS_IN_RANGE, second.id, Name("gun")}}),
              m_scene.m_reports);
    EXPECT_NEAR(0.0f, Heading(tower), 1e-3f);

    // A requested target is followed in range wherever it is.
    const Varn::Entity far = m_scene.Unit(Vec3(5000.0f, 0.0f, 0.0f), A);
    state->m_requestedTarget = Id(far);
    m_scene.Frame(0.25f);
    EXPECT_EQ((std::vector<Report>{{tower.id, TurretState::STATUS_UNKNOWN, second.id, Name("gun")},
                                   {tower.id, TurretState::STATUS_IN_RANGE, far.id, Name("gun")}}),
              m_scene.m_reports);

    // A stopped turret is neither searched nor reported.
    state->m_requestedTarget = -1;
    state->m_mode = TurretState::MODE_STOPPED;
    m_scene.Frame(0.25f);
    EXPECT_TRUE(m_scene.m_reports.empty());
}

TEST_F(TurretTest, EachFrameSearchesByTheTypesTheTargetsHaveThen)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    m_scene.Add(tower, VarnTest::TurretWorld::Definition("gun", {TYPE_A}, 0, 100, 200));
    const Varn::Entity unit = m_scene.Unit(Vec3(0.0f, 50.0f, 2.0f), B);
    m_scene.Frame(0.25f);
    EXPECT_TRUE(m_scene.m_reports.empty()) << "no listed type";

    m_scene.m_state->Get<Tarvik::TypeComp>(unit)->m_types = A;
    m_scene.Frame(0.25f);
    EXPECT_EQ((std::vector<Report>{{tower.id, TurretState::STATUS_IN_RANGE, unit.id, Name("gun")}}),
              m_scene.m_reports);

    m_scene.m_state->Get<Tarvik::TypeComp>(unit)->m_types = B | C;
    m_scene.Frame(0.25f);
    EXPECT_EQ((std::vector<Report>{{tower.id, TurretState::STATUS_UNKNOWN, 0xFFFFFFFFu, Name("gun")}}),
              m_scene.m_reports);
}

TEST_F(TurretTest, AnOutOfSightTargetIsKeptForTheCooldown)
{
    // An artillery turret has no arc to a target straight above it: that
    // target is in range but cannot be shot.
    struct Case
    {
        const char* what;
        int32_t backInSightAt;
        bool flickers;
        int32_t droppedAt;
    };
    // A target whose sight comes and goes every frame (a second unit almost
    // in line behind it) is out of sight a frame at a time: each loss of
    // sight has its own cooldown, and it is never dropped.
    const Case cases[] = {{"back in sight within the cooldown", 2, false, -1},
                          {"never back in sight", -1, false, 4},
                          {"in and out of sight every frame", -1, true, -1}};
    for (const Case& c : cases)
    {
        const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
        Varn::SharedPtr<Tarvik::Turret> definition = VarnTest::TurretWorld::Definition("mortar", {TYPE_A}, 0, 100, 200);
        definition->m_aimingTargetTime = 10.0f;
        definition->m_aimingCooldown = 1.0f;
        TurretState* state = m_scene.Add(tower, definition);
        state->m_weaponKind = TurretState::WEAPON_ARTILLERY;
        const Varn::Entity unit = m_scene.Unit(Vec3(50.0f, 0.0f, 2.0f), A);
        m_scene.Frame(0.25f);
        m_scene.Frame(0.25f);
        ASSERT_EQ(Id(unit), state->m_target) << c.what;

        m_scene.Move(unit, Vec3(0.0f, 0.0f, 60.0f));
        int32_t dropped = -1;
        for (int32_t frame = 0; frame < 12; ++frame)
        {
            if (frame == c.backInSightAt || (c.flickers && frame % 2 == 1))
                m_scene.Move(unit, Vec3(50.0f, 0.0f, 2.0f));
            else if (c.flickers)
                m_scene.Move(unit, Vec3(0.0f, 0.0f, 60.0f));
            m_scene.Frame(0.25f);
            if (dropped < 0 && state->m_target != Id(unit))
                dropped = frame;
        }
        EXPECT_EQ(c.droppedAt, dropped) << c.what;
        m_scene.m_turrets->RemoveTurrets(tower.id);
        m_scene.m_world->DestroyEntity(unit);
    }
}

TEST_F(TurretTest, AnAimingTurretTurnsOntoItsTargetAndResetsToRest)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    TurretState* state = m_scene.Add(tower, VarnTest::TurretWorld::Definition("gun", {TYPE_A}, 0, 100, 200),
                                     TurretState::MODE_AIMING);
    const Varn::Entity unit = m_scene.Unit(Vec3(0.0f, 50.0f, 2.0f), A);
    // 90 degrees a second: a quarter turn to +y takes four frames of 0.25 s.
    std::vector<uint32_t> statuses;
    for (int32_t frame = 0; frame < 5; ++frame)
    {
        m_scene.Frame(0.25f);
        for (const Report& report : m_scene.m_reports)
            statuses.push_back(report.status);
    }
    EXPECT_EQ((std::vector<uint32_t>{TurretState::STATUS_IN_RANGE, TurretState::STATUS_ON_AIM}), statuses);
    EXPECT_NEAR(90.0f, Heading(tower), 0.5f);
    EXPECT_EQ(Id(unit), state->m_target);

    state->m_mode = TurretState::MODE_RESETTING;
    int32_t frames = 0;
    while (state->m_mode == TurretState::MODE_RESETTING && frames < 10)
    {
        m_scene.Frame(0.25f);
        ++frames;
        if (state->m_mode == TurretState::MODE_RESETTING)
        {
            EXPECT_TRUE(m_scene.m_resets.empty());
        }
    }
    EXPECT_EQ(TurretState::MODE_STOPPED, state->m_mode);
    EXPECT_EQ((std::vector<Report>{{tower.id, 0, 0, Name("gun")}}), m_scene.m_resets);
    EXPECT_NEAR(0.0f, Heading(tower), 0.5f) << "back along the rest pose's X axis";
    EXPECT_GE(frames, 4);
}

// A flame thrower on the tower, steered by its turret.
TurretState* AddFlameTurret(VarnTest::TurretWorld& scene, Varn::Entity tower, const char* name,
                            bool cylindrical = false)
{
    Tarvik::WeaponManager* weapons = scene.m_world->GetWeaponManager();
    Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
    record->m_name = name;
    record->m_definition = new Tarvik::FlameWeaponDef();
    Varn::IntrusivePtr<Tarvik::TurretWeaponController> controller(new Tarvik::TurretWeaponController());
    controller->m_turret = Varn::IdString(name);
    record->m_controller = controller;
    EXPECT_NE(nullptr, weapons->GetWeaponMemMgr().AddWeapon(tower.id, record.get()));
    return scene.Add(tower, VarnTest::TurretWorld::Definition(name, {TYPE_A}, 0, 100, 200, cylindrical),
                     TurretState::MODE_AIMING);
}

TEST_F(TurretTest, ATowersBoneResetTurnsItsWeaponsBackAFullTurnASecond)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    Varn::IntrusivePtr<Tarvik::TowerScheduler> scheduler(new Tarvik::TowerScheduler(tower.id, m_scene.m_world.get()));
    Tarvik::TowerBoneResetTask reset;
    EXPECT_TRUE(reset.Execute(0.1f, *scheduler)) << "no weapons: at rest at once";

    AddFlameTurret(m_scene, tower, "flame");
    m_scene.Bone(tower, "yaw")->SetOrientation(Varn::Math::Quaternion<float>(
        std::cos(PI / 4.0f), 0.0f, 0.0f, std::sin(PI / 4.0f)));
    ASSERT_NEAR(90.0f, Heading(tower), 0.5f);
    // 36 degrees a frame of 0.1 s: 54, 18, then home.
    const float headings[] = {54.0f, 18.0f, 0.0f};
    for (size_t frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(frame == 2, reset.Execute(0.1f, *scheduler)) << frame;
        EXPECT_NEAR(headings[frame], Heading(tower), 0.5f) << frame;
    }
    // A weapon whose turret's bones the skeleton lacks does not hold it up.
    AddFlameTurret(m_scene, tower, "boneless")->m_turret->m_pitch = Varn::IdString("no_such_bone");
    m_scene.Bone(tower, "yaw")->SetOrientation(Varn::Math::Quaternion<float>(
        std::cos(PI / 8.0f), 0.0f, 0.0f, std::sin(PI / 8.0f)));
    EXPECT_FALSE(reset.Execute(0.1f, *scheduler)) << "the first weapon is still on its way";
    EXPECT_TRUE(reset.Execute(0.1f, *scheduler));
}

TEST_F(TurretTest, AFlameTurretSweepsAroundItsTargetWithinNinetyDegrees)
{
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    TurretState* state = AddFlameTurret(m_scene, tower, "flame");
    ASSERT_EQ(TurretState::WEAPON_FLAME, state->m_weaponKind);
    ASSERT_NE(nullptr, state->m_weapon);
    ASSERT_EQ(1u, m_scene.m_turrets->GetTurretMemMgr().GetFlameRequests().size());
    const Varn::Entity target = m_scene.Unit(Vec3(40.0f, 0.0f, 2.0f), A);
    Tarvik::FlameSweep* sweep = m_scene.m_turrets->GetTurretMemMgr().GetFlameSweep(tower.id);
    ASSERT_NE(nullptr, sweep);
    const auto heading = [](const Vec3& v) { return std::atan2(v.y, v.x) * 180.0f / PI; };

    struct Case
    {
        const char* what;
        std::vector<float> others; // degrees from the target, 60 away
        float low, high;
        uint32_t count;
    };
    const Case cases[] = {
        {"one target", {}, -15.0f, 15.0f, 1},
        {"one more at +40", {40.0f}, -15.0f, 55.0f, 2},
        {"spread over 200 degrees", {100.0f, -100.0f}, -90.0f, 90.0f, 3},
    };
    std::vector<Varn::Entity> others;
    for (const Case& c : cases)
    {
        for (const Varn::Entity other : others)
            m_scene.m_world->DestroyEntity(other);
        others.clear();
        for (const float degrees : c.others)
        {
            const float r = degrees * PI / 180.0f;
            others.push_back(m_scene.Unit(Vec3(60.0f * std::cos(r), 60.0f * std::sin(r), 2.0f), A));
        }
        m_scene.Frame(0.1f);
        EXPECT_EQ(Id(target), state->m_target) << c.what;
        EXPECT_EQ(c.count, sweep->m_count) << c.what;
        const float step = (c.high - c.low) / 4.0f;
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_NEAR(c.low + i * step, heading(sweep->m_waypoints[i]), 0.01f) << c.what << " waypoint " << i;
        EXPECT_NEAR(40.0f, sweep->m_waypoints[2].Length(), 1e-3f) << "from the pitch bone to the target";
    }

    // Sweeping walks the waypoints back and forth.
    std::vector<int32_t> indices;
    for (int32_t frame = 0; frame < 40 && indices.size() < 6; ++frame)
    {
        const int32_t before = sweep->m_index;
        m_scene.Frame(0.5f);
        if (sweep->m_index != before)
            indices.push_back(sweep->m_index);
    }
    ASSERT_GE(indices.size(), 5u);
    for (size_t i = 1; i < indices.size(); ++i)
        EXPECT_EQ(1, std::abs(indices[i] - indices[i - 1])) << i;
    EXPECT_NE(indices.end(), std::find(indices.begin(), indices.end(), 4));

    // No target in sight: the sweep is reset.
    m_scene.m_world->DestroyEntity(target);
    for (const Varn::Entity other : others)
        m_scene.m_world->DestroyEntity(other);
    m_scene.Frame(0.1f);
    EXPECT_EQ(0u, sweep->m_count);
    EXPECT_EQ(Vec3::ZERO, sweep->m_waypoints[0]);
}

std::vector<std::string> g_checks;
int32_t RecordCheck(int32_t, const char* message, const char*, const char*, int32_t)
{
    g_checks.push_back(message != nullptr ? message : "");
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

TEST_F(TurretTest, TheStoreRegistersRequestsByVolumeAndRemovesAnEntityAtOnce)
{
    Tarvik::TurretMemMgr& store = m_scene.m_turrets->GetTurretMemMgr();
    const Varn::Entity tower = m_scene.Tower(Vec3(0.0f, 0.0f, 0.0f));
    const Varn::Entity other = m_scene.Tower(Vec3(10.0f, 0.0f, 0.0f));
    TurretState* first = m_scene.Add(tower, VarnTest::TurretWorld::Definition("twin", {TYPE_A}, 0, 10, 20));
    m_scene.Add(tower, VarnTest::TurretWorld::Definition("twin", {TYPE_A}, 0, 10, 20, true));
    TurretState* flame = AddFlameTurret(m_scene, tower, "torch", true);
    Varn::SharedPtr<Tarvik::Turret> cone = VarnTest::TurretWorld::Definition("cone", {TYPE_A}, 0, 10, 20);
    cone->m_aimVolume = Varn::MakeShared<Tarvik::ConicalAimVolume>();
    m_scene.Add(tower, cone);
    TurretState* kept = m_scene.Add(other, VarnTest::TurretWorld::Definition("gun", {TYPE_A}, 0, 10, 20));

    EXPECT_EQ(first, store.FindTurret(tower.id, Varn::IdString("twin"))) << "the first of a name";
    EXPECT_EQ(flame, store.FindTurret(tower.id, Varn::IdString("torch"))) << "registered, never searched";
    EXPECT_EQ(2u, store.GetSphericalRequests().size());
    EXPECT_EQ(1u, store.GetCylindricalRequests().size());
    EXPECT_TRUE(store.GetFlameRequests().empty());

    EXPECT_TRUE(store.Remove(tower.id));
    ASSERT_EQ(1u, store.GetSphericalRequests().size());
    EXPECT_EQ(kept, store.GetSphericalRequests()[0].m_state);
    EXPECT_TRUE(store.GetCylindricalRequests().empty());
    EXPECT_EQ(nullptr, store.FindTurret(tower.id, Varn::IdString("twin")));

    g_checks.clear();
    const Varn::DeveloperBox::TestHook previous = Varn::DeveloperBox::SetTestHook(&RecordCheck);
    const bool dialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    EXPECT_EQ(nullptr, store.GetFlameSweep(other.id));
    Varn::show_crash_dialog = dialog;
    Varn::DeveloperBox::SetTestHook(previous);
    ASSERT_EQ(1u, g_checks.size());
    EXPECT_NE(std::string::npos, g_checks[0].find("false"));
}

TEST_F(TurretTest, TheRebuildSortsTargetsIntoSidesAndDropsTheGone)
{
    Tarvik::TurretManager& turrets = *m_scene.m_turrets;
    EXPECT_TRUE(turrets.WaitTargetRebuild()) << "no rebuild started: at once";
    const Varn::Entity enemy = m_scene.Unit(Vec3(10.0f, 0.0f, 0.0f), A);
    const Varn::Entity ally = m_scene.Unit(Vec3(20.0f, 0.0f, 0.0f), A, VarnTest::TurretWorld::PLAYER_TEAM);
    const Varn::Entity neutral = m_scene.Unit(Vec3(30.0f, 0.0f, 0.0f), A, 1);
    EXPECT_EQ(3u, turrets.GetPendingTargets().size());

    turrets.Update(0.1f, 0.1f, 1);
    EXPECT_TRUE(turrets.WaitTargetRebuild());
    EXPECT_EQ(std::vector<uint32_t>{neutral.id},
              std::vector<uint32_t>(turrets.GetPendingTargets().begin(), turrets.GetPendingTargets().end()))
        << "the neutral unit waits for a side";
    EXPECT_EQ(std::vector<uint32_t>{enemy.id}, std::vector<uint32_t>(turrets.GetEnemyTargets().begin(),
                                                                     turrets.GetEnemyTargets().end()));
    EXPECT_EQ(std::vector<uint32_t>{ally.id}, std::vector<uint32_t>(turrets.GetPlayerTargets().begin(),
                                                                    turrets.GetPlayerTargets().end()));
    const auto inOctree = [&turrets](size_t index)
    {
        std::vector<uint32_t> found;
        turrets.GetCandidateOctree(index).QuerySphere({1e4f, Vec3(0, 0, 0)},
                                                      [&found](uint32_t id) { found.push_back(id); });
        return found;
    };
    EXPECT_EQ(std::vector<uint32_t>{enemy.id}, inOctree(0));
    EXPECT_EQ(std::vector<uint32_t>{ally.id}, inOctree(1)) << "the neutral unit is in neither";

    const auto listed = [&turrets]()
    {
        return std::vector<uint32_t>(turrets.GetHealthTypeEntities().begin(), turrets.GetHealthTypeEntities().end());
    };
    EXPECT_EQ((std::vector<uint32_t>{enemy.id, ally.id, neutral.id}), listed());
    m_scene.m_world->DestroyEntity(enemy);
    m_scene.m_world->DestroyEntity(neutral);
    // The world publishes the destroyed; they leave the list of units with
    // health and a type, which else grows with every unit a game makes.
    m_scene.m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    turrets.Events(0);
    EXPECT_EQ(std::vector<uint32_t>{ally.id}, listed());
    turrets.Update(0.1f, 0.1f, 1);
    turrets.Update(0.1f, 0.1f, 2);
    EXPECT_TRUE(turrets.GetEnemyTargets().empty());
    EXPECT_TRUE(inOctree(0).empty());
    EXPECT_EQ(1u, inOctree(1).size());
    EXPECT_TRUE(turrets.GetPendingTargets().empty()) << "a gone unit waits no longer";
}

// A unit's side follows its team: one that changes sides is searched on its
// new side from the next rebuild on, one that gets its first team (or a
// type) later becomes a target then, and one whose team leaves both sides
// is found on neither.
TEST_F(TurretTest, EachRebuildSortsATargetByItsTeamOfThen)
{
    Tarvik::TurretManager& turrets = *m_scene.m_turrets;
    const Varn::Entity convert = m_scene.Unit(Vec3(10.0f, 0.0f, 0.0f), A);
    const Varn::Entity defector = m_scene.Unit(Vec3(12.0f, 0.0f, 0.0f), A, VarnTest::TurretWorld::PLAYER_TEAM);
    // Registered with a type but before it has a team.
    Varn::Math::Transform at;
    at.position = Vec3(14.0f, 0.0f, 0.0f);
    const Varn::Entity late = m_scene.m_world->CreateRootNodeEntity(at);
    m_scene.m_state->Add<Tarvik::TypeComp>(late)->m_types = A;
    turrets.AddTarget(late);
    const auto inOctree = [&turrets](size_t index)
    {
        std::vector<uint32_t> found;
        turrets.GetCandidateOctree(index).QuerySphere({1e4f, Vec3(0, 0, 0)},
                                                      [&found](uint32_t id) { found.push_back(id); });
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto sorted = [](std::vector<uint32_t> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    turrets.RebuildTargetOctrees();
    EXPECT_EQ(std::vector<uint32_t>{convert.id}, inOctree(0));
    EXPECT_EQ(std::vector<uint32_t>{defector.id}, inOctree(1));

    m_scene.m_state->Get<Tarvik::TeamComp>(convert)->m_team = VarnTest::TurretWorld::PLAYER_TEAM;
    m_scene.m_state->Get<Tarvik::TeamComp>(defector)->m_team = VarnTest::TurretWorld::ENEMY_TEAM;
    m_scene.m_state->Add<Tarvik::TeamComp>(late)->m_team = VarnTest::TurretWorld::ENEMY_TEAM;
    turrets.RebuildTargetOctrees();
    EXPECT_EQ(sorted({defector.id, late.id}), inOctree(0));
    EXPECT_EQ(std::vector<uint32_t>{convert.id}, inOctree(1));
    EXPECT_EQ(2u, turrets.GetEnemyTargets().size());
    EXPECT_EQ(1u, turrets.GetPlayerTargets().size());
    EXPECT_TRUE(turrets.GetPendingTargets().empty());

    // Neutral: on neither side, and back on one when its team is again.
    m_scene.m_state->Get<Tarvik::TeamComp>(late)->m_team = 1;
    turrets.RebuildTargetOctrees();
    EXPECT_EQ(std::vector<uint32_t>{defector.id}, inOctree(0));
    m_scene.m_state->Get<Tarvik::TeamComp>(late)->m_team = VarnTest::TurretWorld::PLAYER_TEAM;
    turrets.RebuildTargetOctrees();
    EXPECT_EQ(sorted({convert.id, late.id}), inOctree(1));
}
} // namespace
