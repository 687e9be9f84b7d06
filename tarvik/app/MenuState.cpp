#include "tarvik/app/MenuState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/MenuMusicVolume.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/menu/Menu.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/ogre/video/TheoraVideoClip.h"

namespace Tarvik
{
namespace
{
const char* const QUIT_BUTTON = "buttons.quit";
const char* const QUIT_QUESTION = "menu_quit_question";

// A front-end screen: it logs the inputs it is offered and the events its
// nodes play, skips an intro movie on Accept or Cancel, and quits the game
// when its quit button is activated (after its popup confirmed).
class FrontEndScreen : public Varn::MenuScreen
{
public:
    FrontEndScreen(const Varn::UtfString& name, MenuState& state)
        : Varn::MenuScreen(name), m_state(state), m_movie(nullptr)
    {
    }

    void OnEnter() override
    {
        m_movie = GetRoot() != nullptr ? dynamic_cast<Varn::GuiMovie*>(GetRoot()->GetItem("movie")) : nullptr;
        // The quit popup asks its question.
        if (auto* quit = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(QUIT_BUTTON))))
            if (!quit->GetPopupGuiId().empty())
                quit->SetPopup(quit->GetPopupGuiId(), quit->GetPopupConfirmationNode(), QUIT_QUESTION);
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            m_musicVolume.Attach(*this, application->GetAudio());
    }

    void OnLeave() override
    {
        m_movie = nullptr;
        m_musicVolume.Detach();
    }

    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override
    {
        if (Varn::enable_logs)
            Varn::Log(("GUI input: " + Varn::GuiNavInputName(code) + " pressed on " +
                       Varn::ControllerId(device.m_type, device.m_id).ToString())
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        if (m_movie != nullptr && (code == Varn::GUI_NAV_INPUT_ACCEPT || code == Varn::GUI_NAV_INPUT_CANCEL))
        {
            m_state.FollowIntro();
            return true;
        }
        return false;
    }

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override
    {
        const Varn::UtfString path = item != nullptr ? item->GetPath(GetRoot()) : Varn::UtfString();
        if (Varn::enable_logs)
            Varn::Log(("MenuState: " + Varn::GuiEventName(event) + " on " + path).c_str(), VARN_SOURCE,
                      __LINE__);
        const bool activated = event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE ||
                               event == Varn::GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE;
        if (activated && path == QUIT_BUTTON)
            if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
                application->RequestQuit();
    }

    void OnUpdate(float dt, const Varn::GuiTransformList& view) override
    {
        (void)dt;
        (void)view;
        TheoraVideoClip* clip = m_movie != nullptr ? m_movie->GetClip() : nullptr;
        if (clip != nullptr && clip->IsDone())
            m_state.FollowIntro();
    }

private:
    MenuState& m_state;
    // The intro's movie ("movie" of the screen), or null.
    Varn::GuiMovie* m_movie;
    MenuMusicVolume m_musicVolume;
};
} // namespace

MenuState::MenuState(PlayerInfoCollection& players, const Varn::UtfString& screen)
    : m_players(players), m_screen(screen), m_focus(true), m_rendering(*this), m_scene(), m_menu(),
      m_sceneFailed(false), m_introDone(false)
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
    if (database == nullptr || !database->HasDefinition(m_screen))
    {
        Varn::Log(("Error: MenuState: no GUI definition " + m_screen).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    m_scene.reset(new Varn::GuiScene(true));
    m_scene->SetScreenSize(screenSize);
    m_menu = new Varn::Menu(*m_scene, true);
    m_menu->AddScreen(Varn::MakeShared<FrontEndScreen>(m_screen, *this));
    m_menu->ShowScreen(m_screen);
    return true;
}

void MenuState::FollowIntro()
{
    if (m_introDone)
        return;
    m_introDone = true;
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
    m_menu->Update(seconds, m_scene->GetLastTransforms());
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
    m_menu = nullptr;
    m_scene.reset();
    m_rendering.Release();
}
} // namespace Tarvik
