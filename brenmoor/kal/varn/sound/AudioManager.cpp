#include "varn/sound/AudioManager.h"
#include "varn/container/Map.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "varn/base/Errors.h"
#include "varn/sound/SoundDb.h"

namespace Varn
{
namespace
{
constexpr int32_t MANAGER_SHUTDOWN_ATTEMPTS = 1000;

bool MatchesBus(const AudioSource& source, AudioBus bus)
{
    return bus == AudioBus::ALL || source.IsOnBus(bus);
}

uint32_t FileKey(const UtfString& path)
{
    return IdString(path).GetValue();
}
} // namespace

AudioManager::AudioManager(AudioBase* audio)
    : m_audio(audio), m_loader(audio != nullptr ? audio->GetLoader() : nullptr),
      m_streamFactory(audio != nullptr ? audio->GetStreamFactory() : nullptr), m_cache(16), m_bytesCached(0),
      m_groups(16)
{
    m_cache.max_load_factor(1.0f);
    m_groups.max_load_factor(1.0f);
}

AudioManager::~AudioManager()
{
    if (m_audio != nullptr)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            for (AudioSource* source : m_liveSources)
                source->SetState(AudioSource::STOP);
        }
        m_audio->ReleaseFreeVoices();
        int32_t attempts = 0;
        while (GetLiveSourceCount() != 0 && attempts < MANAGER_SHUTDOWN_ATTEMPTS)
        {
            std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(1));
            m_audio->Update(0.001f);
            m_audio->ReleaseFreeVoices();
            RemoveFinishedSources();
            ++attempts;
        }
        const int32_t unused = MANAGER_SHUTDOWN_ATTEMPTS - attempts;
        std::this_thread::sleep_until(std::chrono::system_clock::now() +
                                      std::chrono::milliseconds(1 + unused / 32));
        m_audio->Update(0.001f);
    }
    m_liveSources.clear();
    m_groups.clear();
    m_cache.clear();
}

