// The unit records: the movement component's move types, path target,
// sampled path and crossing rules; the movement-ignore records' text forms;
// formation behaviours; the small unit components; the tower messages; and
// the names every record is registered under.
#include <gtest/gtest.h>

#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"

#include "varn/HashString.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/math/Bezier.h"
#include "varn/serialization/TypeRegistry.h"

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"

#include <string>

namespace
{
using Tarvik::MovementComp;
using Tarvik::MovementIgnore;
using Tarvik::MovementJumpOver;
using Vec3 = Varn::Math::Vector3<float>;

// What the game's initialisation registers: the math types.
void RegisterGameTypes()
{
    static const bool registered = (Varn::RegisterEntityTypes(), true);
    (void)registered;
}

// The value written under key in the record's text, or "<absent>".
template <class T>
std::string WrittenValue(T& record, const std::string& key)
{
    RegisterGameTypes();
    const std::string text = VarnTest::WriteText(record);
    const std::string marker = key + " \"";
    size_t at = 0;
    while ((at = text.find(marker, at)) != std::string::npos)
    {
        // The key must start its line (after the indentation).
        if (at == 0 || text[at - 1] == '\t' || text[at - 1] == ' ')
        {
            const size_t start = at + marker.size();
            return text.substr(start, text.find('"', start) - start);
        }
        at += marker.size();
    }
    return "<absent>";
}

template <class T>
T ReadRecord(const std::string& body)
{
    RegisterGameTypes();
    return VarnTest::ReadBlock<T>(std::string(Varn::TypeName<T>()) + "\n{\n" + body + "}\n");
}

TEST(UnitRecordTest, MoveTypesReadEveryNameAndWriteTheFirstBit)
{
    const struct
    {
        const char* text;
        uint32_t bits;
        const char* written;
    } cases[] = {
        {"seek|arrive", 0xA, "seek"},
        {"seek|separation|path_follow", 0x1042, "seek"},
        {"wreck_ground_unit", 0x2000000, "wreck"},
        {"alligment", 0x80, "alligment"},
        // Wander in 3D comes before cohesion when written.
        {"cohesion|wander_3d", 0x8020, "wander_3d"},
        {"look_for_spot|forward", 0x404, "forward"},
        // An empty part is "none"; a trailing bar adds nothing.
        {"|seek", 0x3, "none"},
        {"seek||arrive", 0xB, "none"},
        {"arrive|", 0x8, "arrive"},
        {"follow_bezier", 0x40000000, "follow_bezier"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.text);
        MovementComp movement = ReadRecord<MovementComp>(std::string("types \"") + entry.text + "\"\n");
        EXPECT_EQ(entry.bits, movement.m_types);
        EXPECT_EQ(entry.written, WrittenValue(movement, "types"));
    }
    MovementComp none;
    EXPECT_EQ("none", WrittenValue(none, "types"));
}

TEST(UnitRecordTest, UnknownMoveAndDrawNamesFallBackWithALogLine)
{
    {
        LogCapture log;
        MovementComp movement = ReadRecord<MovementComp>("types \"Seek|arrive\"\n");
        EXPECT_EQ(0x9u, movement.m_types);
        const std::string lines = log.Take();
        EXPECT_NE(std::string::npos, lines.find("tarvik/gameplay/component/MovementComp:97 - This move type : Seek "
                                                "does not exist."))
            << lines;
    }
    EXPECT_EQ(MovementComp::MOVE_NONE, MovementComp::MoveTypeFromName(""));

    EXPECT_EQ(2, ReadRecord<MovementComp>("draw_path \"drop_point\"\n").m_drawPath);
    EXPECT_EQ(4, ReadRecord<MovementComp>("draw_path \"after_core\"\n").m_drawPath);
    {
        LogCapture log;
        MovementComp movement = ReadRecord<MovementComp>("draw_path \"drop\"\n");
        EXPECT_EQ(1, movement.m_drawPath);
        EXPECT_NE(std::string::npos, log.Take().find("This path draw type : drop does not exist."));
    }
    MovementComp afterCore;
    afterCore.m_drawPath = 4;
    EXPECT_EQ("after_core", WrittenValue(afterCore, "draw_path"));
}

TEST(UnitRecordTest, MovementDefaultsAndAbsentKeys)
{
    MovementComp movement = ReadRecord<MovementComp>("speed \"7\"\n");
    EXPECT_FLOAT_EQ(7.0f, movement.m_speed);
    EXPECT_EQ(0u, movement.m_types);
    EXPECT_FLOAT_EQ(10.0f, movement.m_jumpSpeed);
    EXPECT_FLOAT_EQ(0.5f, movement.m_angleTurnRate);
    EXPECT_FLOAT_EQ(0.25f, movement.m_angleTurnRateToleration);
    EXPECT_FLOAT_EQ(30.0f, movement.m_keepHeight);
    EXPECT_EQ(5, movement.m_unitSize);
    EXPECT_EQ(MovementComp::DRAW_PATH_CORE, movement.m_drawPath);
    EXPECT_TRUE(movement.m_updateOrientation);
    EXPECT_EQ("NO_WAVE_FOR_ENTITY", std::string(movement.m_waveName.c_str()));
    EXPECT_FLOAT_EQ(-1.0f, movement.m_curveLength);

    movement.m_curveLength = 3.0f;
    movement.ResetRuntime();
    EXPECT_FLOAT_EQ(-1.0f, movement.m_curveLength);
    EXPECT_FLOAT_EQ(7.0f, movement.m_currentSpeed) << "no acceleration: full speed at once";
    movement.m_acceleration = 2.0f;
    movement.m_currentSpeed = 1.0f;
    movement.ResetRuntime();
    EXPECT_FLOAT_EQ(1.0f, movement.m_currentSpeed);
}

TEST(UnitRecordTest, AssignmentKeepsThreeRuntimeFieldsAndSharesTheRules)
{
    MovementComp source;
    source.m_speed = 4.0f;
    source.m_spinFactor = 0.2f;
    source.m_steeringOffset = Vec3(1, 2, 3);
    source.m_curveParameter = 0.7f;
    source.m_waveName = "wave_3";
    source.m_pathPoints.push_back(Tarvik::PathPoint{Vec3(5, 0, 0), 1});
    source.m_movementIgnoreTypes.push_back(Varn::MakeShared<Tarvik::MovementDestroy>());

    MovementComp target;
    target.m_spinFactor = 0.9f;
    target.m_curveParameter = 0.1f;
    target = source;
    EXPECT_FLOAT_EQ(4.0f, target.m_speed);
    EXPECT_EQ("wave_3", std::string(target.m_waveName.c_str()));
    ASSERT_EQ(1u, target.m_pathPoints.size());
    EXPECT_FLOAT_EQ(0.9f, target.m_spinFactor);
    EXPECT_EQ(Vec3(0, 0, 0), target.m_steeringOffset);
    EXPECT_FLOAT_EQ(0.1f, target.m_curveParameter);
    ASSERT_EQ(1u, target.m_movementIgnoreTypes.size());
    EXPECT_EQ(source.m_movementIgnoreTypes[0].get(), target.m_movementIgnoreTypes[0].get());

    // A copy starts those three at their defaults.
    const MovementComp copy(source);
    EXPECT_FLOAT_EQ(1.0f, copy.m_spinFactor);
    EXPECT_FLOAT_EQ(0.0f, copy.m_curveParameter);
    EXPECT_FLOAT_EQ(4.0f, copy.m_speed);
}

TEST(UnitRecordTest, TargetOnPathFollowsPointsThenCurves)
{
    MovementComp movement;
    for (int i = 0; i < 4; ++i)
        movement.m_pathPoints.push_back(Tarvik::PathPoint{Vec3(float(i) * 10, 0, 0), 0});
    for (int i = 0; i < 3; ++i)
        movement.m_pathCurve.AddCurve(Vec3(0, float(i), 0), Vec3(0, float(i), 1), Vec3(0, float(i), 100),
                                      Vec3(0, float(i), 2));
    movement.m_currentTarget = Vec3(-1, -1, -1);

    movement.m_currentPathPoint = 4;
    movement.UpdateTargetOnPath();
    EXPECT_EQ(Vec3(-1, -1, -1), movement.m_currentTarget) << "past the path: unchanged";

    for (uint16_t index : {0, 1})
    {
        movement.m_currentPathPoint = index;
        movement.m_curveParameter = 0.5f;
        movement.UpdateTargetOnPath();
        EXPECT_EQ(Vec3(float(index) * 10, 0, 0), movement.m_currentTarget);
    }

    movement.m_currentPathPoint = 2;
    movement.m_curveParameter = 1.7f;
    movement.UpdateTargetOnPath();
    EXPECT_FLOAT_EQ(1.0f, movement.m_curveParameter);
    EXPECT_EQ(Vec3(0, 1, 100), movement.m_currentTarget) << "the end of curve 1";

    // Index 3 is not below the number of curves: the path point.
    movement.m_currentPathPoint = 3;
    movement.UpdateTargetOnPath();
    EXPECT_EQ(Vec3(30, 0, 0), movement.m_currentTarget);
}

TEST(UnitRecordTest, StraightCurveSamplesIntoPathPointsOfTheSampledKind)
{
    Varn::Math::Bezier curves;
    curves.AddCurve(Vec3(0, 0, 0), Vec3(5, 0, 0), Vec3(20, 0, 0), Vec3(15, 0, 0));
    Varn::Vector<Tarvik::PathPoint> path;
    path.push_back(Tarvik::PathPoint{Vec3(99, 99, 99), 0});
    Tarvik::PathPoints::SampleSplineToPathPoints(curves, path);
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(Vec3(0, 0, 0), path.front().m_position) << "the old points are gone";
    EXPECT_EQ(Vec3(20, 0, 0), path.back().m_position);
    for (size_t i = 0; i < path.size(); ++i)
    {
        EXPECT_EQ(Tarvik::PathPoint::KIND_SAMPLED, path[i].m_kind) << i;
        if (i > 0)
        {
            EXPECT_GT((path[i].m_position - path[i - 1].m_position).Length(), 1.5f) << i;
        }
        if (i + 1 < path.size())
        {
            EXPECT_GT((Vec3(20, 0, 0) - path[i].m_position).Length(), 1.5f) << i;
        }
    }
}

int32_t CostBit(const char* name)
{
    return static_cast<int32_t>(1u << (Varn::NavMeshCostIds::GetTypeId(name) & 31u));
}

TEST(UnitRecordTest, IgnoreRecordsParseAndWriteTypesAndCosts)
{
    const int32_t tower = CostBit("tower");
    const int32_t fence = CostBit("laser_fence");
    MovementComp movement = ReadRecord<MovementComp>("MovementIgnoreTypes\n{\n"
                                                     "MovementDestroy\n{\ntype \"tower|laser_fence\"\ncost \"5|7\"\n}\n"
                                                     "MovementJumpOver\n{\ntype \"tower\"\ncost \"3\"\n"
                                                     "max_length \"6\"\nstatic_cost \"2\"\n}\n"
                                                     "}\n");
    ASSERT_EQ(2u, movement.m_movementIgnoreTypes.size());
    const MovementIgnore& destroy = *movement.m_movementIgnoreTypes[0];
    EXPECT_EQ(MovementIgnore::KIND_DESTROY, destroy.m_kind);
    EXPECT_EQ(static_cast<uint32_t>(tower | fence), destroy.m_typeMask);
    EXPECT_EQ(5, destroy.m_costs.at(tower));
    EXPECT_EQ(7, destroy.m_costs.at(fence));

    const auto* jump = dynamic_cast<const MovementJumpOver*>(movement.m_movementIgnoreTypes[1].get());
    ASSERT_NE(nullptr, jump);
    EXPECT_FLOAT_EQ(14.0f, jump->m_maxHeight) << "no max_height: 10, plus 4";
    EXPECT_FLOAT_EQ(10.0f, jump->m_maxLength);
    EXPECT_EQ(2, jump->m_staticCost);

    // Written back: the names in the table's order, each with its cost.
    Varn::UtfString costs;
    Varn::UtfString types;
    destroy.BuildTypesAndCosts(costs, types);
    const bool towerFirst = Varn::NavMeshCostIds::GetTypeId("tower") < Varn::NavMeshCostIds::GetTypeId("laser_fence");
    EXPECT_EQ(towerFirst ? "tower|laser_fence" : "laser_fence|tower", std::string(types.c_str()));
    EXPECT_EQ(towerFirst ? "5|7" : "7|5", std::string(costs.c_str()));

    // The limits come back as the blueprint gave them; a default record has
    // the stored 10 and writes 6.
    MovementJumpOver read = *jump;
    EXPECT_EQ("10", WrittenValue(read, "max_height"));
    EXPECT_EQ("6", WrittenValue(read, "max_length"));
    MovementJumpOver fresh;
    EXPECT_FLOAT_EQ(10.0f, fresh.m_maxHeight);
    EXPECT_EQ("6", WrittenValue(fresh, "max_height"));

    // The whole component survives both serializers, kinds included.
    VarnTest::ExpectRoundTrips(movement);
}

TEST(UnitRecordTest, IgnoreQueriesAndCostRules)
{
    const int32_t tower = CostBit("tower");
    const int32_t fence = CostBit("laser_fence");
    MovementIgnore rule;
    rule.AddCost("tower", 5);
    rule.AddCost("tower", 9);
    EXPECT_EQ(5, rule.m_costs.at(tower)) << "the first cost stays";
    EXPECT_EQ(0u, rule.m_typeMask) << "adding a cost sets no type";

    {
        LogCapture log;
        Tarvik::MovementPassThrough uneven;
        uneven.ParseTypesAndCosts("4", "tower|laser_fence");
        EXPECT_EQ(static_cast<uint32_t>(tower | fence), uneven.m_typeMask);
        EXPECT_EQ(4, uneven.m_costs.at(tower));
        EXPECT_EQ(0u, uneven.m_costs.count(fence));
        EXPECT_NE(std::string::npos, log.Take().find("tarvik/gameplay/component/movement/MovementIgnore:21 - "
                                                     "MovementIgnore: type and cost have not equal size."));
    }

    MovementComp movement;
    EXPECT_EQ(0u, movement.GetIgnoredTypes());
    const MovementIgnore& none = movement.FindIgnore(MovementIgnore::KIND_JUMP_OVER);
    EXPECT_EQ(MovementIgnore::KIND_NONE, none.m_kind);
    EXPECT_EQ(0u, none.m_typeMask);
    EXPECT_TRUE(none.m_costs.empty());
    EXPECT_EQ(nullptr, dynamic_cast<const MovementJumpOver*>(&none));

    auto pass = Varn::MakeShared<Tarvik::MovementPassThrough>();
    pass->ParseTypesAndCosts("0", "tower");
    auto destroy = Varn::MakeShared<Tarvik::MovementDestroy>();
    destroy->ParseTypesAndCosts("8|3", "tower|laser_fence");
    auto crawl = Varn::MakeShared<Tarvik::MovementCrawlUnder>();
    crawl->ParseTypesAndCosts("x1", "laser_fence");
    movement.m_movementIgnoreTypes = {pass, destroy, crawl};
    EXPECT_EQ(8, movement.GetIgnoreCost(tower)) << "a zero cost is skipped";
    EXPECT_EQ(3, movement.GetIgnoreCost(fence));
    EXPECT_EQ(0, crawl->m_costs.at(fence)) << "a cost that is no number counts as 0";
    EXPECT_EQ(static_cast<uint32_t>(tower | fence), movement.GetIgnoredTypes());
    EXPECT_EQ(static_cast<uint32_t>(tower), movement.GetPassThroughMask());
    EXPECT_EQ(static_cast<uint32_t>(tower | fence), movement.FindIgnoreValue());
    EXPECT_EQ(static_cast<uint32_t>(fence), movement.GetCrawlUnderMask());
    EXPECT_EQ(0u, movement.GetJumpOverMask());
    EXPECT_EQ(destroy.get(), &movement.FindIgnore(MovementIgnore::KIND_DESTROY));
}

TEST(UnitRecordTest, FormationBehaviourTextForms)
{
    const struct
    {
        const char* text;
        uint32_t type;
        const char* written;
    } types[] = {{"protect", 8, "protect"}, {"Chase", 1, "none"},       {"kamikaze", 16, "kamikaze"},
                 {"assault", 4, "assault"}, {"chase", 2, "chase"}};
    for (const auto& entry : types)
    {
        SCOPED_TRACE(entry.text);
        Tarvik::Behavior behavior = ReadRecord<Tarvik::Behavior>(std::string("type \"") + entry.text + "\"\n");
        EXPECT_EQ(entry.type, behavior.m_type);
        EXPECT_EQ(entry.written, WrittenValue(behavior, "type"));
    }
    const struct
    {
        const char* text;
        uint32_t type;
        const char* written;
    } formations[] = {{"none", 1, "default"},
                      {"default", 1, "default"},
                      {"keep_formation", 4, "keep_formation"},
                      {"break_formation", 2, "break_formation"}};
    for (const auto& entry : formations)
    {
        SCOPED_TRACE(entry.text);
        Tarvik::Behavior behavior =
            ReadRecord<Tarvik::Behavior>(std::string("formation_type \"") + entry.text + "\"\n");
        EXPECT_EQ(entry.type, behavior.m_formationType);
        EXPECT_EQ(entry.written, WrittenValue(behavior, "formation_type"));
    }
    Tarvik::Behavior unread;
    EXPECT_EQ(0u, unread.m_formationType);
    EXPECT_EQ("none", WrittenValue(unread, "formation_type"));

    Tarvik::Behavior typed = ReadRecord<Tarvik::Behavior>("enemy_type \"ground_unit|air_unit\"\n");
    const uint64_t expected = (uint64_t(1) << Tarvik::TypeIds::GetId("ground_unit")) |
                              (uint64_t(1) << Tarvik::TypeIds::GetId("air_unit"));
    EXPECT_EQ(expected, typed.m_enemyType);
    EXPECT_EQ(0u, typed.m_evadeType);
}

TEST(UnitRecordTest, CurrentBehaviourByNameAndItsDefault)
{
    Tarvik::AIComp ai = ReadRecord<Tarvik::AIComp>("Behaviors\n{\n"
                                                   "Behavior\n{\nname \"a\"\n}\n"
                                                   "Behavior\n{\nname \"b\"\ntype \"protect\"\n}\n"
                                                   "Behavior\n{\nname \"c\"\n}\n"
                                                   "Behavior\n{\nname \"b\"\n}\n"
                                                   "}\nenable \"0\"\n");
    ASSERT_EQ(4u, ai.m_behaviors.size());
    EXPECT_FALSE(ai.m_enabled);
    ai.SetCurrentBehavior("b");
    EXPECT_EQ(3u, ai.m_currentBehavior) << "the last of equal names";
    ai.SetCurrentBehavior("B");
    EXPECT_EQ(3u, ai.m_currentBehavior);
    ai.m_currentBehavior = 1;
    EXPECT_EQ(8u, Tarvik::Behavior::GetOrDefault(ai).m_type);

    for (Tarvik::AIComp* comp : {&ai, static_cast<Tarvik::AIComp*>(nullptr)})
    {
        Tarvik::AIComp empty;
        Tarvik::AIComp& probe = comp != nullptr ? *comp : empty;
        probe.m_currentBehavior = static_cast<uint32_t>(probe.m_behaviors.size());
        const Tarvik::Behavior& fallback = Tarvik::Behavior::GetOrDefault(probe);
        EXPECT_EQ("DEFAULT_BEHAVIOR_NAME", std::string(fallback.GetName().c_str()));
        EXPECT_EQ(1u, fallback.m_type);
        EXPECT_FLOAT_EQ(40.0f, fallback.m_distanceToStart);
    }
}

TEST(UnitRecordTest, SmallComponentsDefaultsAndTextForms)
{
    Tarvik::VibrateComp vibrate = ReadRecord<Tarvik::VibrateComp>("left \"0.5\"\n");
    EXPECT_EQ(4, vibrate.m_player);
    EXPECT_EQ("both", WrittenValue(vibrate, "player"));
    EXPECT_EQ(1, ReadRecord<Tarvik::VibrateComp>("player \"blue\"\n").m_player);
    Tarvik::VibrateComp green = ReadRecord<Tarvik::VibrateComp>("player \"green\"\n");
    EXPECT_EQ(2, green.m_player);
    EXPECT_EQ("green", WrittenValue(green, "player"));
    EXPECT_EQ(4, ReadRecord<Tarvik::VibrateComp>("player \"Blue\"\n").m_player);

    EXPECT_EQ(2u, Tarvik::TeamFromName("player"));
    EXPECT_EQ(4u, Tarvik::TeamFromName("enemy"));
    EXPECT_EQ(1u, Tarvik::TeamFromName("Player"));
    EXPECT_EQ(1u, Tarvik::TeamComp().m_team);

    Tarvik::TypeComp type = ReadRecord<Tarvik::TypeComp>("type \"tower|ground_unit\"\n");
    EXPECT_EQ((uint64_t(1) << Tarvik::TypeIds::GetId("tower")) | (uint64_t(1) << Tarvik::TypeIds::GetId("ground_unit")),
              type.m_types);
    const bool towerFirst = Tarvik::TypeIds::GetId("tower") < Tarvik::TypeIds::GetId("ground_unit");
    EXPECT_EQ(towerFirst ? "tower|ground_unit" : "ground_unit|tower", WrittenValue(type, "type"));

    // No material of that name is loaded: the marker keeps its material.
    Tarvik::MarkerComp marker = ReadRecord<Tarvik::MarkerComp>("marker_material \"no_such_material\"\n");
    EXPECT_EQ(0u, marker.m_markerMaterial.GetValue());
    marker.m_markerMaterial = Varn::IdString("no_such_material");
    const std::string markerText = VarnTest::WriteText(marker);
    EXPECT_NE(std::string::npos, markerText.find("marker_material")) << markerText;
    EXPECT_EQ(std::string::npos, markerText.find("no_such_material")) << markerText;
    Tarvik::MarkerComp fromBinary;
    ASSERT_TRUE(VarnTest::ReadBinary(VarnTest::WriteBinary(marker), fromBinary));
    EXPECT_EQ(Varn::IdString("no_such_material"), fromBinary.m_markerMaterial);

    Tarvik::TimeWarpComp warp = ReadRecord<Tarvik::TimeWarpComp>("time_factor \"0.25\"\ndisabled_in_coop \"1\"\n");
    EXPECT_FLOAT_EQ(0.25f, warp.m_timeFactor);
    EXPECT_TRUE(warp.m_disabledInCoop);
    EXPECT_FLOAT_EQ(1.0f, warp.m_brightness);
    Tarvik::ShockWaveComp wave = ReadRecord<Tarvik::ShockWaveComp>("power \"3\"\nunlimited \"1\"\n");
    EXPECT_EQ(3u, wave.m_power);
    EXPECT_TRUE(wave.m_unlimited);
}

TEST(UnitRecordTest, RandomBlueprintPicksEveryEntryAndLogsAnEmptyList)
{
    Tarvik::RandomBlueprintComp random =
        ReadRecord<Tarvik::RandomBlueprintComp>("Blueprints\n{\nBlueprint\n{\nblueprint \"a\"\n}\n}\n");
    ASSERT_EQ(1u, random.m_blueprints.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Varn::IdString("a"), random.PickBlueprint());
    random.m_blueprints.push_back(Tarvik::Blueprint{Varn::IdString("b")});
    int seenA = 0;
    int seenB = 0;
    for (int i = 0; i < 200; ++i)
    {
        const Varn::IdString picked = random.PickBlueprint();
        seenA += picked == Varn::IdString("a") ? 1 : 0;
        seenB += picked == Varn::IdString("b") ? 1 : 0;
    }
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
    EXPECT_EQ(200, seenA + seenB);

    LogCapture log;
    EXPECT_EQ(0u, Tarvik::RandomBlueprintComp().PickBlueprint().GetValue());
    EXPECT_NE(std::string::npos,
              log.Take().find("tarvik/gameplay/component/RandomBlueprintComp:39 - !m_blueprints.empty()"));
}

TEST(UnitRecordTest, SpaceshipParametersPerWeaponOrByDefault)
{
    Tarvik::SpaceshipDescComp ship = ReadRecord<Tarvik::SpaceshipDescComp>(
        "default_params\n{\nmax_speed \"20\"\n}\n"
        "per_weapon_params\n{\nPair_String0_SpaceshipParams0\n{\nkey \"laser\"\n"
        "value\n{\nmax_speed \"12\"\n}\n}\n}\n");
    EXPECT_FLOAT_EQ(20.0f, ship.GetParams("plasma").m_maxSpeed);
    EXPECT_FLOAT_EQ(12.0f, ship.GetParams("laser").m_maxSpeed);
    const Tarvik::SpaceshipParams& defaults = ship.GetParams("");
    EXPECT_TRUE(defaults.m_groundParallelAim);
    EXPECT_FLOAT_EQ(1.0f, defaults.m_influanceAreaMoneyMul);
    EXPECT_FLOAT_EQ(0.0f, defaults.m_angularSpeed);
    VarnTest::ExpectRoundTrips(ship);
}

TEST(UnitRecordTest, TowerMessagesCarryTheirFields)
{
    Tarvik::ConnectTowersMsg connect;
    EXPECT_EQ((std::vector<std::string>{"preview_laser", "first_building", "status", "second_building"}),
              VarnTest::WrittenKeys(connect));
    connect.m_firstBuilding = 7;
    connect.m_status = 2;
    Tarvik::ConnectTowersMsg copy;
    ASSERT_TRUE(VarnTest::ReadBinary(VarnTest::WriteBinary(connect), copy));
    EXPECT_EQ(7u, copy.m_firstBuilding);
    EXPECT_EQ(2u, copy.m_status);

    Tarvik::ShowTowerRangeMsg show;
    show.m_towerDef = Varn::IntrusivePtr<Tarvik::TowerDef>(new Tarvik::TowerDef());
    show.m_towerDef->m_name = "tower_ground_laser";
    show.m_argument = 0x100000000ull;
    Tarvik::ShowTowerRangeMsg shown;
    ASSERT_TRUE(VarnTest::ReadBinary(VarnTest::WriteBinary(show), shown));
    ASSERT_NE(nullptr, shown.m_towerDef.get());
    EXPECT_EQ("tower_ground_laser", std::string(shown.m_towerDef->m_name.c_str()));
    EXPECT_EQ(0x100000000ull, shown.m_argument);

    const Tarvik::HideSelectorMsg hide;
    EXPECT_STREQ("HideSelectorMsg", hide.GetTypeName());
    EXPECT_EQ(Varn::HashString("HideSelectorMsg"), hide.GetTypeId());
    EXPECT_STREQ("UpgradeTowerMsg", Tarvik::UpgradeTowerMsg().GetTypeName());
}

TEST(UnitRecordTest, EveryUnitRecordNameResolves)
{
    const char* const names[] = {
        "MovementComp", "MovementIgnore", "MovementPassThrough", "MovementDestroy", "MovementJumpOver",
        "MovementCrawlUnder", "Behavior", "AIComp", "RandomBlueprintComp", "Blueprint", "MarkerComp",
        "TimeWarpComp", "TriggerComp", "VibrateComp", "ShockWaveComp", "TeamComp", "TypeComp", "TowerComp",
        "LaserFenceData", "SpaceshipDescComp", "SpaceshipParams", "AnimatedCollisionComp", "Vector_Behavior0",
        "Vector_MovementIgnore2", "Vector_Blueprint0", "Vector_LaserFenceData0", "Map_String0SpaceshipParams0",
        "Pair_String0_SpaceshipParams0", "ShowTowerRangeMsg", "HideTowerRangeMsg", "UpgradeTowerMsg",
        "ConnectTowersMsg", "HideSelectorMsg", "TowerDef"};
    for (const char* name : names)
    {
        const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Varn::HashString(name));
        ASSERT_NE(nullptr, type) << name;
        EXPECT_STREQ(name, type->m_name);
    }
    // Lists of crossing rules hold the derived kinds.
    const Varn::TypeDesc* base = Varn::TypeRegistry::Get().Find(Varn::HashString("MovementIgnore"));
    EXPECT_NE(0u, base->m_flags & Varn::TYPE_POLYMORPHIC_BASE);
    EXPECT_EQ(base, Varn::TypeRegistry::Get().Find(Varn::HashString("MovementJumpOver"))->m_base);
}
} // namespace
