// labels: unit
// The mission flow file: blocks constructed by the class the file names,
// keys absent from the file at their defaults, and writing what was read
// giving the same text again.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>
#include <vector>

namespace
{
using namespace Tarvik;

Varn::MemoryStream StreamOf(const std::string& text)
{
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return stream;
}

bool ReadFlow(const std::string& text, MissionFlow& flow)
{
    Varn::MemoryStream stream = StreamOf(text);
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &flow);
}

std::string WriteFlow(MissionFlow& flow)
{
    Varn::MemoryStream stream;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_WRITE, false);
        EXPECT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &flow));
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

std::vector<std::string> Strings(const Varn::Vector<Varn::UtfString>& ids)
{
    std::vector<std::string> out;
    for (const Varn::UtfString& id : ids)
        out.emplace_back(id.c_str(), id.size());
    return out;
}

class MissionFlowFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's value records (positions, the script database) as
        // the game registers them at start-up.
        Varn::RegisterEntityTypes();
        m_text = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/mission/all_kinds.logic");
        ASSERT_FALSE(m_text.empty());
        m_flow = new MissionFlow();
        ASSERT_TRUE(ReadFlow(m_text, *m_flow));
    }

    template <class T>
    T* Block(size_t index) const
    {
        return dynamic_cast<T*>(m_flow->GetChunk(index));
    }

    std::string m_text;
    Varn::IntrusivePtr<MissionFlow> m_flow;
};

TEST_F(MissionFlowFileTest, EveryBlockIsReadAsTheClassItsFileNames)
{
    ASSERT_EQ(7u, m_flow->GetChunks().size());
    const struct
    {
        ChunkType type;
        const char* id;
    } expected[] = {{MISSION_START, "default"}, {MISSION_START, "bare"},   {OR_BLOCK, "or"},
                    {SAVE_BLOCK, "save"},       {SKIP_FLOW_START, "skip"}, {SKIP_FLOW_END, "skip_end"},
                    {MISSION_END, "end"}};
    for (size_t i = 0; i < 7; ++i)
    {
        const MissionChunk* chunk = m_flow->GetChunk(i);
        ASSERT_NE(nullptr, chunk);
        EXPECT_EQ(expected[i].type, chunk->GetType()) << i;
        EXPECT_EQ(expected[i].id, std::string(chunk->GetSelfId().c_str())) << i;
    }
    EXPECT_NE(nullptr, Block<MissionStart>(0));
    EXPECT_NE(nullptr, Block<OrBlock>(2));
    EXPECT_NE(nullptr, Block<SaveBlock>(3));
    EXPECT_NE(nullptr, Block<SkipMissionFlowStart>(4));
    EXPECT_NE(nullptr, Block<SkipMissionFlowEnd>(5));
    EXPECT_NE(nullptr, Block<MissionEnd>(6));

    EXPECT_EQ(3, m_flow->m_dynamicWaveCounter);
    EXPECT_EQ(2, m_flow->m_saveCounter);
    EXPECT_EQ(1.5f, m_flow->m_moneyFromUnitsMod);
    EXPECT_FALSE(m_flow->m_shouldStopTimer);
    EXPECT_EQ((std::vector<std::string>{"reward_a", "reward_b"}), Strings(m_flow->m_unlockedSurvivalRewards));
    // Absent from the file.
    EXPECT_EQ(1, m_flow->m_dynamicSurvivalIntermissionWaveCounter);
    EXPECT_EQ(1.0f, m_flow->m_currentDamageHandicap);
    EXPECT_EQ(0.0f, m_flow->m_unitMoveHandicapStep);
}

TEST_F(MissionFlowFileTest, IdListsSplitAtEveryBar)
{
    EXPECT_EQ((std::vector<std::string>{"or", "save"}), Strings(m_flow->GetChunk(0)->m_childIds));
    EXPECT_TRUE(m_flow->GetChunk(0)->m_parentIds.empty());
    EXPECT_EQ((std::vector<std::string>{"default", "bare"}), Strings(m_flow->GetChunk(2)->m_parentIds));
    // A leading bar gives an empty first id.
    EXPECT_EQ((std::vector<std::string>{"", "skip"}), Strings(m_flow->GetChunk(5)->m_parentIds));
    EXPECT_TRUE(m_flow->GetChunk(6)->m_childIds.empty());
}

