#pragma once
// A player's health bars over things in the world (element 0x100): bars
// over damaged units and bosses that fade three seconds after the last hit,
// bars over damaged towers while they are damaged, and the bar over the
// player's own ship with its hit flash. Which kinds show is the player's
// "health_bars" setting; "show_health_bars" forces the unit bars on.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Bone;
class CameraProxy;
class GuiBar;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class PlayerControllerCompound;
class World;

class HudUnitHealthBar : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudUnitHealthBar")
    static constexpr uint32_t ELEMENT_ID = 0x100;
    // Bits of the "health_bars" setting.
    static constexpr int32_t BAR_OWN = 1;
    static constexpr int32_t BAR_UNITS = 2;
    static constexpr int32_t BAR_TOWERS = 4;
    static constexpr int32_t BAR_BOSSES = 8;
    // Seconds a unit's bar stays after its last hit.
    static constexpr float BAR_TIME = 3.0f;
    static constexpr const char* SHOW_KEY = "show_health_bars";

    struct BarRecord
    {
        uint32_t entity;
        Varn::GuiItem* item;
        Varn::GuiBar* bar;
        float timer;
        float trail;
        // The entity's "att_health" bone, when its skeleton has one.
        const Varn::Bone* node;
    };

    // The own bar is made at once, hidden; the element shows itself.
    HudUnitHealthBar(HudManager* manager, Varn::GuiGroup* group, World* world,
                     PlayerControllerCompound* controller);
    ~HudUnitHealthBar() override;

    // Damage events of the tick, then the bars by the player's setting.
    void Update(float dt, float realDt) override;
    // One damage report (the entity hit and the damage dealt).
    void OnDamage(uint32_t entity, float amount);

    int32_t GetMask() const noexcept { return m_mask; }
    bool IsShowingUnits() const noexcept { return m_showUnits.IsOn(); }
    void SetShowingUnits(bool on) noexcept { m_showUnits.Set(on); }
    const Varn::Vector<BarRecord>& GetUnitBars() const noexcept { return m_units; }
    const Varn::Vector<BarRecord>& GetBossBars() const noexcept { return m_bosses; }
    const Varn::Vector<BarRecord>& GetTowerBars() const noexcept { return m_towers; }
    Varn::GuiItem* GetOwnItem() const noexcept { return m_ownItem; }
    Varn::GuiBar* GetOwnBar() const noexcept { return m_ownBar; }
    Varn::GuiItem* GetOwnHighlight() const noexcept { return m_ownHighlight; }
    float GetOwnTrail() const noexcept { return m_ownTrail; }

    // The trail's step: it sinks towards the health fraction by dt of the
    // way each update and jumps up to it at once.
    static float AdvanceTrail(float trail, float fraction, float dt);

protected:
    void Show() override;
    void Hide() override;

private:
    enum class Kind
    {
        UNIT,
        BOSS,
        TOWER,
    };
    Varn::Vector<BarRecord>& ListOf(Kind kind);
    void ReadDamageEvents();
    void ResolvePlayerEntity();
    // The bar's point on the group: the bone when there is one, else the
    // box's centre moved down by the box's size times scale. False when the
    // entity has neither or the camera cannot see the point.
    bool PlaceEntity(uint32_t entity, const Varn::Bone* node, float scale,
                     Varn::Math::Vector2<float>& pixel) const;
    void UpdateList(Varn::Vector<BarRecord>& list, float dt);
    void UpdateTowers(float dt);
    void UpdateOwnBar(float dt);
    void ClearList(Varn::Vector<BarRecord>& list);
    static void SetBarValues(Varn::GuiBar* bar, float fraction, float trail);

    World* m_world;
    PlayerControllerCompound* m_controller;
    uint32_t m_playerEntity = 0xFFFFFFFFu;
    int32_t m_mask = 0;
    // Off by default; the console's bare "show_health_bars" sets it.
    HudSwitch m_showUnits{SHOW_KEY, false};
    Varn::Math::Vector2<float> m_aspect{1.0f, 1.0f};
    Varn::CameraProxy* m_camera = nullptr;
    Varn::GuiItem* m_ownItem = nullptr;
    Varn::GuiBar* m_ownBar = nullptr;
    Varn::GuiItem* m_ownHighlight = nullptr;
    float m_highlightLeft = 0.0f;
    float m_ownTrail = 1.0f;
    // Sorted by entity id.
    Varn::Vector<BarRecord> m_units;
    Varn::Vector<BarRecord> m_bosses;
    Varn::Vector<BarRecord> m_towers;
};
} // namespace Tarvik
