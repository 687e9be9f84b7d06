// The path records and the planner's messages: what the type registry knows
// of them, how they are made and copied, their text form, the blocking
// places they report, and the fixed ids of the navigation cost types.
#include "support/RecordSerialization.h"

#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/HashString.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/serialization/TypeRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::PathInfoDataMsg;
using Tarvik::PointInfo;
using Tarvik::WaveInfo;
using Tarvik::WavesInfoMsg;
using Varn::IdString;
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;

// Field key -> name of the field's type, in key order.
std::vector<std::pair<std::string, std::string>> FieldsOf(const char* typeName)
{
    std::vector<std::pair<std::string, std::string>> fields;
    const TypeDesc* type = TypeRegistry::Get().Find(HashString(typeName));
    if (type == nullptr)
        return fields;
    for (const auto& field : type->m_fields)
        fields.emplace_back(field.second.m_name, field.second.m_type->m_name);
    std::sort(fields.begin(), fields.end());
    return fields;
}

class PathMessagesTest : public ::testing::Test
{
protected:
    // The game registers the math and string types before it serialises anything.
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

PointInfo Point(float x, float y, float z, int32_t type, int32_t edgeSize)
{
    PointInfo point;
    point.m_point = {x, y, z};
    point.m_type = type;
    point.m_edgeSize = edgeSize;
    point.m_predicted = false;
    return point;
}

TEST_F(PathMessagesTest, RecordsAreRegisteredWithTheirKeysAndFieldTypes)
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const struct
    {
        const char* type;
        Fields fields;
    } rows[] = {
        {"PathInfoDataMsg",
         {{"material_name", "IdString"},
          {"path_name", "String"},
          {"path_points", "Vector_PointInfo0"},
          {"path_type", "int"},
          {"path_width", "Vector_int0"},
          {"spline_name", "String"}}},
        {"PointInfo", {{"edge_size", "int"}, {"point", "Vector3"}, {"predicted", "bool"}, {"type", "int"}}},
        {"WaveInfo", {{"units_info", "Map_IdString0unsigned int0"}, {"wave_name", "String"}}},
        {"WavesInfoMsg", {{"waves_info", "Vector_WaveInfo0"}}},
        {"Pair_IdString0_unsigned int0", {{"key", "IdString"}, {"value", "unsigned int"}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.fields, FieldsOf(row.type)) << row.type;
}

TEST_F(PathMessagesTest, RegistryMadePathInfoIsUnnamedWithoutSpline)
{
    const TypeDesc* type = TypeRegistry::Get().Find(HashString("PathInfoDataMsg"));
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(sizeof(PathInfoDataMsg), type->m_size);
    alignas(PathInfoDataMsg) unsigned char storage[sizeof(PathInfoDataMsg)];
    type->m_construct(storage);
    const auto* made = reinterpret_cast<const PathInfoDataMsg*>(storage);
    EXPECT_EQ(UtfString("error___this_path_has_no_name"), made->m_pathName);
    EXPECT_EQ(UtfString("INVALID_SPLINE_NAME"), made->m_splineName);
    EXPECT_EQ(0u, made->m_materialName.GetValue());
    EXPECT_EQ(0, made->m_pathType);
    EXPECT_EQ(0u, made->m_movementTypes);
    EXPECT_TRUE(made->m_pathPoints.empty());
    EXPECT_TRUE(made->m_pathWidth.empty());
    EXPECT_EQ(0, made->GetRefCount());
    type->m_destroy(storage);
}

TEST_F(PathMessagesTest, PathInfoConstructorsTakeTheWidthsAndFillTheRest)
{
    const IdString material("materials/path_red");
    const struct
    {
        int constructor;
        const char* spline;
        uint32_t material;
    } rows[] = {
        {2, "splines/a", 0u},
        {3, "splines/a", material.GetValue()},
        {4, "INVALID_SPLINE_NAME", 0u},
    };
    for (const auto& row : rows)
    {
        Varn::Vector<int32_t> widths{2, 4};
        Varn::IntrusivePtr<PathInfoDataMsg> message;
        if (row.constructor == 2)
            message = new PathInfoDataMsg(UtfString("wave_1"), 2, 0x200000u, widths, UtfString("splines/a"));
        else if (row.constructor == 3)
            message = new PathInfoDataMsg(UtfString("wave_1"), 2, 0x200000u, widths, UtfString("splines/a"),
                                          material);
        else
            message = new PathInfoDataMsg(UtfString("wave_1"), 2, 0x200000u, widths);
        SCOPED_TRACE(row.constructor);
        EXPECT_TRUE(widths.empty());
        EXPECT_EQ((Varn::Vector<int32_t>{2, 4}), message->m_pathWidth);
        EXPECT_EQ(UtfString("wave_1"), message->m_pathName);
        EXPECT_EQ(UtfString(row.spline), message->m_splineName);
        EXPECT_EQ(row.material, message->m_materialName.GetValue());
        EXPECT_EQ(2, message->m_pathType);
        EXPECT_EQ(0x200000u, message->m_movementTypes);
        EXPECT_TRUE(message->m_pathPoints.empty());
        EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, message->GetSender());
        EXPECT_EQ(1, message->GetRefCount());
    }
}

TEST_F(PathMessagesTest, PathInfoCopyIsDeepAndKeepsTheSender)
{
    Varn::Vector<int32_t> widths{4};
    PathInfoDataMsg original(UtfString("wave_1"), 3, 7u, widths, UtfString("splines/boss"), IdString(99u));
    original.m_pathPoints.push_back(Point(1.0f, 2.0f, 3.0f, 2, 16));
    original.SetSender(42u);
    PathInfoDataMsg copy(original);
    original.m_pathPoints[0].m_type = 8;
    original.m_pathWidth[0] = 1;
    original.m_pathName = UtfString("changed");

    EXPECT_EQ(42u, copy.GetSender());
    EXPECT_EQ(0, copy.GetRefCount());
    ASSERT_EQ(1u, copy.m_pathPoints.size());
    EXPECT_EQ(2, copy.m_pathPoints[0].m_type);
    EXPECT_EQ(16, copy.m_pathPoints[0].m_edgeSize);
    EXPECT_EQ(4, copy.m_pathWidth[0]);
    EXPECT_EQ(UtfString("wave_1"), copy.m_pathName);
    EXPECT_EQ(UtfString("splines/boss"), copy.m_splineName);
    EXPECT_EQ(99u, copy.m_materialName.GetValue());
    EXPECT_EQ(3, copy.m_pathType);
    EXPECT_EQ(7u, copy.m_movementTypes);
}

TEST_F(PathMessagesTest, PathInfoTextRoundTripsWithoutTheFlagsWord)
{
    Varn::Vector<int32_t> widths{2, 4};
    const IdString material("materials/path_red");
    PathInfoDataMsg sent(UtfString("wave_1@TRANSPORT"), 2, 0x200000u, widths, UtfString("splines/a"),
                         material);
    sent.m_pathPoints.push_back(Point(1.5f, -2.0f, 0.25f, 256, 4));
    sent.m_pathPoints.push_back(Point(10.0f, 4.0f, 15.0f, 4, 4));
    sent.m_pathPoints.back().m_predicted = true;

    VarnTest::ExpectRoundTrips(sent);
    const std::string text = VarnTest::WriteText(sent);
    PathInfoDataMsg read;
    ASSERT_TRUE(VarnTest::ReadText(text, read)) << text;
    EXPECT_EQ(text, VarnTest::WriteText(read));
    EXPECT_EQ(UtfString("wave_1@TRANSPORT"), read.m_pathName);
    EXPECT_EQ(UtfString("splines/a"), read.m_splineName);
    EXPECT_EQ(material.GetValue(), read.m_materialName.GetValue());
    EXPECT_EQ(2, read.m_pathType);
    EXPECT_EQ(0u, read.m_movementTypes);
    EXPECT_EQ((Varn::Vector<int32_t>{2, 4}), read.m_pathWidth);
    const struct
    {
        float x, y, z;
        int32_t type;
        bool predicted;
    } points[] = {{1.5f, -2.0f, 0.25f, 256, false}, {10.0f, 4.0f, 15.0f, 4, true}};
    ASSERT_EQ(2u, read.m_pathPoints.size());
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, read.m_pathPoints[i].m_point.x);
        EXPECT_EQ(points[i].y, read.m_pathPoints[i].m_point.y);
        EXPECT_EQ(points[i].z, read.m_pathPoints[i].m_point.z);
        EXPECT_EQ(points[i].type, read.m_pathPoints[i].m_type);
        EXPECT_EQ(4, read.m_pathPoints[i].m_edgeSize);
        EXPECT_EQ(points[i].predicted, read.m_pathPoints[i].m_predicted);
    }
}

