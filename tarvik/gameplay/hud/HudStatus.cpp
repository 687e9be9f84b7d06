#include "tarvik/gameplay/hud/HudStatus.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItem.h"
#include "varn/math/Transform.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Tarvik
{
namespace
{
size_t PlayerCount(const World* world)
{
    return world != nullptr ? world->GetPlayers().size() : 1;
}

World* WorldOf(const HudManager* manager, const PlayerControllerCompound* controller)
{
    World* world = controller != nullptr ? controller->GetGameWorld() : nullptr;
    return world != nullptr ? world : (manager != nullptr ? manager->GetWorld() : nullptr);
}

void SetFill(Varn::GuiItem* item, float fill)
{
    auto* bar = dynamic_cast<Varn::GuiCircleBar*>(item);
    if (bar != nullptr && bar->GetAngle() != fill)
        bar->SetAngle(fill);
}

void SetVisibleIfAny(Varn::GuiItem* item, bool visible)
{
    if (item != nullptr)
        item->SetVisible(visible);
}
} // namespace

// ---- Cooldowns ----

HudCooldowns::HudCooldowns(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                           int32_t hudIndex)
    : Hud(manager, ELEMENT_ID, group), m_controller(controller), m_hudIndex(hudIndex)
{
    m_stackVertically = PlayerCount(WorldOf(manager, controller)) > 1;
    Varn::UtfString path = "singleplayer.cooldowns";
    Varn::Math::Vector2<float> reference = GetDefinitionSize(FindHudDefinition());
    if (m_stackVertically && group != nullptr)
    {
        char player[32];
        std::snprintf(player, sizeof(player), "coop.player%i", static_cast<int>(hudIndex + 1));
        path = Varn::UtfString(player) + ".cooldowns";
        reference = GetDefinitionSize(FindHudTemplate(player, "HudCooldowns"));
    }
    const Varn::GuiDef* definition = group != nullptr ? FindHudTemplate(path, "HudCooldowns") : nullptr;
    if (definition != nullptr)
    {
        m_common = FindHudTemplate(path + ".common", "HudCooldowns");
        m_commonHighlight = FindHudTemplate(path + ".common_highlight", "HudCooldowns");
    }
    if (group != nullptr && definition != nullptr)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "cooldowns%i", static_cast<int>(hudIndex));
        m_item = CreateHudItem(*group, *definition, name, reference, GetHudCorrectionScale(manager));
        SetVisibleIfAny(m_item, true);
    }

    // The weapons' cooldowns come for every player alike.
    RegisterHandler(Varn::GetTypeId<CooldownStartMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const CooldownStartMsg&>(received);
                        StartSpecial(static_cast<int32_t>(message.m_slot), message.m_seconds);
                    });
    RegisterHandler(Varn::GetTypeId<CooldownFailedMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const CooldownFailedMsg&>(received);
                        if (m_controller != nullptr && message.m_playerId == m_controller->GetPlayerId())
                            FailSpecial(static_cast<int32_t>(message.m_slot));
                    });
    RegisterHandler(Varn::GetTypeId<CommonCooldownStartMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const CommonCooldownStartMsg&>(received);
                        const bool everyone = message.m_hud == CommonCooldownStartMsg::EVERY_PLAYER;
                        if (everyone ||
                            (m_controller != nullptr && message.m_hud == m_controller->GetPlayerHud()))
                            StartCommon(message.m_duration, message.m_name);
                    });
}

const char* HudCooldowns::GetSpecialName(int32_t kind)
{
    static const char* const NAMES[SPECIAL_KIND_COUNT] = {"blackhole", "charge_bomb", "emp"};
    return kind >= 0 && kind < SPECIAL_KIND_COUNT ? NAMES[kind] : nullptr;
}

HudCooldowns::Cooldown* HudCooldowns::FindKind(int32_t kind)
{
    for (Cooldown& cooldown : m_cooldowns)
        if (cooldown.kind == kind)
            return &cooldown;
    return nullptr;
}

const HudCooldowns::Cooldown* HudCooldowns::FindCooldown(int32_t kind) const
{
    return const_cast<HudCooldowns*>(this)->FindKind(kind);
}

