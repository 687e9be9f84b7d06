// The cut-scene input dispatcher: it watches the rewind input of any player
// and, once per tick, turns it into rewind speeds and the rewind indicator
// of the cut-scene HUD element.
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "varn/app/config/Config.h"

namespace Tarvik
{
namespace
{
const char* const REWIND_SPEED_KEY = "cutscene_rewind_speed";

// The cut-scene element of the world's HUD; empty when there is none.
Varn::IntrusivePtr<HudCutscene> FindCutsceneElement(const World* world)
{
    const HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return Varn::IntrusivePtr<HudCutscene>();
    const Varn::IntrusivePtr<Hud> element = hud->GetElement(HudCutscene::ELEMENT_ID);
    return Varn::IntrusivePtr<HudCutscene>(dynamic_cast<HudCutscene*>(element.get()));
}
} // namespace

CutseneInputDispatcher::CutseneInputDispatcher(World* world, PlayerInfoCollection* playerInfos)
    : InputDispatcher(world, playerInfos), m_cutscene(FindCutsceneElement(world))
{
}

CutseneInputDispatcher::~CutseneInputDispatcher() = default;

void CutseneInputDispatcher::OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode key)
{
    // Unlike the game's, this dispatcher listens while the console is open.
    RouteButton(device, key, 1.0f);
}

void CutseneInputDispatcher::OnButtonUp(const Varn::ControllerId& device, Varn::KeyCode key)
{
    RouteButton(device, key, 0.0f);
}

void CutseneInputDispatcher::HandleGameInput(const Varn::ControllerId& /*device*/, GameInputCode code,
                                             float value, Varn::KeyCode /*key*/)
{
    if (code != INPUT_REWIND)
        return;
    m_rewindInputReceived.exchange(true);
    m_rewindInputValue.exchange(value);
}

Player* CutseneInputDispatcher::AttachDeviceToLeadPlayer(const Varn::ControllerId& device)
{
    if (m_playerInfos == nullptr || m_world == nullptr)
        return nullptr;
    m_playerInfos->Lock();
    Player* leading = m_world->FindLeadPlayer();
    if (leading != nullptr)
    {
        PlayerInfo& info = leading->GetInfo();
        GiveDevice(info, device);
        AnnounceControllerChange(info.id, info.GetControllerPreset());
    }
    m_playerInfos->Unlock();
    return leading;
}

void CutseneInputDispatcher::UpdateRewind()
{
    if (!m_rewindInputReceived.load() || !m_cutscene)
        return;
    if (m_rewindInputValue.load() >= REWIND_HELD_VALUE)
    {
        if (m_rewindEnabled)
            AnnounceRewindSpeed();
        m_rewinding = true;
        m_cutscene->SetRewinding(true);
        return;
    }
    m_rewinding = false;
    m_cutscene->SetRewinding(false);
    if (m_rewindEnabled)
        PostRewindSpeed(-1.0f);
}

void CutseneInputDispatcher::RefreshRewind()
{
    if (!m_rewinding)
        return;
    m_cutscene = FindCutsceneElement(m_world);
    AnnounceRewindSpeed();
    if (m_cutscene)
        m_cutscene->SetRewinding(true);
}

void CutseneInputDispatcher::AnnounceRewindSpeed()
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetFloat(REWIND_SPEED_KEY, m_rewindSpeed, m_rewindSpeed);
    PostRewindSpeed(m_rewindSpeed);
}

void CutseneInputDispatcher::PostRewindSpeed(float speed) const
{
    if (m_world != nullptr)
        m_world->Post(Varn::Cms::ALL_NODES,
                      Varn::IntrusivePtr<Varn::Cms::Message>(new RewindSpeedChangeMsg(speed)));
}
} // namespace Tarvik
