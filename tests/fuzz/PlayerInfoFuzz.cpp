// Arbitrary bytes as a loaded "playerinfo" save package, read the way the
// sign-in reads it and brought up to date with a small campaign database (a
// story campaign with a patch, a survival campaign). The input is a list of
// streams split at lines "%%"; each stream's first line is its name, the
// rest its text. A package the reader accepts must either be refused by the
// writer (texts the format cannot keep) or write back, read again and write
// the same streams.
#include "FuzzProgress.h"
#include "FuzzSupport.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
void Register()
{
    Tarvik::RegisterPlayerInfoType();
    VarnFuzz::RegisterProgressTypes();
}

Tarvik::MissionRule* AddMission(Tarvik::CampaignFlow& flow, const char* name, const char* unlocks)
{
    Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
    rule->name = name;
    rule->reward_points = 2;
    rule->skill_reward_points = 3;
    Varn::SharedPtr<Tarvik::RewardInfo> reward = Varn::MakeShared<Tarvik::RewardInfo>();
    reward->name = unlocks;
    rule->RewardsInfo.push_back(reward);
    flow.MissionInfos.push_back(rule);
    return rule;
}

template <class T>
void AddReward(Tarvik::Rewards& list, const char* name, bool bought)
{
    T* reward = Tarvik::NewReward<T>();
    reward->name = name;
    reward->price = 2;
    reward->bought = bought;
    list.Add(reward);
}

// The campaigns a read progress is brought up to date with.
void MakeCampaigns()
{
    Tarvik::CampaignPatchDb::CreateInstance();
    Tarvik::CampaignsDb* campaigns = Tarvik::CampaignsDb::CreateInstance();
    Tarvik::CampaignFlow story;
    story.campaign_name = "main_story";
    AddMission(story, "intro", "tower_laser");
    AddReward<Tarvik::TowerUnlock>(story.rewards.tower, "tower_laser", false);
    campaigns->AddCampaign(story);
    Tarvik::CampaignFlow patch;
    patch.campaign_name = "main_story";
    AddMission(patch, "intro", "tower_laser");
    AddMission(patch, "second", "ghost");
    AddReward<Tarvik::TowerUnlock>(patch.rewards.tower, "tower_laser", false);
    AddReward<Tarvik::FasterGhost>(patch.rewards.player, "ghost", true);
    Tarvik::CampaignsDb::PatchInstance()->AddPatch(patch);
    Tarvik::CampaignFlow survival;
    survival.campaign_name = "main_survival";
    AddMission(survival, "waves", "ghost");
    campaigns->AddCampaign(survival);
}

// Splits the input at lines "%%" into named streams.
Varn::SavePackage MakePackage(const uint8_t* data, size_t size)
{
    Varn::SavePackage package;
    size_t start = 0;
    while (start <= size)
    {
        size_t end = start;
        while (end < size && !(end + 3 <= size && (end == 0 || data[end - 1] == '\n') &&
                               std::memcmp(data + end, "%%\n", 3) == 0))
            ++end;
        const uint8_t* piece = data + start;
        const size_t length = end - start;
        const void* newline = length > 0 ? std::memchr(piece, '\n', length) : nullptr;
        const size_t nameLength = newline != nullptr ? static_cast<const uint8_t*>(newline) - piece : length;
        const Varn::UtfString name(std::string(reinterpret_cast<const char*>(piece), nameLength).c_str());
        Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
        const size_t textStart = newline != nullptr ? nameLength + 1 : length;
        if (stream != nullptr && length > textStart)
            stream->Write(piece + textStart, static_cast<int32_t>(length - textStart));
        if (stream != nullptr)
            stream->Seek(0, 0);
        if (end >= size)
            break;
        start = end + 3;
    }
    return package;
}

std::string Text(const Varn::SavePackage& package)
{
    std::string text;
    for (const Varn::IntrusivePtr<Varn::NamedMemoryStream>& stream : package)
    {
        text += stream->GetName().c_str();
        text += '\n';
        if (stream->GetSize() > 0)
            text.append(reinterpret_cast<const char*>(stream->GetData()),
                        static_cast<size_t>(stream->GetSize()));
        text += "%%\n";
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Register();
    MakeCampaigns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const Varn::SavePackage package = MakePackage(data, size);
    Tarvik::PlayerInfo player;
    if (!Tarvik::SaveUtils::ReadPlayerInfoStreams(package, player))
        return 0;
    // As the sign-in does; a second update changes nothing.
    player.PatchCampaignsProgress();
    Varn::SavePackage updated;
    const bool writable = Tarvik::SaveUtils::WritePlayerInfoStreams(player, updated);
    player.PatchCampaignsProgress();
    Varn::SavePackage twice;
    if (writable)
    {
        VarnFuzz::Require(Tarvik::SaveUtils::WritePlayerInfoStreams(player, twice));
        VarnFuzz::Require(Text(updated) == Text(twice));
    }

    // A record whose texts the save format cannot keep is refused.
    Varn::SavePackage written;
    if (!Tarvik::SaveUtils::WritePlayerInfoStreams(player, written))
        return 0;
    Tarvik::PlayerInfo again;
    const bool readBack = Tarvik::SaveUtils::ReadPlayerInfoStreams(written, again);
    if (!readBack)
        std::fprintf(stderr, "The package written cannot be read:\n%s\n", Text(written).c_str());
    VarnFuzz::Require(readBack);
    Varn::SavePackage rewritten;
    VarnFuzz::Require(Tarvik::SaveUtils::WritePlayerInfoStreams(again, rewritten));
    const std::string first = Text(written);
    const std::string second = Text(rewritten);
    if (first != second)
        std::fprintf(stderr, "The package read back wrote differently:\n%s\n----\n%s\n", first.c_str(),
                     second.c_str());
    VarnFuzz::Require(first == second);
    return 0;
}
