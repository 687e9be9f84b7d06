#include "varn/sound/SoundLibrary.h"
#include "varn/container/UnorderedMap.h"

#include "varn/base/Errors.h"
#include "varn/math/Random.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/DistanceCurveFactory.h"
#include "varn/sound/PlatformMusicPlayerBase.h"

#include <algorithm>

namespace Varn
{
namespace
{
// The file each definition played last, shared by every library. Only the
// thread that plays sounds touches it.
UnorderedMap<IdString, uint64_t>& LastPicks()
{
    static UnorderedMap<IdString, uint64_t> picks;
    return picks;
}

// One of the files, uniformly, but never the one the definition played last.
size_t PickFile(const SoundDef& def)
{
    const size_t count = def.m_files.size();
    if (count < 2)
        return 0;
    Random::Engine& engine = Random::GetEngine();
    UnorderedMap<IdString, uint64_t>& picks = LastPicks();
    const auto last = picks.find(def.m_name);
    size_t index = Random::UniformInt(engine, static_cast<uint32_t>(count));
    if (last != picks.end())
    {
        while (index == last->second)
            index = Random::UniformInt(engine, static_cast<uint32_t>(count));
    }
    picks[def.m_name] = index;
    return index;
}
} // namespace

SoundLibrary::SoundLibrary(AudioManager* manager)
    : m_audio(manager != nullptr ? manager->GetAudio() : nullptr), m_manager(manager)
{
}

SoundLibrary::~SoundLibrary()
{
    if (m_manager != nullptr)
    {
        m_manager->StopSources(AudioBus::ALL);
        m_manager->Reset();
    }
}

IntrusivePtr<AudioSource> SoundLibrary::CreateSource(IdString sound)
{
    const SoundDb* db = SoundDb::Instance();
    if (m_manager == nullptr || !m_audio || db == nullptr || m_audio->GetAvailableVoiceCount() == 0)
        return IntrusivePtr<AudioSource>();
    const SoundDef& def = *db->GetSoundDef(sound);
    const SoundGroupDef& group = *db->GetGroupDef(def.m_group);
    if (def.m_files.empty())
    {
        if (enable_logs)
        {
            const UtfString line = UtfString("Sound definition not found or empty: ") + sound.GetString();
            Log(line.c_str(), VARN_SOURCE, __LINE__);
        }
        return IntrusivePtr<AudioSource>();
    }
    // A full group refuses; nothing playing is stopped to make room.
    if (group.m_maxCount != 0 && m_manager->GetGroupSourceCount(def.m_group) >= group.m_maxCount)
        return IntrusivePtr<AudioSource>();
    IntrusivePtr<AudioSource> source = m_manager->CreateSourceCopy(def, def.m_files[PickFile(def)]);
    if (!source)
        return source;
    source->SetVolume(def.m_gain);
    if (source->GetVoice())
        source->ApplyVolume();
    return source;
}

IntrusivePtr<AudioSource> SoundLibrary::Play(IdString sound, AudioBus bus)
{
    IntrusivePtr<AudioSource> source = CreateSource(sound);
    // A source that got no voice is not playing: the caller gets nothing.
    if (source && m_audio->PlaySource(source, bus, false) != 0)
        source = nullptr;
    return source;
}

void SoundLibrary::QueuePlay(IdString sound, AudioBus bus)
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    m_queue.push_back(PlayCmd{sound, bus});
}

size_t SoundLibrary::GetQueuedCount()
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    return m_queue.size();
}

void SoundLibrary::ProcessQueue()
{
    for (;;)
    {
        PlayCmd command;
        {
            std::lock_guard<std::mutex> guard(m_queueMutex);
            if (m_queue.empty())
                break;
            command = m_queue.front();
            m_queue.pop_front();
        }
        // Outside the lock: producers never wait for the audio side.
        Play(command.sound, command.bus);
    }
    if (m_manager != nullptr)
        m_manager->RemoveFinishedSources();
}

IntrusivePtr<AudioSource> SoundLibrary::PlayAt(IdString sound, IntrusivePtr<AudioEmitter>& emitter,
                                               const Math::Vector3<float>& position)
{
    IntrusivePtr<AudioSource> source = CreateSource(sound);
    if (!source || !m_audio->AssignVoice(source, AudioBus::SFX, true))
        return IntrusivePtr<AudioSource>();
    if (!emitter)
    {
        uint32_t id = 0;
        emitter = m_audio->CreateEmitter(id);
        if (!emitter)
        {
            m_audio->ReleaseVoice(source);
            return IntrusivePtr<AudioSource>();
        }
        // The back end lets it go once its sounds have ended.
        emitter->SetAutoRelease(true);
        emitter->SetPosition(position);
    }
    DistanceCurve* curve = nullptr;
    if (DistanceCurveFactory* curves = m_audio->GetDistanceCurveFactory())
    {
        if (source->GetCurveId() < curves->GetCurveCount())
            curve = curves->GetCurveById(source->GetCurveId());
    }
    emitter->AddSource(source, curve);
    m_audio->PositionSource(emitter, source);
    if (m_audio->PlaySource(source, AudioBus::SFX, false) != 0)
        return IntrusivePtr<AudioSource>();
    return source;
}

IntrusivePtr<AudioSource> SoundLibrary::PlayAt(IdString sound, const Math::Vector3<float>& position)
{
    IntrusivePtr<AudioEmitter> emitter;
    return PlayAt(sound, emitter, position);
}

int32_t SoundLibrary::Stop(IntrusivePtr<AudioSource>& source)
{
    return m_audio ? m_audio->StopSource(source) : 0;
}

void SoundLibrary::StopAllInstances(IdString sound)
{
    if (m_manager != nullptr)
        m_manager->StopSound(sound);
}

void SoundLibrary::StopAll()
{
    if (m_manager != nullptr)
        m_manager->StopSources(AudioBus::ALL);
}

float SoundLibrary::GetSoundDuration(IdString sound)
{
    const SoundDb* db = SoundDb::Instance();
    AudioLoader* loader = m_manager != nullptr ? m_manager->GetLoader() : nullptr;
    if (db == nullptr)
        return 0.0f;
    float longest = 0.0f;
    for (const UtfString& file : db->GetSoundDef(sound)->m_files)
    {
        AudioFormat format;
        uint32_t size = 0;
        IntrusivePtr<AudioFileMetadata> metadata;
        if (loader != nullptr)
            metadata = loader->GetMetadata(file, format, size);
        const int64_t bytesPerSecond =
            static_cast<int64_t>(format.bitsPerSample / 8) * format.channels * format.sampleRate;
        if (!metadata || bytesPerSecond <= 0)
        {
            if (enable_logs)
                Log(("Missing file: " + file).c_str(), VARN_SOURCE, __LINE__);
            continue;
        }
        longest = std::max(longest, static_cast<float>(size) / static_cast<float>(bytesPerSecond));
    }
    return longest;
}

bool SoundLibrary::SelectMusicPlaylist(const UtfString& name, float fadeTime)
{
    PlatformMusicPlayerBase* player = GetMusicPlayer();
    if (player == nullptr)
        return false;
    player->SelectPlaylist(name, fadeTime);
    player->Resume();
    return true;
}

PlatformMusicPlayerBase* SoundLibrary::GetMusicPlayer() const
{
    return m_audio ? m_audio->GetMusicPlayer().get() : nullptr;
}
} // namespace Varn
