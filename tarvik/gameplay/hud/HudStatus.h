#pragma once
// The small HUD elements that show the state of the ship and the mission:
// the special weapons' and the scripts' cooldowns (element 0x2000, one per
// player), the core's health bar (0x10), the red edge of a hit ship (0x200,
// one per player) and the cut-scene layer with its fast-forward prompt
// (0x800). Each takes its items from the HUD design "gui/hud/hud"; a
// missing item is logged and the element goes on without it.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiBar;
class GuiDef;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
class PlayerControllerCompound;
class World;

class HudCooldowns : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCooldowns")
    static constexpr uint32_t ELEMENT_ID = 0x2000;
    // Kinds 0 to 2 are the special weapons, named as their items are.
    static constexpr int32_t SPECIAL_KIND_COUNT = 3;
    // A script's cooldown, made when it starts and destroyed when it ends.
    static constexpr int32_t COMMON_KIND = 3;
    // How long a refused weapon's highlight stays.
    static constexpr float HIGHLIGHT_SECONDS = 1.0f;
    // Between two script cooldowns side by side (or stacked).
    static constexpr float COMMON_SPACING = 10.0f;

    struct Cooldown
    {
        // Its fill goes 0 -> 1 while it runs.
        Varn::GuiItem* item = nullptr;
        float elapsed = 0.0f;
        float duration = 0.0f;
        // Null for an item without one.
        Varn::GuiItem* highlight = nullptr;
        float highlightLeft = 0.0f;
        int32_t kind = 0;
        // The special weapon's item name or the script cooldown's icon.
        Varn::UtfString name;
    };

    // Creates "cooldowns" + the HUD index in the group from
    // "singleplayer.cooldowns" (one player) or from the "cooldowns" of
    // "coop.player<index + 1>" (two players, script cooldowns stacked).
    HudCooldowns(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                 int32_t hudIndex);

    // Runs every cooldown on by dt; one that has run out goes, the last
    // one taking its place (and its turn in the same pass).
    void Update(float dt, float realDt) override;

    // "blackhole", "charge_bomb", "emp"; null for other kinds.
    static const char* GetSpecialName(int32_t kind);
    const Varn::Vector<Cooldown>& GetCooldowns() const noexcept { return m_cooldowns; }
    // The running cooldown of the kind (the first script cooldown for
    // COMMON_KIND); null when none runs.
    const Cooldown* FindCooldown(int32_t kind) const;
    int32_t GetCommonCount() const noexcept { return m_commonCount; }
    Varn::GuiItem* GetItem() const noexcept { return m_item; }

protected:
    void Show() override;
    void Hide() override;

private:
    Cooldown* FindKind(int32_t kind);
    void StartSpecial(int32_t kind, float duration);
    void FailSpecial(int32_t kind);
    void StartCommon(float duration, Varn::IdString material);

    PlayerControllerCompound* m_controller;
    [[maybe_unused]] int32_t m_hudIndex;
    Varn::GuiItem* m_item = nullptr;
    const Varn::GuiDef* m_common = nullptr;
    const Varn::GuiDef* m_commonHighlight = nullptr;
    bool m_stackVertically = false;
    int32_t m_commonCount = 0;
    Varn::Vector<Cooldown> m_cooldowns;
};

class HudCoreHealth : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCoreHealth")
    static constexpr uint32_t ELEMENT_ID = 0x10;
    // How fast the health just lost drains from the bar, per update.
    static constexpr float TRAIL_STEP = 0.002f;
    // Each hit holds the drain 2 s longer, up to 6 s.
    static constexpr float HOLD_STEP = 2.0f;
    static constexpr float HOLD_LIMIT = 5.0f;

    // Creates "core_health" in the group from "singleplayer.core_energy_bar"
    // (one player) or "coop.core_energy_bar" (two), hidden; the core is the
    // first player's.
    HudCoreHealth(HudManager* manager, Varn::GuiGroup* group, World* world);

    void Update(float dt, float realDt) override;

    // Current health, health just lost, missing health.
    const float* GetBarValues() const noexcept { return m_values; }
    float GetTrail() const noexcept { return m_trail; }
    float GetHold() const noexcept { return m_hold; }
    float GetLast() const noexcept { return m_last; }
    uint32_t GetCoreEntity() const noexcept { return m_core; }
    Varn::GuiItem* GetItem() const noexcept { return m_item; }
    Varn::GuiItem* GetHighlight() const noexcept { return m_highlight; }

