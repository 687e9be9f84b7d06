#include "varn/sound/PlatformMusicPlayerEmulator.h"
#include "varn/container/Map.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/math/Random.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

namespace Varn
{
namespace
{
void LogMusic(const UtfString& line, int32_t sourceLine)
{
    if (enable_logs)
        Log(line.c_str(), VARN_SOURCE, sourceLine);
}

bool IsSounding(const AudioSource& source)
{
    return source.GetState() == AudioSource::PLAYING || source.GetState() == AudioSource::STARTING;
}
} // namespace

PlatformMusicPlayerEmulator::~PlatformMusicPlayerEmulator()
{
    // A track that outlives the player must not call back into it.
    if (m_source)
        m_source->SetEndCallback(AudioSource::EndCallback());
}

void PlatformMusicPlayerEmulator::Update(float dt)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_audio == nullptr)
        return;
    PlatformMusicPlayerBase::Update(dt);
    // Held here: a track that ends in its update is replaced meanwhile.
    const IntrusivePtr<AudioSource> track = m_source;
    if (track)
        track->Update(dt);
    if (m_trackEnded.exchange(false, std::memory_order_acq_rel))
        Restart();
}

void PlatformMusicPlayerEmulator::SelectPlaylist(const UtfString& name, float fadeTime)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::SelectPlaylist(name, fadeTime);
}

void PlatformMusicPlayerEmulator::HandleCommand(int32_t command)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::HandleCommand(command);
}

void PlatformMusicPlayerEmulator::BeginDialog()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::BeginDialog();
}

void PlatformMusicPlayerEmulator::EndDialog()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::EndDialog();
}

void PlatformMusicPlayerEmulator::Attach(SoundLibrary* library)
{
    m_cache = library != nullptr ? library->GetAudioManager() : nullptr;
    m_audio = m_cache != nullptr ? m_cache->GetAudio() : nullptr;
    if (m_audio != nullptr)
        m_audio->SetMusicVolume(m_detachedVolume);
    PlatformMusicPlayerBase::Attach(library);
}

void PlatformMusicPlayerEmulator::StopTrack()
{
    if (!m_source)
        return;
    m_source->SetEndCallback(AudioSource::EndCallback());
    LogMusic("SND|Music stop.", __LINE__);
    m_audio->StopSource(m_source);
}

void PlatformMusicPlayerEmulator::Detach()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_audio != nullptr)
        StopTrack();
    m_source = nullptr;
    m_audio = nullptr;
    m_cache = nullptr;
}

void PlatformMusicPlayerEmulator::SetVolume(float volume)
{
    if (m_audio != nullptr)
        m_audio->SetMusicVolume(volume);
    else
        m_detachedVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

float PlatformMusicPlayerEmulator::GetVolume()
{
    return m_audio != nullptr ? m_audio->GetMusicVolume() : m_detachedVolume;
}

UtfString PlatformMusicPlayerEmulator::GetDebugText()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    UtfString text;
    if (!m_playlist.empty())
        text += "PLAYING: " + m_playlist + " - ";
    text += m_currentFile;
    if (!m_pendingPlaylist.empty())
        text += " -> " + m_pendingPlaylist + UtfString::Format(" in %.2f sec.", m_fadeRemaining);
    text += "\n";
    for (PlatformMusicPlayerPlaylistChangeCallback* listener : m_listeners)
        text += listener->GetDebugText();
    return text;
}

void PlatformMusicPlayerEmulator::PausePlayback()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LogMusic("SND|Music pause: '" + m_playlist + "' playlist.", __LINE__);
    if (m_audio != nullptr && m_source)
        m_audio->PauseSource(m_source);
}

void PlatformMusicPlayerEmulator::StartPlaylist(const UtfString& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    UtfString resolved = name;
    for (PlatformMusicPlayerPlaylistChangeCallback* listener : m_listeners)
        resolved = listener->ResolvePlaylist(resolved);
    if (resolved != m_playlist)
    {
        m_playlist = resolved;
        m_restartRequested = true;
    }
}

void PlatformMusicPlayerEmulator::AddListener(PlatformMusicPlayerPlaylistChangeCallback* listener)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::AddListener(listener);
}

void PlatformMusicPlayerEmulator::RemoveListener(PlatformMusicPlayerPlaylistChangeCallback* listener)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PlatformMusicPlayerBase::RemoveListener(listener);
}

void PlatformMusicPlayerEmulator::StartPlayback()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Without a free voice the request waits for the next call.
    if (m_audio == nullptr || m_audio->GetAvailableVoiceCount() == 0)
        return;
    if (!m_restartRequested)
    {
        if (!m_source)
            return;
        if (m_source->GetState() == AudioSource::PAUSED)
        {
            m_audio->ResumeSource(m_source);
            m_state = PLAYING;
        }
        else if (IsSounding(*m_source))
        {
            LogMusic("SND|Music already playing: '" + m_playlist + "' playlist.", __LINE__);
            m_state = PLAYING;
        }
        return;
    }

    StopTrack();
    m_source = nullptr;
    m_trackEnded.store(false, std::memory_order_release);
    m_restartRequested = false;
    Set<UtfString> choices;
    if (m_playlist.empty() || !CopyPlaylistFiles(m_playlist, choices))
        return;
    if (choices.empty())
    {
        // Declared without files: there is nothing to play from it.
        LogMusic("SND|Music playlist has no files: '" + m_playlist + "' playlist.", __LINE__);
        return;
    }
    if (choices.size() > 1)
        choices.erase(m_currentFile);
    auto chosen = choices.begin();
    if (choices.size() > 1)
        std::advance(chosen, Random::UniformInt(Random::GetEngine(), static_cast<uint32_t>(choices.size())));
    const UtfString file = *chosen;

    const SoundDb* db = SoundDb::Instance();
    if (db != nullptr && m_cache != nullptr)
        m_source = m_cache->CreateSourceCopy(*db->GetSoundDef(IdString(file)), file);
    m_currentFile = file;
    if (m_source && !IsSounding(*m_source))
    {
        m_source->SetLooping(false);
        m_source->SetEndCallback(&PlatformMusicPlayerEmulator::OnTrackEnd);
        LogMusic("SND|Music play: " + file + " of '" + m_playlist + "' playlist.", __LINE__);
        m_audio->PlaySource(m_source, AudioBus::MUSIC, false);
        m_state = PLAYING;
    }
}

void PlatformMusicPlayerEmulator::Restart()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LogMusic("SND|Music restart.", __LINE__);
    m_restartRequested = true;
    // The ended track is let go, not stopped again; it has stopped, so its
    // callback does not run again.
    m_source = nullptr;
    StartPlayback();
}

int32_t PlatformMusicPlayerEmulator::OnTrackEnd(AudioSource* source)
{
    // The player of the back end the track played on.
    AudioBase* audio = source != nullptr ? source->GetAudio() : nullptr;
    if (audio == nullptr)
        return 0;
    IntrusivePtr<PlatformMusicPlayerBase> player = audio->GetMusicPlayer();
    if (auto* emulator = dynamic_cast<PlatformMusicPlayerEmulator*>(player.get()))
        emulator->NoteTrackEnded();
    return 0;
}
} // namespace Varn
