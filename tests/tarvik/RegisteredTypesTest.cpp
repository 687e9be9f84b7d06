// The game's registered records: names, ids, element and container names,
// flags and bases, the order fields are written in, the campaign and reward
// records through both serializers, and a second registration pass.
#include "support/RecordSerialization.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/CoreTypeRegistration.h"
#include "tarvik/core/GamePackets.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/HashString.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/serialization/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;
using VarnTest::ReadBinary;
using VarnTest::ReadText;
using VarnTest::WriteBinary;
using VarnTest::WriteText;
using VarnTest::WrittenKeys;

using Keys = std::vector<std::string>;

const TypeDesc* Named(const char* name)
{
    return TypeRegistry::Get().Find(Varn::HashString(name));
}

// The fields of the type's own map, by name, in the order they are written.
Keys FieldNames(const TypeDesc* type)
{
    Keys names;
    for (const auto& entry : type->m_fields)
        names.emplace_back(entry.second.m_name);
    return names;
}

// The engine's records (math values, primitives) are registered with their
// fields the way the game's start-up does it.
class RegisteredTypesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

TEST_F(RegisteredTypesTest, NamesAndIdsOfRecordsAndContainers)
{
    using Varn::ElementTypeName;
    using Varn::GetTypeId;
    using Varn::TypeName;
    const struct
    {
        const char* actual;
        uint32_t id;
        const char* expected;
    } cases[] = {
        {TypeName<Tarvik::MissionProgress>(), GetTypeId<Tarvik::MissionProgress>(), "MissionProgress"},
        {TypeName<Varn::Vector<Tarvik::MissionProgress*>>(),
         GetTypeId<Varn::Vector<Tarvik::MissionProgress*>>(), "Vector_MissionProgress1"},
        {TypeName<Varn::Vector<Tarvik::MissionRule*>>(), GetTypeId<Varn::Vector<Tarvik::MissionRule*>>(),
         "Vector_MissionRule1"},
        {TypeName<Varn::Vector<Tarvik::BaseReward*>>(), GetTypeId<Varn::Vector<Tarvik::BaseReward*>>(),
         "Vector_BaseReward1"},
        {TypeName<Varn::Vector<Varn::SharedPtr<Varn::Primitive>>>(),
         GetTypeId<Varn::Vector<Varn::SharedPtr<Varn::Primitive>>>(), "Vector_Primitive2"},
        {TypeName<Varn::Vector<Varn::SharedPtr<Tarvik::ThreatInfo>>>(),
         GetTypeId<Varn::Vector<Varn::SharedPtr<Tarvik::ThreatInfo>>>(), "Vector_ThreatInfo2"},
        {TypeName<Varn::Vector<Varn::Math::Vector2<float>>>(),
         GetTypeId<Varn::Vector<Varn::Math::Vector2<float>>>(), "Vector_Vector20"},
        {TypeName<Varn::Vector<Tarvik::StatisticsInfo>>(), GetTypeId<Varn::Vector<Tarvik::StatisticsInfo>>(),
         "Vector_StatisticsInfo0"},
        {TypeName<Varn::Vector<UtfString>>(), GetTypeId<Varn::Vector<UtfString>>(), "Vector_String0"},
        {TypeName<Tarvik::PlayerKeyConfig::CodeList>(), GetTypeId<Tarvik::PlayerKeyConfig::CodeList>(),
         "Vector_int0"},
        {TypeName<Tarvik::PlayerKeyConfig::KeyMap>(), GetTypeId<Tarvik::PlayerKeyConfig::KeyMap>(),
         "Map_int0Vector_int00"},
        {TypeName<Tarvik::PlayerKeyConfig::PresetMap>(), GetTypeId<Tarvik::PlayerKeyConfig::PresetMap>(),
         "Map_int0Map_int0Vector_int000"},
        // The three enumerations of a key configuration are all "int".
        {TypeName<Tarvik::ControllerPreset>(), GetTypeId<Tarvik::ControllerPreset>(), "int"},
        {TypeName<Tarvik::GameInputCode>(), GetTypeId<Tarvik::GameInputCode>(), "int"},
        {TypeName<Tarvik::BoundKey>(), GetTypeId<Tarvik::BoundKey>(), "int"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.expected, c.actual);
        EXPECT_EQ(Varn::HashString(c.expected), c.id) << c.expected;
    }

    const struct
    {
        const UtfString& actual;
        const char* expected;
    } elements[] = {
        {ElementTypeName<Tarvik::MissionProgress*>(), "MissionProgress1"},
        {ElementTypeName<Varn::SharedPtr<Varn::Primitive>>(), "Primitive2"},
        {ElementTypeName<UtfString>(), "String0"},
        {ElementTypeName<Varn::Vector<UtfString>>(), "Vector_String00"},
        {ElementTypeName<Tarvik::PlayerKeyConfig::CodeList>(), "Vector_int00"},
        {ElementTypeName<Tarvik::PlayerKeyConfig::KeyMap>(), "Map_int0Vector_int000"},
    };
    for (const auto& c : elements)
        EXPECT_STREQ(c.expected, c.actual.c_str());

    // Every record of the game core is in the registry after start-up, and
    // the vectors know their elements.
    for (const char* name : {"BaseReward",
                             "BiggerCollector",
                             "CampaignFlow",
                             "CampaignRewards",
                             "CmdPck",
                             "CoreShieldUpgrade",
                             "CoreShockWave",
                             "MissionProgress",
                             "MissionRule",
                             "MusicPauseMsg",
                             "MusicPlaylistChangeMsg",
                             "MusicResumeMsg",
                             "MusicVolumeMsg",
                             "Pck",
                             "PckHeader",
                             "RecommendedInfo",
                             "RenderDebugPrimitivesPck",
                             "RequirementInfo",
                             "RewardInfo",
                             "SingleCampaignProgress",
                             "SoundMsg",
                             "ThreatInfo",
                             "Rewards",
                             "StatisticsInfo",
                             "StatisticsKeeper",
                             "Primitive",
                             "IdString",
                             "short",
                             "Pair_int0_Vector_int00",
                             "Pair_int0_Map_int0Vector_int000"})
        EXPECT_NE(nullptr, Named(name)) << name;
    const TypeDesc* primitives = Named("Vector_Primitive2");
    ASSERT_NE(nullptr, primitives);
    ASSERT_NE(nullptr, primitives->m_accessor);
    EXPECT_STREQ("Primitive", primitives->m_accessor->m_elementType->m_name);
    EXPECT_EQ(Varn::HoldingKind::SHARED_PTR, primitives->m_accessor->m_elementHolding);
}

