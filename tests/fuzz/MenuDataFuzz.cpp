// Arbitrary text as the menus' data files: the part before a line "%%" as
// the shop's link table ("gui/menu/shop.logic"), the rest as the pause
// menu's entries ("scripts/menu/pause_menu.dat"). The links are looked up,
// and the rewards they name (each requiring the next link's upgrade, the
// last the first's: chains and circles) go through the shop's purchase
// rules; the entries are read under each platform's filter. Both files come
// with the game's data and its mods: nothing of this may crash or hang.
#include "FuzzProgress.h"
#include "FuzzSupport.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/menu/ShopLinks.h"
#include "tarvik/menu/screen/PauseMenuEntries.h"
#include "varn/SharedPtr.h"

namespace
{
void Links(Varn::MemoryStream& stream)
{
    Tarvik::ShopRewardLinks links;
    if (!links.Read(stream, "fuzz.logic"))
    {
        VarnFuzz::Require(links.ShopLinks.empty());
        return;
    }
    Tarvik::CampaignRewards rewards;
    Tarvik::MissionRule rule;
    const size_t count = links.ShopLinks.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Tarvik::ShopLink* link = links.ShopLinks[i];
        if (link == nullptr)
            continue;
        VarnFuzz::Require(links.HasLink(link->button_name));
        links.GetUpgradeName(link->button_name);
        links.GetInfoName(link->button_name);
        links.GetConnectionName(link->button_name);
        links.IsUnsellable(link->button_name);
        Tarvik::BaseReward* reward = (i % 2 == 0)
                                         ? static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::WeaponUnlock>())
                                         : static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::FasterGhost>());
        reward->name = link->upgrade_name;
        reward->bought = i % 3 == 0;
        const Tarvik::ShopLink* next = links.ShopLinks[(i + 1) % count];
        reward->required_upgrade = next != nullptr ? next->upgrade_name : Varn::UtfString();
        (i % 2 == 0 ? rewards.player : rewards.core).Add(reward);
        Varn::SharedPtr<Tarvik::RequirementInfo> required = Varn::MakeShared<Tarvik::RequirementInfo>();
        required->name = link->connection_name;
        rule.RequirementsInfo.push_back(required);
        Varn::SharedPtr<Tarvik::RequirementInfo> upgrade = Varn::MakeShared<Tarvik::RequirementInfo>();
        upgrade->name = link->upgrade_name;
        rule.RequirementsInfo.push_back(upgrade);
    }
    for (const Tarvik::ShopLink* link : links.ShopLinks)
        if (link != nullptr)
            Tarvik::IsPrerequisiteChainBought(rewards, link->upgrade_name);
    for (const Tarvik::BaseReward* reward : Tarvik::MissingShopRequirements(rewards, rule))
        VarnFuzz::Require(reward != nullptr && !reward->bought);
}

void Entries(Varn::MemoryStream& stream)
{
    for (const char* platform : {"win32", "ps4", "xbone"})
    {
        Tarvik::PauseMenuEntryFilter filter;
        filter.platform = platform;
        filter.leaderboards = filter.achievements = platform[0] != 'w';
        filter.china = platform[0] == 'x';
        Varn::Vector<Varn::UtfString> labels;
        Varn::Map<Varn::UtfString, Varn::UtfString> actions;
        stream.Seek(0, 0);
        Tarvik::ReadPauseMenuEntries(stream, filter, labels, actions);
        for (const Varn::UtfString& label : labels)
            VarnFuzz::Require(actions.find(label) != actions.end() && Tarvik::KeepPauseMenuEntry(label, filter));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    VarnFuzz::RegisterProgressTypes();
    Tarvik::RegisterShopLinkTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Varn::MemoryStream links;
    Varn::MemoryStream entries;
    if (!VarnFuzz::SplitInput(data, size, links, entries))
        return 0;
    Links(links);
    Entries(entries);
    return 0;
}
