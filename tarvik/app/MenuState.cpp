#include "tarvik/app/MenuState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/ogre/video/TheoraVideoClip.h"

namespace Tarvik
{
namespace
{
const char* const SHOW_ANIMATION = "show";
} // namespace

MenuState::MenuState(PlayerInfoCollection& players, const Varn::UtfString& screen)
    : m_players(players), m_screen(screen), m_focus(true), m_rendering(*this), m_scene(),
      m_sceneFailed(false), m_machine(), m_movie(nullptr), m_introDone(false)
{
    TrackFocus(m_focus);
}

MenuState::~MenuState()
{
    LeaveAndJoin();
}

void MenuState::OnEnter()
{
    PlayerInfo leading;
    const bool signedIn = m_players.GetLeadingPlayer(leading);
    if (Varn::enable_logs)
        Varn::Log(
            ("MenuState: screen " + m_screen + (signedIn ? " for " + leading.GetUser().name : "")).c_str(),
            VARN_SOURCE, __LINE__);
}

bool MenuState::CreateScene(const Varn::Math::Vector2<float>& screenSize)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    // The screens come from the game's data: a missing one is an error, not a failed check.
    const Varn::GuiDef* definition = database != nullptr && database->HasDefinition(m_screen)
                                         ? database->GetDefinition(m_screen)
                                         : nullptr;
    if (definition == nullptr)
    {
        Varn::Log(("Error: MenuState: no GUI definition " + m_screen).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    std::unique_ptr<Varn::GuiScene> scene(new Varn::GuiScene(true));
    scene->SetScreenSize(screenSize);
    // A definition the scene refuses is logged there and answered with its error group.
    Varn::GuiGroup* root = scene->CreateInstance(*definition, m_screen, nullptr);
    if (root == nullptr || !scene->HasInstance(m_screen))
        return false;
    // A screen whose file gives it a "show" animation animates in; it holds
    // the end, where the screen is at rest.
    const Varn::GuiAnimationTimelineDef* animations = root->GetAnimations();
    if (animations != nullptr && animations->HasAnimation(SHOW_ANIMATION))
    {
        Varn::GuiAnimationPlayParams once;
        once.m_hold = true;
        root->PlayAnimation(SHOW_ANIMATION, once);
    }
    m_scene = std::move(scene);
    m_movie = dynamic_cast<Varn::GuiMovie*>(root->GetItem("movie"));
    if (const auto* screen = dynamic_cast<const Varn::GuiRootGroupDef*>(definition))
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        {
            m_machine.reset(
                new Varn::GuiNavMachine(screen->GetNavigation(), screen->GetShortcuts(), *root, *this));
            m_machine->RefreshNodes();
            m_machine->SetActive(true);
            gui->GetNavStack().Push(m_machine.get(), screen->m_priority);
        }
    return true;
}

void MenuState::HandleInputs()
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (gui == nullptr || !m_machine || !m_scene)
        return;
    gui->GetNavStack().ProcessInput(m_machine.get(), m_scene->GetLastTransforms());
}

bool MenuState::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device)
{
    if (Varn::enable_logs)
        Varn::Log(("GUI input: " + Varn::GuiNavInputName(code) + " pressed on " +
                   Varn::ControllerId(device.m_type, device.m_id).ToString())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    if (m_movie != nullptr && !m_introDone &&
        (code == Varn::GUI_NAV_INPUT_ACCEPT || code == Varn::GUI_NAV_INPUT_CANCEL))
    {
        FollowIntro(true);
        return true;
    }
    return false;
}

void MenuState::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (Varn::enable_logs && item != nullptr)
        Varn::Log(("MenuState: " + Varn::GuiEventName(event) + " on " + item->GetName()).c_str(), VARN_SOURCE,
                  __LINE__);
}

void MenuState::FollowIntro(bool skipped)
{
    if (m_movie == nullptr || m_introDone)
        return;
    TheoraVideoClip* clip = m_movie->GetClip();
    if (!skipped && clip != nullptr && !clip->IsDone())
        return;
    m_introDone = true;
    m_movie->Pause();
    Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new EnterMenuStateMsg(ControllerState::MAIN_MENU_SCREEN)));
}

void MenuState::OnUpdate(float seconds)
{
    if (!m_rendering.Update("gui", seconds, RenderingStateClaim::GuiFrames::Written))
        return;
    RenderingState* rendering = m_rendering.Get();
    if (!rendering->IsInitialized() || m_sceneFailed)
        return;
    const Varn::Math::Vector2<float> screenSize = rendering->GetScreenSize();
    if (!m_scene && !CreateScene(screenSize))
    {
        m_sceneFailed = true;
        return;
    }
    m_scene->SetScreenSize(screenSize);
    HandleInputs();
    FollowIntro(false);
    if (Varn::GuiSceneState* frame = rendering->LockGuiFrameForWrite())
    {
        m_scene->Update(seconds, *frame);
        rendering->UnlockGuiFrameWrite(frame);
    }
}

void MenuState::OnLeave()
{
    // The frame stops drawing the screen before its items go.
    if (RenderingState* rendering = m_rendering.Get())
        rendering->WithdrawGuiFrames();
    if (m_machine)
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->GetNavStack().Remove(m_machine.get());
    m_machine.reset();
    m_movie = nullptr;
    m_scene.reset();
    m_rendering.Release();
}
} // namespace Tarvik