TEST_F(RegisteredTypesTest, FlagsBasesAndFields)
{
    const uint32_t selfAware = Varn::TYPE_SELF_AWARE;
    const uint32_t base = Varn::TYPE_POLYMORPHIC_BASE;
    const struct
    {
        const char* name;
        uint32_t flags; // of self-aware and base
        const char* base;
        Keys fields; // in writing order
    } cases[] = {
        {"BaseReward",
         selfAware | base,
         nullptr,
         {"price", "required_upgrade", "blocked", "bought", "name", "unlocked"}},
        {"BiggerCollector", selfAware, "BaseReward", {"add_size", "effect_name"}},
        {"CoreShieldUpgrade", selfAware, "BaseReward", {"add_health"}},
        {"CoreShockWave", selfAware, "BaseReward", {}},
        {"Pck", selfAware | base, nullptr, {}},
        {"CmdPck", 0, "Pck", {"cmd"}},
        {"RenderDebugPrimitivesPck", 0, "Pck", {"debugPrimitives"}},
        {"PckHeader", 0, nullptr, {"size", "typeHash"}},
        {"SoundMsg", 0, nullptr, {"ent", "sndName", "bone", "cmd"}},
        {"MusicVolumeMsg", 0, nullptr, {"Volume"}},
        {"MusicPauseMsg", 0, nullptr, {}},
        {"CampaignFlow", 0, nullptr, {}},
        {"CampaignRewards", 0, nullptr, {}},
        {"MissionRule", 0, nullptr, {}},
        {"MissionProgress", selfAware, nullptr, {}},
        {"SingleCampaignProgress", selfAware, nullptr, {}},
        {"ThreatInfo", selfAware, nullptr, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeDesc* type = Named(c.name);
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(c.flags, type->m_flags & (selfAware | base));
        if (c.base == nullptr)
            EXPECT_EQ(nullptr, type->m_base);
        else
        {
            ASSERT_NE(nullptr, type->m_base);
            EXPECT_STREQ(c.base, type->m_base->m_name);
        }
        if (!c.fields.empty())
        {
            EXPECT_EQ(c.fields, FieldNames(type));
        }
    }
    // The packets are written with their class through their base's flag;
    // the messages are not.
    EXPECT_TRUE(Named("CmdPck")->ChainHasFlag(selfAware));
    EXPECT_FALSE(Named("SoundMsg")->ChainHasFlag(selfAware));
    EXPECT_EQ(16u, Named("MissionRule")->m_fields.size());
    EXPECT_EQ(7u, Named("SingleCampaignProgress")->m_fields.size());
    EXPECT_EQ(6u, Named("CampaignFlow")->m_fields.size());
    EXPECT_EQ(5u, Named("CampaignRewards")->m_fields.size());
    EXPECT_EQ(17u, Named("StatisticsInfo")->m_fields.size());
    EXPECT_EQ("Vector_MissionProgress1", std::string(Named("SingleCampaignProgress")
                                                         ->m_fields.at(Varn::HashString("MissionsProgress"))
                                                         .m_type->m_name));

    // Written, a reward's fields come in the order of their name hashes.
    Tarvik::BaseReward reward;
    EXPECT_EQ((Keys{"price", "required_upgrade", "blocked", "bought", "name", "unlocked"}),
              WrittenKeys(reward));

    // A key configuration is written with its one field.
    Tarvik::PlayerKeyConfig keys;
    EXPECT_EQ(Keys{"presets"}, WrittenKeys(keys));
    const TypeDesc* keyConfig = Named("PlayerKeyConfig");
    ASSERT_EQ(1u, keyConfig->m_fields.size());
    EXPECT_STREQ("Map_int0Map_int0Vector_int000", keyConfig->m_fields.begin()->second.m_type->m_name);
}

TEST_F(RegisteredTypesTest, RegisteringTwiceChangesNothing)
{
    std::map<std::string, std::pair<uint32_t, size_t>> before;
    for (const auto& entry : TypeRegistry::Get().GetTypes())
        before[entry.second.m_name] = {entry.second.m_flags, entry.second.m_fields.size()};
    Tarvik::RegisterCoreTypes();
    std::map<std::string, std::pair<uint32_t, size_t>> after;
    for (const auto& entry : TypeRegistry::Get().GetTypes())
        after[entry.second.m_name] = {entry.second.m_flags, entry.second.m_fields.size()};
    EXPECT_EQ(before, after);
}

TEST_F(RegisteredTypesTest, RewardsKeepTheirKindsThroughCopiesAndBothSerializers)
{
    Tarvik::CampaignRewards rewards;
    Tarvik::BiggerCollector* collector = Tarvik::NewReward<Tarvik::BiggerCollector>();
    collector->name = "collector";
    collector->add_size = -3;
    collector->effect_name = Varn::IdString("fx/big");
    rewards.core.Add(collector);
    Tarvik::CoreShieldUpgrade* shield = Tarvik::NewReward<Tarvik::CoreShieldUpgrade>();
    shield->name = "shield";
    shield->add_health = 0.25f;
    shield->price = 7;
    rewards.core.Add(shield);
    Tarvik::BaseReward* tesla = Tarvik::NewReward<Tarvik::WeaponUnlock>();
    tesla->name = "tesla";
    rewards.tower.Add(tesla);
    rewards.reward_points = -1;
    rewards.skill_reward_points = 4;
    EXPECT_EQ(65535u, rewards.GetRewardPoints());

    const auto expectSame = [&](const Tarvik::CampaignRewards& other)
    {
        ASSERT_EQ(2u, other.core.Upgrades.size());
        ASSERT_EQ(1u, other.tower.Upgrades.size());
        const auto* readCollector = dynamic_cast<const Tarvik::BiggerCollector*>(other.core.Upgrades[0]);
        ASSERT_NE(nullptr, readCollector);
        EXPECT_NE(collector, readCollector);
        EXPECT_EQ(Tarvik::BiggerCollector::KIND, readCollector->GetKind());
        EXPECT_EQ(-3, readCollector->add_size);
        EXPECT_EQ(Varn::IdString("fx/big"), readCollector->effect_name);
        const auto* readShield = dynamic_cast<const Tarvik::CoreShieldUpgrade*>(other.core.Upgrades[1]);
        ASSERT_NE(nullptr, readShield);
        EXPECT_EQ(0.25f, readShield->add_health);
        EXPECT_EQ(7, readShield->price);
        EXPECT_EQ(Tarvik::WeaponUnlock::KIND, other.tower.Upgrades[0]->GetKind());
        EXPECT_EQ(-1, other.reward_points);
        EXPECT_EQ(4, other.skill_reward_points);
        EXPECT_EQ(other.FindReward("shield"), other.core.Upgrades[1]);
    };
    SCOPED_TRACE("copy");
    expectSame(Tarvik::CampaignRewards(rewards));

    const std::string text = WriteText(rewards);
    EXPECT_NE(std::string::npos, text.find("BiggerCollector")) << text;
    Tarvik::CampaignRewards fromText;
    ASSERT_TRUE(ReadText(text, fromText)) << text;
    expectSame(fromText);
    // Reading over a filled list replaces its rewards (the old ones are freed).
    ASSERT_TRUE(ReadText(text, fromText)) << text;
    expectSame(fromText);

    Tarvik::CampaignRewards fromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinary(rewards), fromBinary));
    expectSame(fromBinary);

    rewards.SetRewardUnlocked("tesla", true);
    EXPECT_TRUE(tesla->unlocked);
    rewards.SetRewardUnlocked("nothing", true);
    EXPECT_EQ(nullptr, rewards.FindReward("nothing"));
}

