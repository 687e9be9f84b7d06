#include "varn/sound/AudioBase.h"

#include "varn/base/Errors.h"
#include "varn/perf/Profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace Varn
{
namespace
{
// Sound effects leave this many voices to music and dialog.
constexpr uint32_t SFX_RESERVED_VOICES = 5;
constexpr int32_t SHUTDOWN_ATTEMPTS = 1000;

template <class T>
void RemoveSwapLast(Vector<T>& table, size_t index)
{
    if (index + 1 != table.size())
        table[index] = std::move(table.back());
    table.pop_back();
}
} // namespace

AudioBase::AudioBase(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit)
    : m_outputChannels(0), m_bufferSources(), m_streamedSources(), m_lock(), m_voiceLimit(voiceLimit),
      m_busCount(3), m_loader(), m_streamFactory(), m_fileSystem(fileSystem), m_busVolumes{1.0f, 1.0f, 1.0f},
      m_usedVoices(), m_freeVoices()
{
    // Playing sounds does not allocate.
    m_bufferSources.reserve(voiceLimit);
    m_streamedSources.reserve(voiceLimit);
    m_usedVoices.reserve(voiceLimit);
    m_freeVoices.reserve(voiceLimit);
}

AudioBase::~AudioBase()
{
    m_musicPlayer = nullptr;
    m_defaultCurve = nullptr;
    m_lowPassCurve.store(nullptr);
    m_curveFactory.reset();
    m_freeVoices.clear();
    m_usedVoices.clear();
    m_listeners.clear();
    m_emitters.clear();
    m_bufferSources.clear();
    m_streamedSources.clear();
    // The factory refers to the loader; the loader's thread ends with it.
    m_streamFactory.reset();
    m_loader.reset();
}

int32_t AudioBase::Init(const SoundSettings& settings)
{
    m_busCount = 3;
    m_streamFactory.reset();
    m_loader.reset(new AudioLoader(m_fileSystem, settings.m_enabled));
    m_streamFactory.reset(new AudioStreamFactory(*m_loader));
    return 0;
}

void AudioBase::UpdateTable(Vector<IntrusivePtr<AudioSource>>& table, float dt)
{
    size_t i = 0;
    while (i < table.size())
    {
        IntrusivePtr<AudioSource> source = table[i];
        source->Update(dt);
        if (source->GetState() == AudioSource::STOPPED)
        {
            ReleaseVoice(source);
            RemoveSwapLast(table, i);
        }
        else
            ++i;
    }
}

void AudioBase::Update(float dt)
{
    uint32_t streamCount;
    uint32_t emitterCount;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        UpdateTable(m_streamedSources, dt);
        UpdateTable(m_bufferSources, dt);
        streamCount = static_cast<uint32_t>(m_streamedSources.size());
        // Stopped sources leave their emitters; an emitter of a one-off
        // positional sound goes with its last source.
        for (auto emitter = m_emitters.begin(); emitter != m_emitters.end();)
        {
            emitter->second->RemoveStoppedSources();
            if (emitter->second->IsAutoRelease() && emitter->second->GetSourceCount() == 0)
                emitter = m_emitters.erase(emitter);
            else
                ++emitter;
        }
        emitterCount = static_cast<uint32_t>(m_emitters.size());
    }
    if (m_loader)
        m_loader->DispatchPending();
    if (m_musicPlayer)
        m_musicPlayer->Update(dt);
    if (Profiler* profiler = Profiler::Get())
    {
        profiler->ReportValue("audio_stream_count", static_cast<float>(streamCount), 1);
        profiler->ReportValue("audio_emitter_count", static_cast<float>(emitterCount), 1);
        profiler->ReportValue("audio_total_voice_count", static_cast<float>(GetUsedVoiceCount()), 1);
    }
}

