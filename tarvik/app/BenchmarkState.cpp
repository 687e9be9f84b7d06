#include "tarvik/app/BenchmarkState.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/LoadingProfiler.h"
#include "tarvik/gameplay/LogicTime.h"
#include "varn/AllocatorUsage.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/application/ApplicationMain.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/base/posix/NativeFileUtils.h"

namespace Tarvik
{
namespace
{
// Shared by every benchmark state of the process, never reset by one.
float g_pingAccumulator = 0.0f;

void LogLine(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

BenchmarkState::BenchmarkState(Varn::ProfilerCollectPlugin* collector)
    : m_collector(collector), m_profilingStarted(false), m_loadingProfiling(true), m_loadingTime(0.0f),
      m_loadingRecorded(false), m_length(5.0f), m_delay(0.0f), m_name(), m_shownSections(), m_timer(),
      m_frameCount(0), m_ended(false)
{
    // Ticked by the state machine on the main thread, with the frame time.
    SetMainThread(true);
}

BenchmarkState::~BenchmarkState()
{
    LeaveAndJoin();
    m_shownSections.clear();
}

float BenchmarkState::GetPingAccumulator()
{
    return g_pingAccumulator;
}

void BenchmarkState::ResetPingAccumulator()
{
    g_pingAccumulator = 0.0f;
}

Varn::ProfilerCollectPlugin* BenchmarkState::GetCollector() const
{
    return m_collector != nullptr ? m_collector : TarvikApp::GetProfilerPlugin();
}

void BenchmarkState::OnEnter()
{
    Varn::UtfString sections;
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetFloat("benchmark_length", m_length, 5.0f);
        config->GetString("benchmark_name", m_name, Varn::UtfString("bench_noname"));
        config->GetValue("loading_profiling", m_loadingProfiling, true);
        config->GetFloat("benchmark_delay", m_delay, 0.0f);
        config->GetString("benchmark_show_sections", sections, Varn::UtfString());
    }
    else
    {
        m_name = "bench_noname";
    }
    // Pieces are not trimmed: "a, b" chooses "a" and " b".
    for (const Varn::UtfString& piece : Varn::Tokenize(sections, Varn::UtfString(","), false))
        m_shownSections.insert(Varn::IdString(piece).GetValue());
    LogLine("#BENCHMARK_START " + m_name, __LINE__);
}

void BenchmarkState::OnUpdate(float dt)
{
    if (m_ended)
        return;
    const float t = GetLogicTime();
    const bool ending = t > m_length;

    if (t > 0.0f && !m_loadingRecorded)
    {
        if (m_loadingProfiling)
        {
            m_loadingTime = GetSecondsSinceStart();
            WriteLoadingProfile("loading_" + m_name);
        }
        m_loadingRecorded = true;
    }
    if (!m_profilingStarted && t > m_delay)
    {
        if (Varn::ProfilerCollectPlugin* collector = GetCollector())
            collector->ResetStats();
        LogLine("Profiler collector reset", __LINE__);
        m_timer.Start();
        m_profilingStarted = true;
    }
    if (m_profilingStarted)
        SampleMemory();

    g_pingAccumulator += dt;
    if (g_pingAccumulator >= PING_SECONDS)
    {
        LogLine("#BENCHMARK_PING", __LINE__);
        g_pingAccumulator = 0.0f;
    }

    if (ending)
    {
        LogLine("#BENCHMARK_END " + m_name, __LINE__);
        m_ended = true;
        m_timer.Stop();
        const bool saved = SaveResults();
        QuitApplication(saved ? 0 : 1);
    }
    if (t > 0.0f)
        ++m_frameCount;
}

void BenchmarkState::SampleMemory() const
{
    Varn::ProfilerCollectPlugin* collector = GetCollector();
    if (collector == nullptr)
        return;
    const Varn::AllocatorUsage usage = Varn::GetDefaultAllocatorUsage();
    collector->ReportMemoryStats(static_cast<float>(usage.bytes > 0 ? usage.bytes : 0),
                                 static_cast<float>(usage.allocations > 0 ? usage.allocations : 0));
}

void BenchmarkState::QuitApplication(int exitCode)
{
    if (exitCode != 0)
        Varn::SetRunExitCode(exitCode);
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RequestQuit();
}

float BenchmarkState::GetSecondsSinceStart() const
{
    return TarvikApp::GetSecondsSinceStart();
}

void BenchmarkState::WriteLoadingProfile(const Varn::UtfString& profileName)
{
    LoadingProfilerWriter::Write(profileName);
}

const Varn::UtfString& GetProfilingDataDirectory()
{
    static const Varn::UtfString directory = []
    {
        Varn::UtfString path;
        Varn::NativeFileUtils::ToNativePath(path);
        return path;
    }();
    return directory;
}

bool MakeProfilingDataPath(const Varn::UtfString& name, const char* what, Varn::UtfString& path)
{
    if (name.empty() || name.find('/') != Varn::UtfString::npos || name.find('\\') != Varn::UtfString::npos ||
        name.find("..") != Varn::UtfString::npos)
    {
        Varn::Log(("Error: the name \"" + name + "\" is no file name (" + what + " not written)").c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    path = GetProfilingDataDirectory();
    Varn::NativeFileUtils::ToNativePath(path);
    Varn::NativeFileUtils::AppendPath(path, name + ".zds");
    return true;
}

Varn::UtfString GetNextCampaignMission(const Varn::UtfString& current, const Varn::UtfString& campaign)
{
    CampaignsDb::MissionList missions;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    if (campaigns == nullptr || !campaigns->GetCampaignMissions(campaign, missions))
    {
        Varn::Log(("Error: no campaign named \"" + campaign + "\": no next mission").c_str(), VARN_SOURCE,
                  __LINE__);
        return Varn::UtfString();
    }
    if (missions.empty())
        return Varn::UtfString();
    for (size_t i = 0; i < missions.size(); ++i)
    {
        if (missions[i] == current)
            return i + 1 < missions.size() ? missions[i + 1] : missions.front();
    }
    return missions.front();
}
} // namespace Tarvik
