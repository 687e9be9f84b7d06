// The GUI service: mission scripts show, hide and animate the HUD's
// elements and whole GUI screens, set texts, and ask the HUD for markers,
// cutscene stripes, the controls screen and the survival start-up pause.
// Elements are looked up in the HUD screen "hud" by the full dotted id or
// by its last part; ids that name nothing are logged and otherwise ignored.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
constexpr const char* GUI_SERVICE_SOURCE = "tarvik/gameplay/service/GuiService";
constexpr const char* GUI_HUD_SCREEN = "hud";
constexpr const char* GUI_HUD_DEFINITION = "gui/hud/hud";
constexpr const char* GUI_CUTSCENE_STRIPES = "common.cutscene_stripes";
constexpr const char* GUI_SURVIVAL_STARTUP = "gui/hud/hud_survival_upgrade_info";
constexpr float GUI_SERVICE_EPSILON = 1.1920929e-7f;

using Vec2 = Varn::Math::Vector2<float>;

void GuiServiceLog(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), GUI_SERVICE_SOURCE, line);
}

// Null for a name the database does not hold.
Varn::GuiDef* GuiServiceDefinition(Varn::GuiDatabase* database, const Varn::UtfString& name)
{
    return database != nullptr && database->HasDefinition(name) ? database->GetDefinition(name) : nullptr;
}

// The part after the last ".", or the whole id.
Varn::UtfString GuiShortName(const Varn::UtfString& id)
{
    const size_t dot = id.rfind('.');
    return dot == Varn::UtfString::npos ? id : id.substr(dot + 1);
}

bool GuiDiffers(const Vec2& a, const Vec2& b)
{
    return std::fabs(a.x - b.x) > GUI_SERVICE_EPSILON || std::fabs(a.y - b.y) > GUI_SERVICE_EPSILON;
}

// The play of a script's animation: the given number of plays (-1 without
// end) at the given speed.
Varn::GuiAnimationPlayParams GuiAnimationPlay(int32_t loops, float speed)
{
    Varn::GuiAnimationPlayParams params;
    params.m_loops = loops;
    // The animation system stretches time: twice the speed is half the time.
    if (std::isfinite(speed) && speed > GUI_SERVICE_EPSILON)
        params.m_timeScale = 1.0f / speed;
    return params;
}
} // namespace

Varn::GuiGroup* GuiService::FindHudScreen() const
{
    if (m_scene == nullptr || !m_scene->HasInstance(GUI_HUD_SCREEN))
        return nullptr;
    return m_scene->GetInstance(GUI_HUD_SCREEN);
}

Varn::GuiItem* GuiService::FindHudElement(const Varn::UtfString& id) const
{
    Varn::GuiGroup* hud = FindHudScreen();
    if (hud == nullptr || id.empty())
        return nullptr;
    if (Varn::GuiItem* item = hud->GetItem(id))
        return item;
    const Varn::UtfString name = GuiShortName(id);
    return name.empty() ? nullptr : hud->GetItem(name);
}