bool AudioBase::PurgeSources(bool force)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!force)
    {
        for (const Vector<IntrusivePtr<AudioSource>>* table : {&m_bufferSources, &m_streamedSources})
        {
            for (const IntrusivePtr<AudioSource>& source : *table)
            {
                if (source->GetState() != AudioSource::STOPPED)
                    return true;
            }
        }
    }
    for (IntrusivePtr<AudioSource> source : m_streamedSources)
        DestroySource(source);
    m_emitters.clear();
    m_streamedSources.clear();
    m_bufferSources.clear();
    return false;
}

void AudioBase::Shutdown()
{
    if (enable_logs)
        Log("Audio shutdown starts...", VARN_SOURCE, __LINE__);
    StopAllSources();
    if (m_musicPlayer)
    {
        m_musicPlayer->Detach();
        m_musicPlayer = nullptr;
    }
    int32_t attempts = 0;
    while (attempts < SHUTDOWN_ATTEMPTS && PurgeSources(false))
    {
        std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(1));
        Update(1.0f);
        ++attempts;
    }
    if (attempts == SHUTDOWN_ATTEMPTS)
    {
        if (enable_logs)
            Log("Warning: audio shutdown timed out!", VARN_SOURCE, __LINE__);
        PurgeSources(true);
    }
    else if (enable_logs)
    {
        char line[80];
        std::snprintf(line, sizeof(line), "Audio shutdown finished successfully in ~%dms", attempts);
        Log(line, VARN_SOURCE, __LINE__);
    }
    m_usedVoices.clear();
    m_freeVoices.clear();
}

void AudioBase::DestroySource(IntrusivePtr<AudioSource>& source)
{
    if (!source)
        return;
    if (source->GetState() != AudioSource::STOPPED && enable_logs)
    {
        UtfString line("Error: destroying not-stopped sound source: ");
        line += source->GetFileName();
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    source->SetStream(nullptr);
    source = nullptr;
}

int32_t AudioBase::PlaySource(const IntrusivePtr<AudioSource>& source, AudioBus bus, bool positional)
{
    if (!source)
        return 1;
    if (!source->GetVoice())
    {
        if (GetAvailableVoiceCount() == 0)
            return 2;
        AssignVoice(source, bus, positional);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!source->GetVoice())
        return 1;
    (source->IsStreaming() ? m_streamedSources : m_bufferSources).push_back(source);
    source->SetState(AudioSource::PLAY);
    return 0;
}

int32_t AudioBase::StopSource(const IntrusivePtr<AudioSource>& source)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (source)
        source->SetState(AudioSource::STOP);
    return 0;
}

int32_t AudioBase::PauseSource(const IntrusivePtr<AudioSource>& source)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (source)
        source->SetState(AudioSource::PAUSE);
    return 0;
}

int32_t AudioBase::ResumeSource(const IntrusivePtr<AudioSource>& source)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!source)
        return 1;
    if (source->GetVoice())
    {
        source->SetState(AudioSource::PLAY);
        return 0;
    }
    if (source->GetState() == AudioSource::STOPPED)
        return 2;
    if (enable_logs)
        Log("WARNING: Resumming source with no voice(channel) assigned!\nSource will be stopped.",
            VARN_SOURCE, __LINE__);
    source->SetState(AudioSource::STOP);
    return 1;
}

void AudioBase::StopAllSources()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const IntrusivePtr<AudioSource>& source : m_bufferSources)
        StopSource(source);
    for (const IntrusivePtr<AudioSource>& source : m_streamedSources)
        StopSource(source);
}

void AudioBase::SetDistanceScale(float scale)
{
    m_distanceScale = scale;
    if (m_curveFactory)
        m_curveFactory->SetMaxDistance(scale);
}

