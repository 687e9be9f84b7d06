#pragma once
// Campaign files of tests/data/campaign read into the two databases, and a
// leaderboards service that records the boards registered.
#include <gtest/gtest.h>

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "tarvik/core/CampaignsDb.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/user/Leaderboards.h"

#include <string>
#include <vector>

namespace CampaignTest
{
class RecordingLeaderboards : public Varn::Leaderboards
{
public:
    void RegisterLeaderboard(Varn::UtfString name, int32_t sortFlag, Varn::UtfString displayText) override
    {
        registered.push_back(std::string(name.c_str()) + " " + std::to_string(sortFlag) + " " +
                             displayText.c_str());
        Varn::Leaderboards::RegisterLeaderboard(name, sortFlag, displayText);
    }
    void RequestFriendsScores(Varn::UtfString) override {}
    void CancelRequests() override {}
    void Update() override {}
    void RequestScores(Varn::UtfString, int32_t) override {}
    const Varn::LeaderboardEntry* GetEntries(int32_t) override { return nullptr; }
    void UploadScore(const Varn::User&, Varn::UtfString, int32_t, const Varn::LeaderboardScore*) override {}
    int32_t GetRequestState(int32_t) override { return 0; }
    void SetPlatformText(Varn::UtfString) override {}
    void ResetPlatformState() override {}
    uint32_t GetEntryCount(int32_t) override { return 0; }
    void ShowUserProfile(uint64_t, int32_t, Varn::UtfString) override {}
    uint32_t GetTotalEntryCount(int32_t) override { return 0; }

    std::vector<std::string> registered;
};

inline std::string FixtureText(const char* file)
{
    return VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR "/campaign/") + file);
}

// Reads the text as one campaign file; false when the reader refused it.
inline bool ReadFlow(const std::string& text, Tarvik::CampaignFlow& flow, const char* source = "test")
{
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, text);
    return Tarvik::ReadCampaignFile(stream, source, flow);
}

// Both databases, made and destroyed with the fixture, boards recorded.
class CampaignDbFixture : public testing::Test
{
protected:
    // The vectors of the campaign records, as the game registers them
    // before its resources load.
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
    void SetUp() override
    {
        m_patches = Tarvik::CampaignPatchDb::CreateInstance();
        m_campaigns = Tarvik::CampaignsDb::CreateInstance();
        s_boards = &m_boards;
        m_campaigns->SetLeaderboards([]() -> Varn::Leaderboards* { return s_boards; });
        m_patches->SetLeaderboards([]() -> Varn::Leaderboards* { return s_boards; });
    }
    void TearDown() override
    {
        Tarvik::CampaignsDb::DestroyInstance();
        Tarvik::CampaignPatchDb::DestroyInstance();
        s_boards = nullptr;
    }

    // What the campaign loader does with a file of the fixture folder.
    bool LoadCampaign(const char* file)
    {
        Tarvik::CampaignFlow flow;
        return ReadFlow(FixtureText(file), flow, file) && m_campaigns->AddCampaign(flow);
    }
    bool LoadPatch(const char* file)
    {
        Tarvik::CampaignFlow flow;
        return ReadFlow(FixtureText(file), flow, file) && m_patches->AddPatch(flow);
    }

    static inline RecordingLeaderboards* s_boards = nullptr;
    RecordingLeaderboards m_boards;
    Tarvik::CampaignsDb* m_campaigns = nullptr;
    Tarvik::CampaignPatchDb* m_patches = nullptr;
};
} // namespace CampaignTest