void HudCooldowns::StartSpecial(int32_t kind, float duration)
{
    if (Cooldown* running = FindKind(kind))
    {
        running->elapsed = 0.0f;
        running->duration = duration;
        return;
    }
    const char* name = GetSpecialName(kind);
    auto* cooldowns = dynamic_cast<Varn::GuiGroup*>(m_item);
    Varn::GuiItem* item =
        name != nullptr && cooldowns != nullptr ? cooldowns->FindChild(Varn::IdString(name)) : nullptr;
    if (item == nullptr)
        return;
    Cooldown added;
    added.item = item;
    added.duration = duration;
    added.highlight = cooldowns->FindChild(Varn::IdString(Varn::UtfString(name) + "_highlight"));
    added.kind = kind;
    added.name = name;
    m_cooldowns.push_back(added);
    SetFill(item, 0.0f);
    item->SetVisible(true);
}

void HudCooldowns::FailSpecial(int32_t kind)
{
    Cooldown* running = FindKind(kind);
    if (running == nullptr)
        return;
    World* world = WorldOf(GetOwner(), m_controller);
    if (Varn::SoundLibrary* sounds = world != nullptr ? world->GetSetup().soundLibrary : nullptr)
        sounds->QueuePlay(Varn::IdString("gui/cooldown"), Varn::AudioBus::SFX);
    running->highlightLeft = HIGHLIGHT_SECONDS;
    SetVisibleIfAny(running->highlight, true);
}

void HudCooldowns::StartCommon(float duration, Varn::IdString material)
{
    const Varn::UtfString name = material.GetString();
    for (Cooldown& cooldown : m_cooldowns)
    {
        if (cooldown.kind == COMMON_KIND && cooldown.name == name)
        {
            cooldown.elapsed = 0.0f;
            cooldown.duration = duration;
            return;
        }
    }
    auto* cooldowns = dynamic_cast<Varn::GuiGroup*>(m_item);
    if (cooldowns == nullptr || m_common == nullptr)
        return;
    Varn::GuiItem* item = cooldowns->CreateAutoNamedItem(*m_common, nullptr);
    if (item == nullptr)
        return;
    // Side by side to the left with one player, stacked downwards with two.
    const float count = static_cast<float>(m_commonCount);
    Varn::Math::Vector2<float> offset(m_common->m_offset[0], m_common->m_offset[1]);
    if (m_stackVertically)
        offset.y += count * (item->GetSize().y + COMMON_SPACING);
    else
        offset.x -= count * (item->GetSize().x + COMMON_SPACING);
    SetHudItemOffset(*item, offset);
    SetFill(item, 0.0f);
    item->SetVisible(true);
    if (auto* image = dynamic_cast<Varn::GuiImage*>(item))
        image->SetMaterial(material);
    Varn::GuiItem* highlight =
        m_commonHighlight != nullptr ? cooldowns->CreateAutoNamedItem(*m_commonHighlight, nullptr) : nullptr;
    if (highlight != nullptr)
    {
        SetHudItemOffset(*highlight, offset);
        highlight->SetVisible(false);
    }
    Cooldown added;
    added.item = item;
    added.duration = duration;
    added.highlight = highlight;
    added.kind = COMMON_KIND;
    added.name = name;
    m_cooldowns.push_back(added);
    ++m_commonCount;
}

void HudCooldowns::Update(float dt, float /*realDt*/)
{
    size_t index = 0;
    while (index < m_cooldowns.size())
    {
        Cooldown& cooldown = m_cooldowns[index];
        cooldown.elapsed += dt;
        cooldown.highlightLeft -= dt;
        if (cooldown.highlightLeft <= 0.0f)
        {
            SetVisibleIfAny(cooldown.highlight, false);
            cooldown.highlightLeft = 0.0f;
        }
        SetFill(cooldown.item, cooldown.duration > 0.0f ? cooldown.elapsed / cooldown.duration : 1.0f);
        if (cooldown.elapsed < cooldown.duration)
        {
            ++index;
            continue;
        }
        SetVisibleIfAny(cooldown.item, false);
        SetVisibleIfAny(cooldown.highlight, false);
        cooldown.highlightLeft = 0.0f;
        if (cooldown.kind == COMMON_KIND)
        {
            if (cooldown.item != nullptr)
                cooldown.item->Destroy();
            if (cooldown.highlight != nullptr)
                cooldown.highlight->Destroy();
            --m_commonCount;
        }
        // The last one takes the place and is run on in this same pass.
        if (index + 1 != m_cooldowns.size())
            m_cooldowns[index] = m_cooldowns.back();
        m_cooldowns.pop_back();
    }
}

void HudCooldowns::Show()
{
    if (GetGuiGroup() != nullptr)
        GetGuiGroup()->SetVisible(true);
}

void HudCooldowns::Hide()
{
    if (GetGuiGroup() != nullptr)
        GetGuiGroup()->SetVisible(false);
}

// ---- Core health ----