TEST_F(PathMessagesTest, WaveInfoCountsUnitsPerBlueprint)
{
    const IdString buggy("units/ground/small_buggy");
    const IdString tank("units/ground/tank");
    WaveInfo wave;
    wave.AddUnits(buggy, 2);
    wave.AddUnits(tank, 0);
    wave.AddUnits(buggy, 3);
    ASSERT_EQ(2u, wave.m_unitsInfo.size());
    EXPECT_EQ(5u, wave.m_unitsInfo.at(buggy));
    EXPECT_EQ(0u, wave.m_unitsInfo.at(tank));
}

TEST_F(PathMessagesTest, WavesInfoTextWritesUnitsAsKeyValuePairs)
{
    WavesInfoMsg sent;
    WaveInfo wave;
    wave.m_waveName = UtfString("wave_2");
    const IdString buggy("units/ground/small_buggy");
    const IdString tank("units/ground/tank");
    wave.AddUnits(buggy, 2);
    wave.AddUnits(tank, 1);
    sent.m_wavesInfo.push_back(wave);

    const std::string text = VarnTest::WriteText(sent);
    size_t pairs = 0;
    for (size_t at = text.find("Pair_IdString0_unsigned int0"); at != std::string::npos;
         at = text.find("Pair_IdString0_unsigned int0", at + 1))
        ++pairs;
    EXPECT_EQ(2u, pairs) << text;
    EXPECT_NE(std::string::npos, text.find("key")) << text;
    EXPECT_NE(std::string::npos, text.find("value")) << text;

    WavesInfoMsg read;
    ASSERT_TRUE(VarnTest::ReadText(text, read)) << text;
    EXPECT_EQ(text, VarnTest::WriteText(read));
    ASSERT_EQ(1u, read.m_wavesInfo.size());
    EXPECT_EQ(UtfString("wave_2"), read.m_wavesInfo[0].m_waveName);
    std::vector<std::pair<uint32_t, uint32_t>> units;
    for (const auto& unit : read.m_wavesInfo[0].m_unitsInfo)
        units.emplace_back(unit.first.GetValue(), unit.second);
    std::vector<std::pair<uint32_t, uint32_t>> expected{{buggy.GetValue(), 2u}, {tank.GetValue(), 1u}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, units);
}

