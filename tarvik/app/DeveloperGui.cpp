#include "tarvik/app/DeveloperGui.h"

#include "varn/IdString.h"
#include "varn/gui/GuiScene.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <string>
#include <type_traits>

namespace Tarvik
{
namespace
{
const char* const VISIBILITY_KEY = "developer_gui";
// Above every screen of the game.
constexpr float DEVELOPER_PRIORITY = 1000.0f;

// The overlay the frame-time samples go to. The mutex is held while a sample
// is recorded, so that the overlay cannot go meanwhile.
std::mutex g_statsMutex;
DeveloperGui* g_statsGui = nullptr;
} // namespace

void FrameTimeStats::PushFrame(int loop, int64_t timestamp)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui != nullptr)
        g_statsGui->AddFrameSampleAt(loop, timestamp);
}

void FrameTimeStats::Attach(DeveloperGui* gui)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui == nullptr)
        g_statsGui = gui;
}

void FrameTimeStats::Detach(DeveloperGui* gui)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui == gui)
        g_statsGui = nullptr;
}

DeveloperGui::DeveloperGui() : m_maxHistoryLength(16)
{
    FrameTimeStats::Attach(this);
}

DeveloperGui::~DeveloperGui()
{
    FrameTimeStats::Detach(this);
    // The callback refers to this overlay: it must not outlive it.
    if (m_config)
        m_config->UnregisterCallback(VISIBILITY_KEY);
}

void DeveloperGui::BuildGui(const Varn::IntrusivePtr<Varn::Config>& config)
{
    if (m_config && m_config != config)
        m_config->UnregisterCallback(VISIBILITY_KEY);
    m_config = config;
    if (!m_config)
        return;
    m_config->RegisterCallback(VISIBILITY_KEY,
                               [this](const Varn::UtfString& value) { OnVisibilityConfigChanged(value); });
    Varn::UtfString value;
    m_config->GetString(VISIBILITY_KEY, value, Varn::UtfString("0"));
    OnVisibilityConfigChanged(value);
}

void DeveloperGui::OnVisibilityConfigChanged(const Varn::UtfString& value)
{
    // Whether the text converts cleanly does not matter: the value the
    // conversion leaves decides (true when the text ends with "1").
    bool visible = false;
    boost::conversion::try_lexical_convert(std::string(value.data(), value.size()), visible);
    if (visible)
        Show();
    else
        Hide();
}

Varn::GuiGroup* DeveloperGui::CreateGui(Varn::GuiScene& scene)
{
    const Varn::UtfString name(VISIBILITY_KEY);
    if (scene.HasInstance(name))
        scene.RemoveInstance(Varn::IdString(name));
    return scene.CreateEmptyInstance(name, scene.GetScreenSize(), DEVELOPER_PRIORITY);
}

int64_t DeveloperGui::Now()
{
    using Clock = boost::chrono::steady_clock;
    static_assert(std::is_same<Clock::period, boost::nano>::value, "the steady clock counts nanoseconds");
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

void DeveloperGui::AddFrameSample(int loop)
{
    AddFrameSampleAt(loop, Now());
}

void DeveloperGui::AddFrameSampleAt(int loop, int64_t timestamp)
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    History& history = Select(loop);
    float seconds = 0.0f;
    if (!history.empty())
        seconds = static_cast<float>(timestamp - history.back().timestamp) / 1000000000.0f;
    history.push_back(FrameSample{seconds, timestamp});
    // The count compared as an unsigned number against the limit widened
    // with its sign: a limit of 16 keeps 15 samples.
    if (static_cast<uint64_t>(history.size()) >=
        static_cast<uint64_t>(static_cast<int64_t>(m_maxHistoryLength)))
        history.pop_front();
}

DeveloperGui::History DeveloperGui::GetHistory(int loop) const
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    return loop != LOGIC_LOOP ? m_renderHistory : m_logicHistory;
}
} // namespace Tarvik