HudCoreHealth::HudCoreHealth(HudManager* manager, Varn::GuiGroup* group, World* world)
    : Hud(manager, ELEMENT_ID, group), m_world(world)
{
    const char* path = PlayerCount(world) > 1 ? "coop.core_energy_bar" : "singleplayer.core_energy_bar";
    const Varn::GuiDef* definition = group != nullptr ? FindHudTemplate(path, "HudCoreHealth") : nullptr;
    if (group != nullptr && definition != nullptr)
        m_item = CreateHudItem(*group, *definition, "core_health", GetDefinitionSize(FindHudDefinition()),
                               GetHudCorrectionScale(manager));
    if (m_item != nullptr)
    {
        m_item->SetVisible(false);
        m_bar = dynamic_cast<Varn::GuiBar*>(FindHudChild(m_item, "health_bar"));
        m_highlight = FindHudChild(m_item, "health_highlight");
        if (m_bar == nullptr)
            Varn::Log("Error: HudCoreHealth: core_health has no health_bar bar", VARN_SOURCE, __LINE__);
        else
            m_bar->SetValues(Varn::Vector<float>(m_values, m_values + 3));
    }
    FindCore();
}

void HudCoreHealth::FindCore()
{
    if (m_world == nullptr || m_world->GetPlayers().empty())
        return;
    if (const PlayerControllerCompound* controller = m_world->GetPlayers().front()->GetGameController())
        m_core = controller->GetCoreEntity();
}

bool HudCoreHealth::DrainTrail()
{
    if (m_trail > TRAIL_STEP)
        m_trail -= TRAIL_STEP;
    else if (m_trail < -TRAIL_STEP)
        m_trail += TRAIL_STEP;
    else
    {
        m_trail = 0.0f;
        return true;
    }
    return false;
}

void HudCoreHealth::Display(float fraction)
{
    const float trail = std::max(m_trail, 0.0f);
    m_values[0] = fraction;
    m_values[1] = trail;
    m_values[2] = 1.0f - trail - fraction;
    if (m_bar != nullptr)
        m_bar->SetValues(Varn::Vector<float>(m_values, m_values + 3));
    RebuildIfUnsized(m_bar);
    SetVisibleIfAny(m_highlight, trail != 0.0f);
}

void HudCoreHealth::Update(float dt, float /*realDt*/)
{
    m_timer += dt;
    const HealthInstance* health = m_world != nullptr && m_core != Varn::Entity::INVALID_ID
                                     ? m_world->FindHealth(Varn::Entity(m_core))
                                     : nullptr;
    if (health != nullptr && health->m_maxHealth > 0.0f)
    {
        const float fraction = health->m_health / health->m_maxHealth;
        // The first reading is where the bar starts, not a change: taken as
        // one, a full core would start with a whole bar of healing to drain,
        // and the first hits would show no loss until it had.
        if (!m_baseline)
        {
            m_last = fraction;
            m_baseline = true;
        }
        if (fraction != m_last)
        {
            m_trail += m_last - fraction;
            m_last = fraction;
            if (m_hold < HOLD_LIMIT)
                m_hold += HOLD_STEP;
        }
        else if (m_trail == 0.0f)
            m_timer = 0.0f;
        if (m_timer >= m_hold && DrainTrail())
        {
            m_timer = 0.0f;
            m_hold = 0.0f;
        }
        Display(fraction);
        return;
    }
    if (m_last <= 0.0f && m_trail != 0.0f)
    {
        DrainTrail();
        Display(0.0f);
    }
    else if (m_core == Varn::Entity::INVALID_ID)
        FindCore();
}

void HudCoreHealth::Show()
{
    SetVisibleIfAny(m_item, true);
}

void HudCoreHealth::Hide()
{
    SetVisibleIfAny(m_item, false);
}

// ---- Damage ----

HudDamage::HudDamage(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller)
    : Hud(manager, ELEMENT_ID, group), m_controller(controller)
{
    const Varn::GuiDef* definition =
        group != nullptr ? FindHudTemplate("singleplayer.damage", "HudDamage") : nullptr;
    if (group != nullptr && definition != nullptr)
    {
        m_item = CreateHudItem(*group, *definition, Varn::GuiGroup::NextAutoName(),
                               GetDefinitionSize(FindHudDefinition()), GetHudCorrectionScale(manager));
        SetVisibleIfAny(m_item, false);
    }
}

void HudDamage::Update(float /*dt*/, float /*realDt*/)
{
    if (m_item == nullptr)
        return;
    m_item->SetAlpha(std::clamp(m_intensity, 0.0f, 1.0f));
    m_item->ApplyAlpha();
}

void HudDamage::Show()
{
    SetVisibleIfAny(m_item, true);
}

