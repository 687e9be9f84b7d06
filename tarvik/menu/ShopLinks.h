#pragma once
// The link table of the ship customisation screen: one record per button,
// naming the upgrade it buys, the info panel it shows and the connection
// line drawn to it. Read as text from "gui/menu/shop.logic".
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class ShopLink
{
public:
    VARN_TYPE_NAME("ShopLink")

    Varn::UtfString button_name;
    Varn::UtfString upgrade_name;
    Varn::UtfString info_name;
    Varn::UtfString connection_name;
    bool unsellable = false;
};

// Owns its links.
class ShopRewardLinks
{
public:
    VARN_TYPE_NAME("ShopRewardLinks")

    ShopRewardLinks() = default;
    // Copies every link.
    ShopRewardLinks(const ShopRewardLinks& other);
    ShopRewardLinks& operator=(const ShopRewardLinks&) = delete;
    ~ShopRewardLinks();

    // The first link of the button path (compared byte for byte).
    const ShopLink* FindLink(const Varn::UtfString& buttonPath) const;
    bool HasLink(const Varn::UtfString& buttonPath) const { return FindLink(buttonPath) != nullptr; }
    // "error" without a link.
    Varn::UtfString GetUpgradeName(const Varn::UtfString& buttonPath) const;
    // Empty without a link.
    Varn::UtfString GetInfoName(const Varn::UtfString& buttonPath) const;
    // "error" without a link.
    Varn::UtfString GetConnectionName(const Varn::UtfString& buttonPath) const;
    bool IsUnsellable(const Varn::UtfString& buttonPath) const;

    // Replaces the links by those of the text; false (logged) for a text
    // that does not read, and the table is then left empty.
    bool Read(Varn::SeekableStream& stream, const char* source);

    Varn::Vector<ShopLink*> ShopLinks;
};

class BaseReward;
class CampaignRewards;
class MissionRule;

// Weapons and towers are paid in technology points, everything else in
// skill points.
bool IsTechnologyReward(const BaseReward& reward);
// Whether the chain of prerequisites from the named reward on is bought: a
// name without reward, or one met a second time, ends the chain as bought;
// the first reward that is not bought makes it not bought.
bool IsPrerequisiteChainBought(const CampaignRewards& rewards, const Varn::UtfString& name);
// What the shop buys for the mission on entry: its required rewards with
// their prerequisites, each once, those already bought left out.
Varn::Vector<BaseReward*> MissingShopRequirements(const CampaignRewards& rewards, const MissionRule& rule);

// Enters both records; repeated calls find them and change nothing.
void RegisterShopLinkTypes();
} // namespace Tarvik