void GuiService::ShowElement(const Varn::UtfString& id, const Varn::UtfString& animation, float speed,
                             bool scalable)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    Varn::GuiDef* hudDefinition = GuiServiceDefinition(database, GUI_HUD_DEFINITION);
    auto* hudGroupDef = dynamic_cast<Varn::GuiGroupDef*>(hudDefinition);
    const Varn::UtfString name = GuiShortName(id);
    Varn::GuiGroup* hud = FindHudScreen();
    // The HUD is laid out for its definition's size; the screen may differ.
    Vec2 ratio(1.0f, 1.0f);
    if (hud != nullptr && hudGroupDef != nullptr && hudGroupDef->m_size[0] > 0.0f && hudGroupDef->m_size[1] > 0.0f)
        ratio = Vec2(hud->GetSize().x / hudGroupDef->m_size[0], hud->GetSize().y / hudGroupDef->m_size[1]);

    Varn::GuiItem* shown = hud != nullptr && !name.empty() ? hud->GetItem(name) : nullptr;
    if (shown != nullptr)
    {
        // Shown again from the start.
        if (shown->IsVisible())
            shown->Hide();
        shown->SetVisible(true);
    }
    else if (const Varn::GuiDef* child =
                 hud != nullptr && hudGroupDef != nullptr && !name.empty() ? hudGroupDef->GetChildDef(id) : nullptr)
    {
        shown = hud->InsertItem(*child, name, nullptr);
        if (shown == nullptr)
            return;
        const Vec2 position(child->m_offset[0] * ratio.x, child->m_offset[1] * ratio.y);
        bool moved = GuiDiffers(position, shown->m_offset);
        if (moved)
            shown->m_offset = position;
        if (scalable && m_scene != nullptr && hudGroupDef->m_size[1] > 0.0f)
        {
            const Vec2& screen = m_scene->GetScreenSize();
            if (screen.x > 0.0f && screen.y > 0.0f && screen.x != screen.y)
            {
                const float w = (hudGroupDef->m_size[0] / hudGroupDef->m_size[1]) / (screen.x / screen.y);
                const Vec2 scale = screen.x > screen.y ? Vec2(shown->m_scale.x * w, shown->m_scale.y)
                                                       : Vec2(shown->m_scale.x, shown->m_scale.y * w);
                if (GuiDiffers(scale, shown->m_scale))
                {
                    shown->m_scale = scale;
                    moved = true;
                }
            }
        }
        if (moved)
            shown->UpdateTransform();
        shown->SetVisible(true);
    }
    else
    {
        GuiServiceLog("No HUD elemenet with id : " + id + " inside Hud.gui file!!!", __LINE__);
        Varn::GuiDef* screenDefinition = GuiServiceDefinition(database, id);
        if (screenDefinition == nullptr || screenDefinition->GetType() != "root_group" || m_scene == nullptr)
        {
            GuiServiceLog("No gui screen with id : " + id, __LINE__);
            return;
        }
        if (m_scene->HasInstance(name))
        {
            GuiServiceLog("HUD with id : " + name + " already initialized!!!", __LINE__);
            return;
        }
        Varn::GuiGroup* screen = m_scene->CreateInstance(*screenDefinition, name, nullptr);
        if (screen == nullptr)
            return;
        const Vec2 position(screen->m_offset.x * ratio.x, screen->m_offset.y * ratio.y);
        if (GuiDiffers(position, screen->m_offset))
        {
            screen->m_offset = position;
            screen->UpdateTransform();
        }
        screen->SetVisible(true);
        shown = screen;
    }
    if (!animation.empty())
        shown->PlayAnimation(animation, GuiAnimationPlay(1, speed));
}

void GuiService::HideElement(const Varn::UtfString& id)
{
    if (Varn::GuiItem* element = FindHudElement(id))
    {
        element->Hide();
        return;
    }
    const Varn::UtfString name = GuiShortName(id);
    if (m_scene != nullptr && !name.empty() && m_scene->HasInstance(name))
    {
        m_scene->DestroyNamedInstance(Varn::IdString(name));
        return;
    }
    GuiServiceLog("No HUD elemenet with id : " + id + " inside Hud!!!", __LINE__);
}

void GuiService::Show(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    ServiceCallText::Record("GuiService", "Show(const UtfString&, const UtfString&)", name1, name2);
    ShowElement(name1, name2, 1.0f, false);
}

void GuiService::ShowSpecific(const Varn::UtfString& name1, const Varn::UtfString& name2, float value)
{
    ServiceCallText::Record("GuiService", "ShowSpecific(const UtfString&, const UtfString&, float)", name1, name2,
                            value);
    ShowElement(name1, name2, value, false);
}

void GuiService::ShowScalable(const Varn::UtfString& name1, const Varn::UtfString& name2, float value,
                              bool flag)
{
    ServiceCallText::Record("GuiService", "ShowScalable(const UtfString&, const UtfString&, float, bool)", name1,
                            name2, value, flag);
    ShowElement(name1, name2, value, flag);
}

void GuiService::Hide(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    ServiceCallText::Record("GuiService", "Hide(const UtfString&, const UtfString&)", name1, name2);
    HideElement(name1);
}

void GuiService::ShowCutsceneStripes()
{
    ServiceCallText::Record("GuiService", "ShowCutsceneStripes()");
    ShowElement(GUI_CUTSCENE_STRIPES, Varn::UtfString(), 1.0f, false);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new CutsceneStripesChangedMsg(true)));
}

