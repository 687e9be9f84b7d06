// labels: unit
// The building database and its loader: names kept with native separators
// and found with either, files that do not read left out (and logged), a
// later file of a name replacing the earlier, the meshes repaired on
// reading; and the formation loader filing a formation under its name.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "varn/base/Errors.h"

#include <OgreDataStream.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadBuildingFixture(const char* name)
{
    std::ifstream in(std::string(VARN_TEST_DATA_DIR "/buildings/") + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Ogre::DataStreamPtr BuildingStream(const std::string& name, const std::string& text)
{
    // The stream holds a copy of the text and frees it.
    Ogre::MemoryDataStream* memory = new Ogre::MemoryDataStream(name, text.size(), true);
    if (!text.empty())
        std::memcpy(memory->getPtr(), text.data(), text.size());
    return Ogre::DataStreamPtr(memory);
}

class BuildingFormationDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::enable_logs = true;
        m_buildings = Tarvik::BuildingDb::CreateInstance();
        m_formations = Tarvik::FormationDb::CreateInstance();
    }
    void TearDown() override
    {
        Tarvik::BuildingDb::DestroyInstance();
        Tarvik::FormationDb::DestroyInstance();
    }
    void Load(const std::string& name, const std::string& text)
    {
        Ogre::DataStreamPtr stream = BuildingStream(name, text);
        m_loader.parseScript(stream, "General");
    }

    Tarvik::BuildingDb* m_buildings = nullptr;
    Tarvik::FormationDb* m_formations = nullptr;
    Tarvik::BuildingLoader m_loader{90.0f};
};

TEST_F(BuildingFormationDbTest, AFileOfASubFolderIsFoundWithEitherSeparator)
{
    Load("buildings/sub/nested.building", ReadBuildingFixture("sub/nested.building"));
    ASSERT_EQ(1u, m_buildings->GetTopologies().size());
    EXPECT_EQ("buildings\\sub\\nested.building",
              std::string(m_buildings->GetTopologies().begin()->first.c_str()));
    const Tarvik::ChunkTopologyDesc* topology =
        m_buildings->GetChunkTopology(Varn::UtfString("buildings/sub/nested.building"));
    ASSERT_NE(nullptr, topology);
    EXPECT_EQ(topology, m_buildings->GetChunkTopology(Varn::UtfString("buildings\\sub\\nested.building")));
    ASSERT_EQ(1u, topology->m_chunkSet.size());
    // No physics meshes are loaded here: the chunk's collision mesh is the error hull.
    EXPECT_EQ(Varn::IdString("meshes/error_c1.nxs"), topology->m_chunkSet.begin()->m_physicsMesh);

    LogCapture log;
    EXPECT_EQ(nullptr, m_buildings->GetChunkTopology(Varn::UtfString("buildings/other.building")));
    EXPECT_NE(std::string::npos, log.Take().find("ChunkTopology does not exist : buildings\\other.building"));
}

TEST_F(BuildingFormationDbTest, FilesThatDoNotReadAreLeftOut)
{
    const struct
    {
        const char* why;
        std::string text;
    } cases[] = {
        {"a value that is no number", ReadBuildingFixture("broken.building")},
        {"no topology block", "SomethingElse\n{\n\tchunk_set\n\t{\n\t}\n}\n"},
        {"an unclosed block", "ChunkTopologyDesc\n{\n\tchunk_set\n\t{\n"},
        {"no text at all", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        LogCapture log;
        Load("buildings/bad.building", c.text);
        EXPECT_TRUE(m_buildings->GetTopologies().empty());
        EXPECT_NE(std::string::npos, log.Take().find("does not read as a ChunkTopologyDesc; it is left out"));
    }
}

TEST_F(BuildingFormationDbTest, ALaterFileOfTheSameNameReplacesTheEarlier)
{
    Load("buildings/house.building", ReadBuildingFixture("sub/nested.building"));
    Load("buildings/house.building", ReadBuildingFixture("two_blocks.building"));
    ASSERT_EQ(1u, m_buildings->GetTopologies().size());
    const Tarvik::ChunkTopologyDesc* topology =
        m_buildings->GetChunkTopology(Varn::UtfString("buildings/house.building"));
    ASSERT_NE(nullptr, topology);
    EXPECT_EQ(2u, topology->m_chunkSet.size());
    EXPECT_EQ(2u, topology->m_connectionSet.size());
}

TEST_F(BuildingFormationDbTest, TheFormationLoaderFilesUnderTheFormationsName)
{
    Tarvik::FormationLoader formations(90.0f);
    for (const char* x : {"1", "7"})
    {
        Ogre::DataStreamPtr stream =
            BuildingStream("waves/line.formation",
                           std::string("<formation name=\"line\"><offset x=\"") + x + "\"/></formation>");
        formations.parseScript(stream, "General");
    }
    const Varn::SharedPtr<Tarvik::FormationDef> line =
        m_formations->GetFormationDesc(Varn::UtfString("line"));
    ASSERT_TRUE(line);
    ASSERT_EQ(1u, line->GetOffsetCount());
    EXPECT_FLOAT_EQ(7.0f, line->GetOffsets()[0].x);
    EXPECT_FLOAT_EQ(0.0f, line->GetOffsets()[0].y);
}
} // namespace