TEST_F(MissionFlowFileTest, TheStartBlocksKeysAndTheirDefaults)
{
    const MissionStart* start = Block<MissionStart>(0);
    ASSERT_NE(nullptr, start);
    EXPECT_EQ(2.0f, start->m_playerSpawnPosition.y);
    EXPECT_EQ(9999.0f, start->m_coreSpawnPosition.x);
    EXPECT_EQ("core_spot", std::string(start->m_coreSpawnPoint.c_str()));
    EXPECT_EQ("error", std::string(start->m_playerSpawnPoint.c_str()));
    EXPECT_TRUE(start->m_playerSpawnFromScript);
    EXPECT_FALSE(start->m_coreSpawnFromScript);
    EXPECT_EQ("lua/mission/start.lua", std::string(start->m_script.c_str()));
    EXPECT_EQ(0.25f, start->m_damageHandicapStep);
    EXPECT_EQ(0.0f, start->m_unitSpeedHandicapStep);
    ASSERT_EQ(4u, start->m_dataBlocks.size());
    const auto* text = dynamic_cast<const DataBlockString*>(start->m_dataBlocks[0]);
    const auto* count = dynamic_cast<const DataBlockInt*>(start->m_dataBlocks[1]);
    const auto* speed = dynamic_cast<const DataBlockFloat*>(start->m_dataBlocks[2]);
    const auto* lines = dynamic_cast<const DataBlockRandomString*>(start->m_dataBlocks[3]);
    ASSERT_TRUE(text && count && speed && lines);
    EXPECT_EQ("hello", std::string(text->m_value.c_str()));
    EXPECT_EQ(7, count->m_value);
    EXPECT_EQ(2.5f, speed->m_value);
    ASSERT_EQ(2u, lines->m_values.size());
    EXPECT_EQ("second", std::string(lines->m_values[1].m_value.c_str()));

    const MissionStart* bare = Block<MissionStart>(1);
    ASSERT_NE(nullptr, bare);
    for (const Varn::Math::Vector3<float>* position :
         {&bare->m_playerSpawnPosition, &bare->m_coreSpawnPosition})
    {
        EXPECT_EQ(9999.0f, position->x);
        EXPECT_EQ(9999.0f, position->y);
        EXPECT_EQ(9999.0f, position->z);
    }
    EXPECT_EQ("error", std::string(bare->m_coreSpawnPoint.c_str()));
    EXPECT_FALSE(bare->HasScript());
    EXPECT_FALSE(bare->m_canBeVisitedAgain);
    EXPECT_TRUE(bare->m_dataBlocks.empty());

    EXPECT_FALSE(Block<SaveBlock>(3)->m_shouldSave);
    EXPECT_TRUE(Block<SaveBlock>(3)->m_canBeVisitedAgain);
    EXPECT_EQ("lua/observers/wait.lua", std::string(Block<SkipMissionFlowStart>(4)->m_script.c_str()));
    EXPECT_FALSE(Block<MissionEnd>(6)->HasScript());
}

TEST_F(MissionFlowFileTest, TheDatabaseOfTheFileWinsOverDataBlocksAndSelfIdIsTheBlocks)
{
    MissionStart* start = Block<MissionStart>(0);
    ASSERT_NE(nullptr, start);
    start->m_database.SetString("self_id", "stale");
    start->StartSetup(nullptr);
    EXPECT_EQ(1, start->m_database.GetInt("count"));
    EXPECT_EQ("hello", std::string(start->m_database.GetString("greeting").c_str()));
    EXPECT_EQ(2.5f, start->m_database.GetFloat("speed"));
    EXPECT_EQ(2u, start->m_database.GetRandomStringList("line").size());
    EXPECT_EQ("default", std::string(start->m_database.GetString("self_id").c_str()));
}

TEST_F(MissionFlowFileTest, WritingWhatWasReadGivesTheSameTextAgain)
{
    const std::string first = WriteFlow(*m_flow);
    Varn::IntrusivePtr<MissionFlow> again(new MissionFlow());
    ASSERT_TRUE(ReadFlow(first, *again));
    EXPECT_EQ(first, WriteFlow(*again));
    ASSERT_EQ(m_flow->GetChunks().size(), again->GetChunks().size());
    const auto* lines = dynamic_cast<const DataBlockRandomString*>(
        static_cast<MissionStart*>(again->GetChunk(0))->m_dataBlocks.at(3));
    ASSERT_NE(nullptr, lines);
    EXPECT_EQ(2u, lines->m_values.size());
    EXPECT_EQ((std::vector<std::string>{"", "skip"}), Strings(again->GetChunk(5)->m_parentIds));
}

TEST(MissionFlowTypes, DataBlockIdsAndContainerNames)
{
    EXPECT_EQ(0x1411d402u, Varn::GetTypeId<DataBlock>());
    EXPECT_EQ(0x807d6323u, Varn::GetTypeId<Varn::Vector<DataBlock*>>());
    EXPECT_STREQ("Vector_String0", Varn::TypeName<Varn::Vector<Varn::UtfString>>());
    const Varn::TypeDesc* orBlock = Varn::TypeRegistry::Get().Find(Varn::GetTypeId<OrBlock>());
    ASSERT_NE(nullptr, orBlock);
    EXPECT_EQ(3u, orBlock->m_fields.size());
}

TEST(MissionFlowTypes, AFileWithAnUnknownBlockKindDoesNotRead)
{
    Varn::IntrusivePtr<MissionFlow> flow(new MissionFlow());
    EXPECT_FALSE(ReadFlow(
        "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionChunk \"NoSuchBlock\"\n\t\t{\n\t\t}\n\t}\n}\n",
        *flow));
}
} // namespace
