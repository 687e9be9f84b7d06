#pragma once
// The link table of the ship customisation screen: one record per button,
// naming the upgrade it buys, the info panel it shows and the connection
// line drawn to it. Read as text from "gui/menu/shop.logic".
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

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

    Varn::Vector<ShopLink*> ShopLinks;
};

// Enters both records; repeated calls find them and change nothing.
void RegisterShopLinkTypes();
} // namespace Tarvik
