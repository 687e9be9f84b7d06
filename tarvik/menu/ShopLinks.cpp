#include "tarvik/menu/ShopLinks.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/core/rewards/Rewards.h"
#include "varn/UniquePtr.h"
#include "varn/base/Errors.h"
#include "varn/base/Streams.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/serialization/TextSerializer.h"

#include <algorithm>
#include <set>

namespace Tarvik
{
ShopRewardLinks::ShopRewardLinks(const ShopRewardLinks& other)
{
    ShopLinks.reserve(other.ShopLinks.size());
    for (const ShopLink* link : other.ShopLinks)
    {
        if (link == nullptr)
            continue;
        // From the core the owned list gives its records back to.
        if (Varn::UniquePtr<ShopLink> copy = Varn::MakeUnique<ShopLink>(*link))
            ShopLinks.push_back(copy.release());
    }
}

ShopRewardLinks::~ShopRewardLinks()
{
    DestroyOwned(ShopLinks);
}

const ShopLink* ShopRewardLinks::FindLink(const Varn::UtfString& buttonPath) const
{
    for (const ShopLink* link : ShopLinks)
        if (link != nullptr && link->button_name == buttonPath)
            return link;
    return nullptr;
}

Varn::UtfString ShopRewardLinks::GetUpgradeName(const Varn::UtfString& buttonPath) const
{
    const ShopLink* link = FindLink(buttonPath);
    return link != nullptr ? link->upgrade_name : Varn::UtfString("error");
}

Varn::UtfString ShopRewardLinks::GetInfoName(const Varn::UtfString& buttonPath) const
{
    const ShopLink* link = FindLink(buttonPath);
    return link != nullptr ? link->info_name : Varn::UtfString();
}

Varn::UtfString ShopRewardLinks::GetConnectionName(const Varn::UtfString& buttonPath) const
{
    const ShopLink* link = FindLink(buttonPath);
    return link != nullptr ? link->connection_name : Varn::UtfString("error");
}

bool ShopRewardLinks::IsUnsellable(const Varn::UtfString& buttonPath) const
{
    const ShopLink* link = FindLink(buttonPath);
    return link != nullptr && link->unsellable;
}

bool ShopRewardLinks::Read(Varn::SeekableStream& stream, const char* source)
{
    DestroyOwned(ShopLinks);
    // The serializer reads what it can of a damaged text; a table cut short
    // would sell the wrong things, so the text must parse whole first.
    bool read = false;
    {
        Varn::PTree tree;
        Varn::PTreeReaderKvp parser(tree);
        read = parser.Read(stream);
    }
    if (read)
    {
        stream.Seek(0, 0);
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        read = serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<ShopRewardLinks>(), this);
    }
    if (!read)
    {
        // A half-read table would link buttons to the wrong upgrades.
        DestroyOwned(ShopLinks);
        Varn::Log((std::string("Error: the shop links ") + source + " do not read; the shop sells nothing").c_str(),
                  VARN_SOURCE, __LINE__);
    }
    return read;
}

bool IsTechnologyReward(const BaseReward& reward)
{
    return reward.GetKind() == WeaponUnlock::KIND || reward.GetKind() == TowerUnlock::KIND;
}

bool IsPrerequisiteChainBought(const CampaignRewards& rewards, const Varn::UtfString& name)
{
    std::set<Varn::UtfString> met;
    Varn::UtfString next = name;
    while (!next.empty() && met.insert(next).second)
    {
        const BaseReward* reward = rewards.FindReward(next);
        if (reward == nullptr)
            return true;
        if (!reward->bought)
            return false;
        next = reward->required_upgrade;
    }
    return true;
}

Varn::Vector<BaseReward*> MissingShopRequirements(const CampaignRewards& rewards, const MissionRule& rule)
{
    Varn::Vector<Varn::UtfString> names;
    for (const auto& required : rule.RequirementsInfo)
        if (required)
            names.push_back(required->name);
    Varn::Vector<BaseReward*> missing;
    for (size_t i = 0; i < names.size(); ++i)
    {
        BaseReward* reward = rewards.FindReward(names[i]);
        if (reward == nullptr)
            continue;
        if (!reward->required_upgrade.empty() &&
            std::find(names.begin(), names.end(), reward->required_upgrade) == names.end())
            names.push_back(reward->required_upgrade);
        if (!reward->bought && std::find(missing.begin(), missing.end(), reward) == missing.end())
            missing.push_back(reward);
    }
    return missing;
}

void RegisterShopLinkTypes()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* link = registry.GetOrRegister<ShopLink>();
    if (link->m_fields.empty())
    {
        link->AddField("button_name", &ShopLink::button_name);
        link->AddField("upgrade_name", &ShopLink::upgrade_name);
        link->AddField("info_name", &ShopLink::info_name);
        link->AddField("connection_name", &ShopLink::connection_name);
        link->AddField("unsellable", &ShopLink::unsellable);
        link->UpdateCompoundFlag();
    }
    Varn::TypeDesc* links = registry.GetOrRegister<ShopRewardLinks>();
    if (links->m_fields.empty())
    {
        links->AddField("ShopLinks", &ShopRewardLinks::ShopLinks).m_function = &SerializeOwnedList<ShopLink>;
        links->UpdateCompoundFlag();
    }
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterShopLinkTypes)
