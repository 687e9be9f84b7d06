#pragma once
// The base of the mission HUD's elements. Each element is a routed node of
// the server's router; the HUD manager keeps them and finds them by element
// id. The elements themselves have headers of their own under hud/.
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class GuiGroup;
}

namespace Tarvik
{
class HudManager;

// The base of every mission HUD element: its manager, its bit of the HUD
// element mask, the GUI group it draws into and whether it is shown. Show
// and hide requests go through ShowIfHidden and HideIfShown, so that repeated
// requests reach the element's own Show and Hide at most once.
class Hud : public Varn::Cms::Node
{
public:
    Hud(HudManager* manager, uint32_t mask, Varn::GuiGroup* group) : m_group(group), m_manager(manager), m_mask(mask)
    {
    }
    explicit Hud(uint32_t mask) : Hud(nullptr, mask, nullptr) {}

    uint32_t GetItemBit() const noexcept { return m_mask; }
    HudManager* GetOwner() const noexcept { return m_manager; }
    Varn::GuiGroup* GetGuiGroup() const noexcept { return m_group; }
    bool IsShown() const noexcept { return m_shown != 0; }
    bool IsUpdatedWhileHidden() const noexcept { return m_updateHidden != 0; }
    // Show when hidden, then the flag.
    void ShowIfHidden()
    {
        if (m_shown != 0)
            return;
        Show();
        m_shown = 1;
    }
    // Hide when shown, then the flag.
    void HideIfShown()
    {
        if (m_shown == 0)
            return;
        Hide();
        m_shown = 0;
    }
    // Each tick while shown (or updated while hidden), with the tick's
    // simulated and real seconds.
    virtual void Update(float /*dt*/, float /*realDt*/) {}

protected:
    // The element's own showing and hiding of its GUI; the elements without
    // a GUI of their own only keep the flag.
    virtual void Show() {}
    virtual void Hide() {}
    void SetUpdatedWhileHidden(bool updated) noexcept { m_updateHidden = updated ? 1 : 0; }
    // The element's own group shown or hidden; nothing without one.
    void SetGroupVisible(bool visible) const;

private:
    Varn::GuiGroup* m_group;
    uint8_t m_updateHidden = 0;
    HudManager* m_manager;
    uint8_t m_shown = 0;
    uint32_t m_mask;
};

// An on/off setting of the HUD bound to its configuration key. Every switch
// reads its text by one rule: "0" and "false" are off, any other text ("1",
// "true", or the bare console command's empty argument) is on; a key without
// a value keeps the default. Changes of the key arrive through its callback,
// on the thread that set it, and last until the switch goes.
class HudSwitch
{
public:
    HudSwitch(const char* key, bool def);
    ~HudSwitch();
    HudSwitch(const HudSwitch&) = delete;
    HudSwitch& operator=(const HudSwitch&) = delete;

    static bool IsOnText(const Varn::UtfString& text);
    bool IsOn() const noexcept { return m_on.load(std::memory_order_relaxed); }
    void Set(bool on) noexcept { m_on.store(on, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_on;
    uint64_t m_callback = 0;
};
} // namespace Tarvik