TEST_F(PathMessagesTest, BlockingPlacesAreTruncatedTowardZero)
{
    const struct
    {
        Varn::Math::Vector3<float> position;
        int32_t x, y, z;
    } rows[] = {
        {{-3.7f, 2.9f, 0.5f}, -3, 2, 0},
        {{-0.9f, 0.0f, 99.99f}, 0, 0, 99},
        {{1e12f, -1e12f, -7.0f}, INT32_MAX, INT32_MIN, -7},
    };
    for (const auto& row : rows)
    {
        const Tarvik::PathBlockedChunksMsg chunks(row.position);
        EXPECT_EQ(row.x, chunks.m_x);
        EXPECT_EQ(row.y, chunks.m_y);
        EXPECT_EQ(row.z, chunks.m_z);
        const Tarvik::PathBlockedForcedLaserFenceMsg fence(1u, 2u, row.position);
        EXPECT_EQ(row.x, fence.GetX());
        EXPECT_EQ(row.y, fence.GetY());
        EXPECT_EQ(row.z, fence.GetZ());
    }
}

TEST_F(PathMessagesTest, MessagesAnswerTheirOwnNames)
{
    const Tarvik::PathBlockedLaserFenceMsg fence(1u, 2u, 3, 4, 5);
    const Tarvik::PathBlockedForcedLaserFenceMsg forced(1u, 2u, 3, 4, 5);
    EXPECT_NE(fence.GetTypeId(), forced.GetTypeId());

    const Tarvik::UpdateUnitMsg update(UtfString("wave_1"), 12u);
    const Tarvik::InjectNewWaveMsg inject(UtfString("DYNAMIC_PATH#3"), 12u, 40u);
    const Tarvik::ResetGridSelectorSnappedOriginMsg reset;
    const Tarvik::RemoveAllUnitWindowsMsg removeAll;
    const Varn::SelfAwareType* messages[] = {&update, &inject, &reset, &removeAll};
    const char* names[] = {"UpdateUnitMsg", "InjectNewWaveMsg", "ResetGridSelectorSnappedOriginMsg",
                           "RemoveAllUnitWindowsMsg"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(names[i], messages[i]->GetTypeName());
        EXPECT_EQ(HashString(names[i]), messages[i]->GetTypeId());
    }
    EXPECT_EQ(UtfString("DYNAMIC_PATH#3"), inject.m_waveName);
    EXPECT_EQ(40u, inject.m_endEntityId);
    EXPECT_EQ(sizeof(Varn::Cms::Message), sizeof(reset));
}

TEST_F(PathMessagesTest, CostTypeNamesTakeConsecutiveIdsInTheirFixedOrder)
{
    Tarvik::RegisterNavigationCostTypes();
    const char* names[] = {"nav_blocker", "0",          "laser_fence", "prop_small", "tree_small", "prop_medium",
                           "tree_medium", "prop_large", "tree_large",  "tower",      "destructor", "chunk"};
    const uint32_t first = Varn::NavMeshCostIds::FindTypeId(UtfString(names[0]));
    for (uint32_t i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(Varn::NavMeshCostIds::IsRegistered(UtfString(names[i]))) << names[i];
        EXPECT_EQ(first + i, Varn::NavMeshCostIds::FindTypeId(UtfString(names[i]))) << names[i];
    }
    // Registering again changes nothing.
    Tarvik::RegisterNavigationCostTypes();
    EXPECT_EQ(first + 11, Varn::NavMeshCostIds::FindTypeId(UtfString("chunk")));
}
} // namespace
