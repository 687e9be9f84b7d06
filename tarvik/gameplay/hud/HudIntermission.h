#pragma once
// The panel shown between the waves (element 0x40): the wave counter, the
// units the coming waves bring with a count under each, a hint that shows
// up after a while in a campaign's first mission, and in survival missions
// the countdown of the intermission. When an intermission starts the panel
// takes the screen for a moment: the status elements hide while its header
// shows, then come back and the unit row is built.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiDef;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class CurrentIntermissionInfoMsg;
class PathInfoDataMsg;
class World;

class HudIntermission : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudIntermission")
    static constexpr uint32_t ELEMENT_ID = 0x40;
    // The elements the start of an intermission hides for a moment: money
    // bar, core health, minimap, path units and cooldowns.
    static constexpr uint32_t HIDDEN_AT_START = 0x20B1;
    // Real seconds of the header, then of the elements' return.
    static constexpr float HEADER_TIME = 2.0f;
    static constexpr float RESTORE_TIME = 1.0f;
    static constexpr const char* HINT_DELAY_KEY = "intermission_text_timer";

    // The panel "intermission" from "common_bottom.intermission" (one
    // player) or "common_bottom.coop_intermission" in the HUD root.
    HudIntermission(HudManager* manager, Varn::GuiGroup* root, World* world);
    // Without a GUI: the element only keeps what the messages announce.
    HudIntermission() : HudIntermission(nullptr, nullptr, nullptr) {}

    // The start sequence's phases (real time) and the hint's timer (game time).
    void Update(float dt, float realDt) override;

    // ---- The survival countdown ----
    void HideSurvivalTimer();
    // Laid out the first time.
    void ShowSurvivalTimer();
    // "--." and "--".
    void ResetSurvivalTimer();
    // The whole seconds as "%02i." and the hundredths as "%02i"; a time
    // below 0 (or not a number) shows as 0.
    void SetSurvivalTime(float seconds);
    bool IsSurvivalTimerShown() const noexcept { return m_survivalShown; }
    const Varn::UtfString& GetSurvivalTimeText() const noexcept { return m_timeText; }
    const Varn::UtfString& GetSurvivalHundredthsText() const noexcept { return m_hundredthsText; }

    // Between IntermissionStartMsg and IntermissionEndMsg.
    bool IsIntermissionRunning() const noexcept { return m_intermissionRunning; }
    // From CurrentIntermissionInfoMsg; -1 before the first.
    int32_t GetCurrentIntermission() const noexcept { return m_currentIntermission; }
    int32_t GetIntermissionCount() const noexcept { return m_intermissionCount; }
    // The last announcement of the coming waves; an intermission's end clears it.
    const Varn::Vector<WaveInfo>& GetWavesInfo() const noexcept { return m_wavesInfo; }
    // Unit counts by path name, then by blueprint name.
    using UnitCounts = Varn::UnorderedMap<Varn::UtfString, int32_t>;
    const Varn::Map<Varn::UtfString, UnitCounts>& GetUnitsByPath() const noexcept { return m_unitsByPath; }
    const Varn::Vector<Varn::UtfString>& GetShownPaths() const noexcept { return m_shownPaths; }
    const Varn::Vector<Varn::GuiItem*>& GetUnitItems() const noexcept { return m_unitItems; }
    bool IsHeaderPhase() const noexcept { return m_headerPhase; }
    bool IsRestorePhase() const noexcept { return m_restorePhase; }
    uint32_t GetHiddenMask() const noexcept { return m_hiddenMask; }
    bool IsHintUsed() const noexcept { return m_hintText != nullptr; }
    bool IsHintShown() const noexcept { return m_hintShown; }
    Varn::GuiItem* GetPanel() const noexcept { return m_panel; }
    Varn::GuiItem* GetUnitGroup() const noexcept { return m_unitGroup; }
    Varn::GuiItem* GetHintText() const noexcept { return m_hintText; }
    Varn::GuiItem* GetMenuHeader() const noexcept { return m_menuHeader; }

protected:
    void Show() override;
    void Hide() override;

private:
    struct FramePiece
    {
        Varn::GuiItem* item = nullptr;
        Varn::Math::Vector2<float> size{0.0f, 0.0f};
    };

    void OnStart();
    void OnEnd();
    void OnPathInfo(const PathInfoDataMsg& message);
    void OnWavesInfo(const WavesInfoMsg& message);
    void DestroyUnitItems();
    void RebuildRow();
    // The hint (survival false) or the survival countdown laid out in
    // its frame.
    void FrameTextPanel(Varn::GuiItem* panel, bool survival);
    void LayOutSurvivalHeader();
    void PostClearSpot(const Varn::Math::Vector2<float>& position, const Varn::Math::Vector2<float>& size);
    bool IsHintWanted() const;
    void SetTexts(const char* time, const char* hundredths);

    World* m_world;
    Varn::GuiItem* m_panel = nullptr;
    Varn::GuiItem* m_unitGroup = nullptr;
    Varn::SharedPtr<Varn::GuiDef> m_unitDef;
    Varn::Map<Varn::UtfString, UnitCounts> m_unitsByPath;
    Varn::Vector<Varn::UtfString> m_shownPaths;
    Varn::Vector<Varn::GuiItem*> m_unitItems;
    bool m_dirty = false;
    FramePiece m_frameLeft;
    FramePiece m_frameCenter;
    FramePiece m_frameRight;
    Varn::GuiItem* m_hintText = nullptr;
    bool m_hintShown = false;
    float m_time = 0.0f;
    bool m_headerPhase = false;
    bool m_restorePhase = false;
    float m_headerTime = 0.0f;
    float m_restoreTime = 0.0f;
    float m_hintDelay = 30.0f;
    uint32_t m_hiddenMask = 0;
    bool m_inStartShow = false;
    bool m_survivalLaidOut = false;
    bool m_survivalShown = false;
    Varn::GuiItem* m_menuHeader = nullptr;
    Varn::GuiItem* m_border = nullptr;
    Varn::GuiItem* m_survival = nullptr;

    bool m_intermissionRunning = false;
    int32_t m_currentIntermission = -1;
    int32_t m_intermissionCount = -1;
    Varn::Vector<WaveInfo> m_wavesInfo;
    Varn::UtfString m_timeText{"--."};
    Varn::UtfString m_hundredthsText{"--"};
};
} // namespace Tarvik