void HudDamage::Hide()
{
    SetVisibleIfAny(m_item, false);
}

// ---- Cut scene ----

HudCutscene::HudCutscene(HudManager* manager, Varn::GuiGroup* group, World* world)
    : Hud(manager, ELEMENT_ID, group), m_world(world)
{
    const Varn::GuiDef* definition =
        group != nullptr ? FindHudTemplate("common.cutscene", "HudCutscene") : nullptr;
    const Varn::Math::Vector2<float> correction = GetHudCorrectionScale(manager);
    if (group != nullptr && definition != nullptr)
        m_item = CreateHudItem(*group, *definition, "cutscene", GetDefinitionSize(FindHudDefinition()),
                               Varn::Math::Vector2<float>(1.0f, 1.0f));
    if (m_item != nullptr)
    {
        m_item->SetVisible(false);
        m_forwarding = FindHudChild(m_item, "forwarding");
        m_fastForward = FindHudChild(m_item, "fast_forward");
        for (Varn::GuiItem* scaled : {FindHudChild(m_item, "forwarding.arrows"), m_fastForward})
        {
            if (scaled == nullptr)
                continue;
            scaled->m_scale = Varn::Math::Vector2<float>(scaled->m_scale.x * correction.x,
                                                         scaled->m_scale.y * correction.y);
            scaled->UpdateTransform();
        }
    }
    RegisterHandler(Varn::GetTypeId<CutsceneStripesChangedMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        if (!static_cast<const CutsceneStripesChangedMsg&>(received).m_visible)
                            SetVisibleIfAny(m_fastForward, false);
                        else if (!m_rewinding)
                            SetVisibleIfAny(m_fastForward, true);
                    });
    // The prompt names the lead player's fast-forward key.
    const Player* lead = world != nullptr ? world->FindLeadPlayer() : nullptr;
    Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    if (lead != nullptr && dictionary != nullptr)
    {
        const PlayerInfo& info = lead->GetInfo();
        const Varn::Vector<Varn::KeyCode> keys =
            info.GetKeyConfig().GetKeysForCode(info.GetControllerPreset(), INPUT_REWIND, false);
        if (!keys.empty())
        {
            char key[48];
            std::snprintf(key, sizeof(key), "hud/keys/key_%i", static_cast<int>(keys.back()));
            dictionary->SetVariable("action_fast_forward", key);
        }
    }
}

HudCutscene::~HudCutscene()
{
    DestroyEffect();
}

TimeWarpComp HudCutscene::MakeForwardingWarp()
{
    TimeWarpComp warp;
    warp.m_desaturation = 0.5f;
    warp.m_brightness = 1.0f;
    warp.m_contrast = 1.0f;
    warp.m_bloomScale = 1.0f;
    warp.m_timeFactor = 1.0f;
    warp.m_duration = FLT_MAX;
    warp.m_fadeInTime = 0.1f;
    warp.m_fadeOutTime = 1.0f;
    return warp;
}

void HudCutscene::DestroyEffect()
{
    if (m_effect == Varn::Entity::INVALID_ID)
        return;
    if (m_world != nullptr)
    {
        if (WorldFxManager* fx = m_world->GetWorldFxManager())
            fx->RemoveTimeWarp(m_effect);
        m_world->DestroyEntity(Varn::Entity(m_effect));
    }
    m_effect = Varn::Entity::INVALID_ID;
}

void HudCutscene::SetRewinding(bool rewinding)
{
    SetVisibleIfAny(m_forwarding, rewinding);
    SetVisibleIfAny(m_fastForward, !rewinding);
    m_rewinding = rewinding;
    if (!IsShown())
        return;
    if (rewinding && m_effect == Varn::Entity::INVALID_ID && m_world != nullptr)
    {
        const Varn::Entity effect = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (effect.id == Varn::Entity::INVALID_ID)
            return;
        m_effect = effect.id;
        if (WorldFxManager* fx = m_world->GetWorldFxManager())
            fx->AddTimeWarp(m_effect, MakeForwardingWarp());
    }
    else if (!rewinding)
        DestroyEffect();
}

void HudCutscene::Show()
{
    SetVisibleIfAny(m_item, true);
    SetVisibleIfAny(m_forwarding, m_rewinding);
    SetVisibleIfAny(m_fastForward, !m_rewinding);
}

void HudCutscene::Hide()
{
    DestroyEffect();
    SetVisibleIfAny(m_item, false);
    SetVisibleIfAny(m_forwarding, false);
    SetVisibleIfAny(m_fastForward, false);
}
} // namespace Tarvik
