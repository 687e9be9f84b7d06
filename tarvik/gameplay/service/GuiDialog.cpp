// The GUI service's dialogs and the money bar's highlight: both are asked of
// the HUD by routed message, delivered at the router's next update.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/math/MathUtils.h"

#include <cstdio>

namespace Tarvik
{
namespace
{
// The queue's priority: the script's priority in thousandths, cut toward
// zero. A script's number beyond the 32-bit range (or not a number) would
// make the conversion undefined: it is held at the range's ends (0).
int32_t DialogPriority(float priority)
{
    return Varn::Math::TruncateToInt32(priority * 1000.0f);
}
} // namespace

void GuiService::ShowDialog(const Varn::UtfString& guiId, const Varn::UtfString& localizationId,
                            const Varn::UtfString& soundName, float priority, float duration, bool infinite,
                            bool slowdown, bool interrupt, float timeout)
{
    ServiceCallText::Record("GuiService",
                            "ShowDialog(const UtfString&, const UtfString&, const UtfString&, float, float, bool, "
                            "bool, bool, float)",
                            guiId, localizationId, soundName, priority, duration, infinite, slowdown, interrupt,
                            timeout);
    if (m_trace && Varn::enable_logs)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%g", static_cast<double>(duration));
        Varn::Log(("LuaGuiHud: Show Dialog " + guiId + " with localization: " + localizationId + " for " + seconds)
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    }
    Varn::IntrusivePtr<ShowDialogCommandMsg> message(new ShowDialogCommandMsg());
    message->m_guiId = guiId;
    message->m_localizationId = localizationId;
    message->m_soundName = soundName;
    message->m_priority = DialogPriority(priority);
    message->m_duration = duration;
    message->m_infinite = infinite;
    message->m_slowdown = slowdown;
    message->m_interrupt = interrupt;
    message->m_timeout = timeout;
    Post(Varn::HashString("HudDialog"), message);
}

void GuiService::HighlightMoneyBar(bool on)
{
    ServiceCallText::Record("GuiService", "HighlightMoneyBar(bool)", on);
    if (m_trace && Varn::enable_logs)
        Varn::Log(on ? "LuaGuiHud: Highlight moneybar: 1" : "LuaGuiHud: Highlight moneybar: 0", VARN_SOURCE,
                  __LINE__);
    Post(Varn::HashString("HudMoneyBar"), Varn::IntrusivePtr<Varn::Cms::Message>(new HighlightMoneyBarMsg(on)));
}
} // namespace Tarvik