void GuiService::HideCutsceneStripes()
{
    ServiceCallText::Record("GuiService", "HideCutsceneStripes()");
    HideElement(GUI_CUTSCENE_STRIPES);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new CutsceneStripesChangedMsg(false)));
}

void GuiService::ShowMarker(unsigned entity)
{
    ServiceCallText::Record("GuiService", "ShowMarker(unsigned)", entity);
    Post(Varn::HashString("HudManager"), Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeMarkerVisibleMsg(entity, true)));
}

void GuiService::HideMarker(unsigned entity)
{
    ServiceCallText::Record("GuiService", "HideMarker(unsigned)", entity);
    Post(Varn::HashString("HudManager"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeMarkerVisibleMsg(entity, false)));
}

void GuiService::StartAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2, int number)
{
    ServiceCallText::Record("GuiService", "StartAnimation(const UtfString&, const UtfString&, int)", name1, name2,
                            number);
    Varn::GuiItem* element = FindHudElement(name1);
    if (element == nullptr)
    {
        GuiServiceLog("No HUD elemenet with id : " + name1 + " inside Hud!!!", __LINE__);
        return;
    }
    element->PlayAnimation(name2, GuiAnimationPlay(number < 1 ? -1 : number, 1.0f));
}

void GuiService::StopAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    ServiceCallText::Record("GuiService", "StopAnimation(const UtfString&, const UtfString&)", name1, name2);
    Varn::GuiItem* element = FindHudElement(name1);
    if (element == nullptr)
    {
        GuiServiceLog("No HUD elemenet with id : " + name1 + " inside Hud!!!", __LINE__);
        return;
    }
    element->StopAnimation(name2);
}

void GuiService::Set(const Varn::UtfString& name1, const Varn::UtfString& name2, const Varn::UtfString& name3,
                     const Varn::UtfString& name4)
{
    ServiceCallText::Record("GuiService", "Set(const UtfString&, const UtfString&, const UtfString&, const UtfString&)",
                            name1, name2, name3, name4);
    if (name3 == Varn::UtfString("minimap"))
    {
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeMinimapMaterialMsg(name4)));
        return;
    }
    const Varn::UtfString screen = GuiShortName(name1);
    Varn::GuiGroup* group = nullptr;
    if (m_scene != nullptr && !screen.empty() && m_scene->HasInstance(screen))
        group = m_scene->GetInstance(screen);
    else if (Varn::GuiGroup* hud = FindHudScreen())
        group = dynamic_cast<Varn::GuiGroup*>(hud->FindChild(Varn::IdString(screen)));
    Varn::GuiItem* element = group != nullptr && !name2.empty() ? group->GetItem(name2) : nullptr;
    if (element == nullptr || name3 != Varn::UtfString("content"))
        return;
    if (auto* text = dynamic_cast<Varn::GuiTextLine*>(element))
        text->SetText(name4);
}

void GuiService::ShowControlsScreen()
{
    ServiceCallText::Record("GuiService", "ShowControlsScreen()");
    Post(Varn::HashString("HudManager"), Varn::IntrusivePtr<Varn::Cms::Message>(new ShowControlsScreenMsg()));
}

void GuiService::ShowSurvivalStartup(float value)
{
    ServiceCallText::Record("GuiService", "ShowSurvivalStartup(float)", value);
    // A script's delay that is no number would never arrive.
    const float delay = std::isfinite(value) && value > 0.0f ? value : 0.0f;
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(GUI_SURVIVAL_STARTUP)), delay);
}

void GuiService::QueueDebugLabel(float value1, float value2, const Varn::UtfString& name)
{
    ServiceCallText::Record("GuiService", "QueueDebugLabel(float, float, const UtfString&)", value1, value2, name);
    // A position that is no number would place the text nowhere.
    if (!std::isfinite(value1) || !std::isfinite(value2))
    {
        GuiServiceLog(Varn::UtfString("QueueDebugLabel: the position is no number"), __LINE__);
        return;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    DebugOverlayInjector::GetInstance().AddText(value1, value2, name, white);
}
} // namespace Tarvik
