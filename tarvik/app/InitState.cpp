#include "tarvik/app/InitState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/TarvikApp.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
InitState::InitState(const Varn::IntrusivePtr<Vfs>& vfs)
    : m_vfs(vfs), m_background(), m_gaveUp(false), m_proceeded(false), m_rendering(*this)
{
}

InitState::~InitState()
{
    LeaveAndJoin();
}

void InitState::OnEnter()
{
    if (!m_vfs || m_vfs->GetGroups().empty())
    {
        m_gaveUp = true;
        GiveUpAndQuit("the game's data folders are missing beside bin/", VARN_SOURCE, __LINE__);
        return;
    }
    TarvikApp::ReadVersionFile(*m_vfs);
    // Nothing is loaded off the render thread yet: the sign-in may go on at once.
    boost::promise<void> done;
    done.set_value();
    m_background = done.get_future().share();
}

void InitState::OnUpdate(float dt)
{
    if (m_gaveUp)
        return;
    if (!m_proceeded)
        ProceedToNextState();
    m_rendering.Update("gui", dt);
}

void InitState::ProceedToNextState()
{
    const Varn::Config* config = Varn::Config::Instance();
    Varn::UtfString map;
    Varn::UtfString benchmark;
    bool autoplay = false;
    bool secondPlayer = false;
    bool mapGiven = false;
    bool benchmarkGiven = false;
    if (config != nullptr)
    {
        // An empty map names no mission.
        mapGiven = config->GetString("map", map, Varn::UtfString("map_noname")) && !map.empty();
        benchmarkGiven = config->GetString("benchmark_name", benchmark, Varn::UtfString("bench_noname"));
        config->GetValue("benchmark_autoplay", autoplay, false);
        config->GetValue("activate_second_player", secondPlayer, false);
    }

    if (mapGiven && benchmarkGiven && !autoplay)
    {
        if (!m_background.is_ready())
            return;
        Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(new EnterGameplayStateMsg(MissionUrl(map)));
        gameplay->m_benchmark = true;
        gameplay->AddDummyPlayers(secondPlayer ? 2 : 1);
        Send(GetFarLinkMask() | Varn::Cms::ALL_NODES, gameplay);
    }
    else
    {
        Send(GetFarLinkMask() | Varn::GetTypeId<ControllerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(
                 new EnterSignInStateMsg(m_background, Varn::ControllerId::Invalid())));
    }
    m_proceeded = true;
}

void InitState::OnLeave()
{
    m_rendering.Release();
}
} // namespace Tarvik
