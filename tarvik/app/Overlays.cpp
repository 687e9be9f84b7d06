#include "tarvik/app/Overlays.h"

#include "tarvik/app/TarvikApp.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/perf/Profiler.h"

namespace Tarvik
{
namespace
{
std::unique_ptr<Overlays> g_overlays;
} // namespace

void Overlays::Create(const Varn::IntrusivePtr<Varn::AudioBase>& audio)
{
    if (!g_overlays)
        g_overlays.reset(new Overlays(audio));
}

void Overlays::Destroy()
{
    g_overlays.reset();
}

Overlays* Overlays::Get()
{
    return g_overlays.get();
}

bool Overlays::ReadVisible(const Varn::Vector<Varn::UtfString>& words)
{
    return !(words.size() == 2 && words[1] == "0");
}

void Overlays::RequestProfilerVisible(bool visible)
{
    m_profilerRequest.store(visible ? REQUEST_SHOW : REQUEST_HIDE);
}

void Overlays::RequestSoundVisible(bool visible)
{
    m_soundRequest.store(visible ? REQUEST_SHOW : REQUEST_HIDE);
}

Overlays::Overlays(const Varn::IntrusivePtr<Varn::AudioBase>& audio)
    : m_audio(audio), m_console(new Varn::ConsoleGui()), m_developer(new DeveloperGui()),
      m_profiler(new Varn::ProfilerGui()), m_sound(audio ? new Varn::SoundGui(audio.get()) : nullptr),
      m_profilerRequest(REQUEST_NONE), m_soundRequest(REQUEST_NONE)
{
    if (Varn::Config::Instance() != nullptr)
        m_developer->BuildGui(Varn::Config::Acquire());
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(m_console.get());
}

Overlays::~Overlays()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(m_console.get());
    m_sound.reset();
    m_profiler.reset();
    m_developer.reset();
    m_console.reset();
}

void Overlays::SetScene(Varn::GuiScene* scene)
{
    std::lock_guard<std::mutex> lock(m_lock);
    AttachTo(scene);
}

void Overlays::AttachTo(Varn::GuiScene* scene)
{
    m_console->SetScene(scene);
    if (m_sound)
        m_sound->SetScene(scene);
    m_developer->SetScene(scene);
    m_profiler->SetScene(scene);
}

void Overlays::LeaveScene(Varn::GuiScene* scene)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (scene != nullptr && m_console->GetScene() == scene)
        AttachTo(nullptr);
}

void Overlays::Carry(std::atomic<int>& request, Varn::Overlay& overlay)
{
    const int wanted = request.exchange(REQUEST_NONE);
    if (wanted == REQUEST_SHOW)
        overlay.Show();
    else if (wanted == REQUEST_HIDE)
        overlay.Hide();
}

void Overlays::Update(Varn::GuiScene* scene, float dt, const Varn::GuiMatrix4& view,
                      const Varn::GuiMatrix4& projection)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (scene == nullptr || m_console->GetScene() != scene)
        return;
    Carry(m_profilerRequest, *m_profiler);
    if (m_sound)
        Carry(m_soundRequest, *m_sound);
    m_console->Update();
    if (Varn::ProfilerCollectPlugin* collector = TarvikApp::GetProfilerPlugin())
        m_profiler->Update(dt, *collector);
    if (m_sound)
        m_sound->Update(dt, view, projection);
    m_developer->DrawStatsOverlay();
}
} // namespace Tarvik
