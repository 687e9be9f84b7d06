#include "tarvik/menu/ShopLinks.h"

#include "tarvik/core/OwnedRecords.h"
#include "varn/UniquePtr.h"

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