TEST_F(RegisteredTypesTest, CampaignAndProgressRecordsRoundTrip)
{
    Tarvik::CampaignFlow flow;
    flow.campaign_name = "main_story";
    flow.AdditionalCoords.push_back(Varn::Math::Vector2<float>(1.0f, 2.0f));
    Tarvik::MissionRule* first =
        Varn::MakeUnique<Tarvik::MissionRule>(Varn::AllocatorCore::Instance()).release();
    first->name = "first";
    first->next_mission = {UtfString("second"), UtfString("bonus")};
    first->ThreatInfos.push_back(Varn::MakeShared<Tarvik::ThreatInfo>());
    first->ThreatInfos[0]->threat = 3.0f;
    first->StatisticsInfos.resize(1);
    first->StatisticsInfos[0].death_max_count = 9;
    flow.MissionInfos.push_back(first);
    Tarvik::MissionRule* second =
        Varn::MakeUnique<Tarvik::MissionRule>(Varn::AllocatorCore::Instance()).release();
    second->name = "second";
    second->mission_requirement = {UtfString("first")};
    flow.MissionInfos.push_back(second);

    // The lists of mission names travel as one string joined with "|".
    const std::string text = WriteText(flow);
    EXPECT_NE(std::string::npos, text.find("\"second|bonus\"")) << text;
    Tarvik::CampaignFlow read;
    ASSERT_TRUE(ReadText(text, read)) << text;
    EXPECT_EQ(text, WriteText(read));
    ASSERT_EQ(2u, read.MissionInfos.size());
    EXPECT_EQ((Varn::Vector<UtfString>{UtfString("second"), UtfString("bonus")}),
              read.MissionInfos[0]->next_mission);
    EXPECT_EQ(9u, read.MissionInfos[0]->StatisticsInfos[0].death_max_count);
    EXPECT_EQ(3.0f, read.MissionInfos[0]->ThreatInfos[0]->threat);
    EXPECT_EQ(read.MissionInfos[1], read.FindMissionRule("second"));
    Tarvik::CampaignFlow fromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinary(flow), fromBinary));
    EXPECT_EQ(text, WriteText(fromBinary));
    const Tarvik::CampaignFlow copy(flow);
    ASSERT_EQ(2u, copy.MissionInfos.size());
    EXPECT_NE(flow.MissionInfos[0], copy.MissionInfos[0]);
    // Copies of a mission share its info entries.
    EXPECT_EQ(flow.MissionInfos[0]->ThreatInfos[0].get(), copy.MissionInfos[0]->ThreatInfos[0].get());

    // Splitting: a "|" at the end adds nothing, one at the start an empty name.
    const struct
    {
        const char* value;
        std::vector<std::string> names;
    } splits[] = {{"", {}}, {"a|", {"a"}}, {"|a", {"", "a"}}, {"a||b", {"a", "", "b"}}};
    for (const auto& c : splits)
    {
        Tarvik::MissionRule rule;
        rule.next_mission = {UtfString("old")};
        ASSERT_TRUE(ReadText(std::string("MissionRule\n{\n\tnext_mission \"") + c.value + "\"\n}\n", rule));
        std::vector<std::string> names;
        for (const UtfString& name : rule.next_mission)
            names.emplace_back(name.c_str());
        EXPECT_EQ(c.names, names) << c.value;
    }
    // Without the key the list stays as it was.
    Tarvik::MissionRule untouched;
    untouched.next_mission = {UtfString("old")};
    ASSERT_TRUE(ReadText("MissionRule\n{\n\tname \"x\"\n}\n", untouched));
    EXPECT_EQ(1u, untouched.next_mission.size());

    Tarvik::SingleCampaignProgress progress;
    progress.AddMissionProgress("first", true);
    progress.AddMissionProgress("second", false);
    progress.difficulty = "hard";
    const std::string progressText = WriteText(progress);
    Tarvik::SingleCampaignProgress readProgress;
    readProgress.AddMissionProgress("stale", true);
    ASSERT_TRUE(ReadText(progressText, readProgress)) << progressText;
    EXPECT_EQ(progressText, WriteText(readProgress));
    EXPECT_TRUE(readProgress.IsMissionFinished("first"));
    EXPECT_FALSE(readProgress.IsMissionFinished("stale"));
    EXPECT_STREQ("hard", readProgress.difficulty.c_str());
    Tarvik::SingleCampaignProgress progressCopy;
    progressCopy = progress;
    progressCopy.MarkMissionFinished("second");
    EXPECT_TRUE(progressCopy.IsMissionFinished("second"));
    EXPECT_FALSE(progress.IsMissionFinished("second"));
}
} // namespace