protected:
    void Show() override;
    void Hide() override;

private:
    // The first player's core, when known.
    void FindCore();
    // The trail one step nearer 0; true when it got there.
    bool DrainTrail();
    void Display(float fraction);

    World* m_world;
    uint32_t m_core = Varn::Entity::INVALID_ID;
    Varn::GuiItem* m_item = nullptr;
    Varn::GuiBar* m_bar = nullptr;
    Varn::GuiItem* m_highlight = nullptr;
    float m_last = 0.0f;
    // Whether the core's health has been read once.
    bool m_baseline = false;
    float m_trail = 0.0f;
    float m_timer = 0.0f;
    float m_hold = 0.0f;
    float m_values[3] = {1.0f, 0.0f, 0.0f};
};

// The red edge a player sees while the ship is hit: how strongly the ship
// flashes, 0 to 1, as the damage flash system sets it every tick.
class HudDamage : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudDamage")
    static constexpr uint32_t ELEMENT_ID = 0x200;

    // Creates its item from "singleplayer.damage" in the group, hidden.
    HudDamage(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller);
    // The item's alpha becomes the damage value clamped to 0 ... 1.
    void Update(float dt, float realDt) override;

    void SetIntensity(float intensity) noexcept { m_intensity = intensity; }
    float GetIntensity() const noexcept { return m_intensity; }
    Varn::GuiItem* GetItem() const noexcept { return m_item; }

protected:
    void Show() override;
    void Hide() override;

private:
    [[maybe_unused]] PlayerControllerCompound* m_controller;
    Varn::GuiItem* m_item = nullptr;
    float m_intensity = 0.0f;
};

// The cut-scene layer: while the stripes are shown it offers the
// fast-forward key, and while a cut scene is fast-forwarded it shows the
// arrows and washes the picture out.
class HudCutscene : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCutscene")
    static constexpr uint32_t ELEMENT_ID = 0x800;
    // The fast-forward input, whose key the prompt shows.
    static constexpr uint32_t FAST_FORWARD_INPUT = 0x400000;

    // Creates "cutscene" from "common.cutscene" in the group, hidden, and
    // names the lead player's fast-forward key in "action_fast_forward".
    HudCutscene(HudManager* manager, Varn::GuiGroup* group, World* world);
    // A running wash-out goes with the element.
    ~HudCutscene() override;

    // Fast-forwarding starts or stops: the arrows or the prompt, and while
    // shown the wash-out entity.
    void SetRewinding(bool rewinding);
    bool IsRewinding() const noexcept { return m_rewinding; }
    // The wash-out's entity; invalid when none runs.
    uint32_t GetEffectEntity() const noexcept { return m_effect; }
    // What the wash-out looks like.
    static TimeWarpComp MakeForwardingWarp();
    Varn::GuiItem* GetItem() const noexcept { return m_item; }
    Varn::GuiItem* GetForwarding() const noexcept { return m_forwarding; }
    Varn::GuiItem* GetFastForward() const noexcept { return m_fastForward; }

protected:
    void Show() override;
    void Hide() override;

private:
    void DestroyEffect();

    World* m_world;
    Varn::GuiItem* m_item = nullptr;
    Varn::GuiItem* m_forwarding = nullptr;
    Varn::GuiItem* m_fastForward = nullptr;
    bool m_rewinding = false;
    uint32_t m_effect = Varn::Entity::INVALID_ID;
};
} // namespace Tarvik
