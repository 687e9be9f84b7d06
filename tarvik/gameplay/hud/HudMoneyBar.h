#pragma once
// A player's money bar (element 1): the money as a bar of 300-money units
// with the last gain or spending in a segment of its own, a marker where
// collected money arrives, a flash when a tower cannot be paid and a
// highlight scripts switch on.
#include "tarvik/gameplay/hud/HudElements.h"

#include <cstdint>

namespace Varn
{
class GuiBar;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class PlayerControllerCompound;

class HudMoneyBar : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudMoneyBar")
    static constexpr uint32_t ELEMENT_ID = 0x1;
    // Money per bar unit.
    static constexpr float UNIT = 300.0f;
    // Updates the "not enough money" flash lasts.
    static constexpr int32_t NO_MONEY_FLASH_UPDATES = 30;
    enum Segment : uint32_t
    {
        SEGMENT_FULL = 0,
        SEGMENT_DECREMENT = 1,
        SEGMENT_INCREMENT = 2,
        SEGMENT_PARTIAL = 3,
        SEGMENT_EMPTY = 4,
        SEGMENT_COUNT = 5,
    };

    // Creates the bar item "money_bar" + the HUD index in the group, from
    // "singleplayer.money_bar" with one player and from the "money_bar" of
    // "coop.player<index + 1>" with two, hidden. Missing items are logged
    // and left out.
    HudMoneyBar(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                int32_t hudIndex);
    // The bar item leaves its group with the element.
    ~HudMoneyBar() override;

    // The bar for the player's money (dt is not used); in build mode the
    // collector marker follows collected money.
    void Update(float dt, float realDt) override;
    // Draws the money with the gain or spending kept.
    void Display(float money);

    const float* GetBarValues() const noexcept { return m_values; }
    // 4, 8 or 16 units once drawn; -1 before.
    int32_t GetShownBars() const noexcept { return m_shownBars; }
    Varn::GuiItem* GetItem() const noexcept { return m_item; }
    Varn::GuiItem* GetCollectorMarker() const noexcept { return m_collectorMarker; }
    Varn::GuiItem* GetHighlight() const noexcept { return m_highlight; }
    Varn::GuiItem* GetEmptyHighlight() const noexcept { return m_emptyHighlight; }
    Varn::GuiItem* GetResource() const noexcept { return m_resource; }
    int32_t GetHudIndex() const noexcept { return m_hudIndex; }

protected:
    void Show() override;
    void Hide() override;

private:
    // Whether the message's player key is this bar's player.
    bool IsOwnPlayer(uint64_t playerKey) const;
    void PlaceCollectorMarker();

    PlayerControllerCompound* m_controller;
    int32_t m_hudIndex;
    Varn::GuiItem* m_item = nullptr;
    Varn::GuiBar* m_bar = nullptr;
    Varn::GuiItem* m_collectorMarker = nullptr;
    Varn::GuiItem* m_highlight = nullptr;
    Varn::GuiItem* m_emptyHighlight = nullptr;
    Varn::GuiItem* m_resource = nullptr;
    Varn::GuiItem* m_resourceHighlight = nullptr;
    float m_values[SEGMENT_COUNT] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float m_increment = 0.0f;
    float m_decrement = 0.0f;
    int32_t m_shownBars = -1;
    float m_collectorWidth = 0.0f;
    int32_t m_emptyCountdown = 0;
    float m_lastMoney = 0.0f;
};
} // namespace Tarvik
