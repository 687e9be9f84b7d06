// The GUI service's HUD items: scripts name them, joined by "|", to show or
// hide them as a group.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/base/Tokenize.h"

#include <cstring>

namespace Tarvik
{
namespace
{
struct HudItemName
{
    const char* name;
    uint32_t bit;
};

const HudItemName HUD_ITEM_NAMES[] = {
    {"MONEY_BAR", GuiService::HUD_MONEY_BAR},       {"MARKERS", GuiService::HUD_MARKERS},
    {"HEALTH_CORE", GuiService::HUD_HEALTH_CORE},   {"MINIMAP", GuiService::HUD_MINIMAP},
    {"INTERMISSION", GuiService::HUD_INTERMISSION}, {"HOLOTAGS", GuiService::HUD_HOLOTAGS},
    {"COOLDOWNS", GuiService::HUD_COOLDOWNS},
};
} // namespace

uint32_t GuiService::ParseHudItems(const Varn::UtfString& names)
{
    uint32_t mask = 0;
    for (const Varn::UtfString& piece : Varn::Tokenize(names, Varn::UtfString("|"), true))
    {
        for (const HudItemName& item : HUD_ITEM_NAMES)
        {
            if (piece.size() == std::strlen(item.name) && std::memcmp(piece.c_str(), item.name, piece.size()) == 0)
                mask |= item.bit;
        }
    }
    return mask;
}

void GuiService::ShowHud(const Varn::UtfString& name)
{
    ServiceCallText::Record("GuiService", "ShowHud(const UtfString&)", name);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new ShowHudMsg(ParseHudItems(name))));
}

void GuiService::HideHud(const Varn::UtfString& name)
{
    ServiceCallText::Record("GuiService", "HideHud(const UtfString&)", name);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new HideHudMsg(ParseHudItems(name))));
}
} // namespace Tarvik