void AudioBase::SetDefaultDistanceCurve(float referenceDistance, float rolloffFactor)
{
    if (!m_curveFactory)
        return;
    if (!m_curveFactory->IsValidCurve(referenceDistance, rolloffFactor))
    {
        if (enable_logs)
            Log(UtfString::Format("Error: no distance curve for reference distance %g, rolloff %g",
                                  static_cast<double>(referenceDistance), static_cast<double>(rolloffFactor))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return;
    }
    m_defaultCurveId = m_curveFactory->FindOrCreateCurveId(referenceDistance, rolloffFactor);
    m_defaultCurve = m_curveFactory->GetCurveById(m_defaultCurveId);
}

bool AudioBase::SetLowPassParams(float referenceDistance, float rolloffFactor)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_curveFactory || !m_curveFactory->IsValidCurve(referenceDistance, rolloffFactor))
        return false;
    m_lowPassCurve.store(m_curveFactory->GetCurve(referenceDistance, rolloffFactor));
    return true;
}

void AudioBase::SetBusVolume(AudioBus bus, float volume)
{
    const uint32_t index = static_cast<uint32_t>(bus);
    if (index >= AUDIO_BUS_COUNT)
        return;
    m_busVolumes[index] = volume > 1.0f ? 1.0f : (volume < 0.0f ? 0.0f : volume);
    ApplyBusVolume(bus);
}

uint32_t AudioBase::GetAvailableVoiceCount()
{
    const uint32_t used = GetUsedVoiceCount();
    return used < m_voiceLimit ? m_voiceLimit - used : 0;
}

IntrusivePtr<AudioVoice> AudioBase::AcquireVoice(const AudioFormat& format, AudioBus bus, bool positional)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const uint32_t reserved = bus == AudioBus::SFX ? SFX_RESERVED_VOICES : 0;
    if (m_usedVoices.size() + reserved >= m_voiceLimit)
        return IntrusivePtr<AudioVoice>();
    const uint8_t busIndex = static_cast<uint8_t>(bus);
    IntrusivePtr<AudioVoice> voice;
    for (size_t i = 0; i < m_freeVoices.size(); ++i)
    {
        if (m_freeVoices[i]->CanServe(format, busIndex, positional))
        {
            voice = m_freeVoices[i];
            RemoveSwapLast(m_freeVoices, i);
            voice->Reuse(format, busIndex, positional);
            break;
        }
    }
    if (!voice)
    {
        if (!m_freeVoices.empty() && m_freeVoices.size() + m_usedVoices.size() == m_voiceLimit)
            m_freeVoices.pop_back();
        voice = CreateVoice(format, bus, positional);
    }
    if (voice)
    {
        voice->ResetLevelMatrix();
        m_usedVoices.push_back(voice);
    }
    return voice;
}

bool AudioBase::AssignVoice(const IntrusivePtr<AudioSource>& source, AudioBus bus, bool positional)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!source)
        return false;
    const IntrusivePtr<AudioVoice>& current = source->GetVoice();
    if (current)
    {
        if (current->bus == static_cast<uint8_t>(bus))
            return true;
        if (enable_logs)
            Log("SOUND: Warning: buss change", VARN_SOURCE, __LINE__);
        // The voice on the old bus goes back to the pool; left in use it
        // would hold a place of the limit for good.
        ReleaseVoice(source);
    }
    IntrusivePtr<AudioVoice> voice = AcquireVoice(source->GetFormat(), bus, positional);
    if (!voice)
        return false;
    source->SetVoice(voice);
    return true;
}

void AudioBase::ReleaseVoice(const IntrusivePtr<AudioSource>& source)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!source || !source->GetVoice())
        return;
    IntrusivePtr<AudioVoice> voice = source->GetVoice();
    voice->Flush(source.get());
    auto used = std::find(m_usedVoices.begin(), m_usedVoices.end(), voice);
    if (used != m_usedVoices.end())
        RemoveSwapLast(m_usedVoices, static_cast<size_t>(used - m_usedVoices.begin()));
    m_freeVoices.push_back(voice);
    source->SetVoice(nullptr);
}
} // namespace Varn