void AudioManager::CacheFile(const UtfString& path)
{
    if (m_loader == nullptr || m_audio == nullptr)
        return;
    std::unique_lock<std::mutex> files;
    if (m_loader->IsThreaded())
        files = m_loader->LockFiles();
    AudioFormat format;
    IntrusivePtr<AudioFile> file = m_loader->OpenFile(path, format);
    if (files.owns_lock())
        files.unlock();
    if (!file)
    {
        if (enable_logs)
            Log((UtfString("Error: Unable to open audio file: ") + path).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    const int32_t decoded = file->GetSize();
    const uint32_t size = decoded > 0 ? static_cast<uint32_t>(decoded) : 0;
    std::unique_ptr<AudioBuffer> buffer = m_audio->CreateBuffer(format, size, file.get());
    m_bytesCached += size;
    if (enable_logs)
        Log(UtfString::Format("Audio: caching '%s', %.1fMB", path.c_str(),
                              static_cast<double>(static_cast<float>(size / 1024) / 1024.0f))
                .c_str(),
            VARN_SOURCE, __LINE__);
    file = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_cache[FileKey(path)] = std::move(buffer);
}

AudioBuffer* AudioManager::FindBuffer(const UtfString& path)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_cache.find(FileKey(path));
    return found != m_cache.end() ? found->second.get() : nullptr;
}

uint16_t AudioManager::ChooseCurve(const SoundDef& def)
{
    DistanceCurveFactory* factory = m_audio->GetDistanceCurveFactory();
    if (factory == nullptr)
        return m_audio->GetDefaultDistanceCurveId();
    if (!factory->IsValidCurve(def.m_referenceDistance, def.m_rolloffFactor))
    {
        // A definition's numbers out of the curve's domain: the sound plays
        // with the default curve instead of stopping the program.
        if (enable_logs)
            Log(UtfString::Format("Error: sound %s has no distance curve for referenceDistance %g, "
                                  "rolloffFactor %g; the default curve is used",
                                  def.m_name.GetString(), static_cast<double>(def.m_referenceDistance),
                                  static_cast<double>(def.m_rolloffFactor))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return m_audio->GetDefaultDistanceCurveId();
    }
    return factory->FindOrCreateCurveId(def.m_referenceDistance, def.m_rolloffFactor);
}

IntrusivePtr<AudioSource> AudioManager::CreateSourceCopy(const SoundDef& def, const UtfString& path)
{
    if (m_audio == nullptr)
        return IntrusivePtr<AudioSource>();
    const uint32_t key = FileKey(path);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (def.m_instanceLimit != 0)
    {
        const auto group = m_groups.find(def.m_group.GetValue());
        if (group != m_groups.end())
        {
            uint32_t count = 0;
            for (const IntrusivePtr<AudioSource>& source : group->second)
            {
                const SoundDef* made = source->GetDef();
                if (made != nullptr && made->m_name == def.m_name)
                    ++count;
            }
            if (count >= def.m_instanceLimit)
                return IntrusivePtr<AudioSource>();
        }
    }

    IntrusivePtr<AudioSource> source;
    if (def.m_streaming)
    {
        AudioFormat format;
        uint32_t size = 0;
        // A file that cannot be read would make a source that never plays.
        if (m_loader != nullptr && m_streamFactory != nullptr && m_loader->GetMetadata(path, format, size))
        {
            source = m_audio->CreateStreamSource(&def, format, key);
            if (source)
            {
                source->SetStream(m_streamFactory->CreateStream(path, source.get()));
                source->SetFileName(path);
            }
        }
    }
    else
    {
        // Only a file that was cached gives a source: one without a buffer
        // would have nothing to play.
        const auto cached = m_cache.find(key);
        if (cached != m_cache.end() && cached->second)
            source = m_audio->CreateBufferSource(&def, cached->second.get(), key);
    }
    if (!source)
    {
        if (enable_logs)
        {
            UtfString line("SND ERROR @ CreateSourceCopy: ");
            line += def.m_name.GetString();
            line += " ";
            if (def.m_streaming)
                line += "streamed ";
            if (def.m_looping)
                line += "looped ";
            Log(line.c_str(), VARN_SOURCE, __LINE__);
        }
        return IntrusivePtr<AudioSource>();
    }

    source->SetVolume(def.m_gain);
    if (source->GetVoice())
        source->ApplyVolume();
    source->SetLooping(def.m_looping);
    // The definition's pitch, and whether the game may change it while the
    // sound plays (a beam's loop follows its damage).
    source->SetRuntimeFrequencyControl(def.m_freqRatioRuntimeControl);
    source->SetBaseFrequencyRatio(def.m_freqRatio);
    source->SetCurveId(ChooseCurve(def));
    m_groups[def.m_group.GetValue()].push_back(source);
    m_liveSources.insert(source.get());
    return source;
}

void AudioManager::PrecacheAll()
{
    if (const SoundDb* db = SoundDb::Instance())
        PrecacheAll(*db);
}

void AudioManager::PrecacheAll(const SoundDb& db)
{
    Map<UtfString, bool> paths;
    for (const auto& entry : db.GetSounds())
    {
        for (const UtfString& file : entry.second.m_files)
            paths[file] = entry.second.m_streaming;
    }
    for (const auto& path : paths)
    {
        if (path.second)
        {
            AudioFormat format;
            uint32_t size = 0;
            if (m_loader != nullptr)
                m_loader->GetMetadata(path.first, format, size);
        }
        else if (FindBuffer(path.first) == nullptr)
        {
            // A file cached by an earlier precache keeps its buffer: sources
            // made since may be playing from it.
            CacheFile(path.first);
        }
    }
    if (enable_logs)
        Log(UtfString::Format("Audio cache size: %.1fMB",
                              static_cast<double>(static_cast<float>(m_bytesCached >> 10) / 1024.0f))
                .c_str(),
            VARN_SOURCE, __LINE__);
}

uint32_t AudioManager::GetGroupSourceCount(IdString group)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_groups.find(group.GetValue());
    return found != m_groups.end() ? static_cast<uint32_t>(found->second.size()) : 0;
}

uint32_t AudioManager::GetLiveSourceCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<uint32_t>(m_liveSources.size());
}

void AudioManager::StopSources(AudioBus bus)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (AudioSource* source : m_liveSources)
        {
            if (MatchesBus(*source, bus))
                source->SetState(AudioSource::STOP);
        }
    }
    if (m_audio != nullptr)
        m_audio->ReleaseFreeVoices();
}

void AudioManager::StopSound(IdString name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (AudioSource* source : m_liveSources)
    {
        const SoundDef* def = source->GetDef();
        if (def != nullptr && def->m_name == name)
            source->SetState(AudioSource::STOP);
    }
}

void AudioManager::PauseSources(AudioBus bus)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (AudioSource* source : m_liveSources)
    {
        if (source->GetState() != AudioSource::PAUSED && MatchesBus(*source, bus))
            source->SetState(AudioSource::PAUSE);
    }
}

void AudioManager::ResumeSources(AudioBus bus)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (AudioSource* source : m_liveSources)
    {
        if (source->GetState() == AudioSource::PAUSED && MatchesBus(*source, bus))
            source->SetState(AudioSource::PLAY);
    }
}

void AudioManager::RemoveFinishedSources()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Every live source is in exactly one group list; a source's state is
    // read once, so the set and the lists stay in step while it changes.
    for (auto& group : m_groups)
    {
        SourceList& list = group.second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const IntrusivePtr<AudioSource>& source)
                                  {
                                      if (source->GetState() != AudioSource::STOPPED)
                                          return false;
                                      m_liveSources.erase(source.get());
                                      return true;
                                  }),
                   list.end());
    }
}

void AudioManager::Reset()
{
    if (m_audio != nullptr)
        m_audio->PurgeSources(false);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_liveSources.clear();
    m_groups.clear();
}
} // namespace Varn
