#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/container/Map.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/sound/SoundDb.h"

#include <algorithm>
#include <sstream>

namespace Varn
{
void PlatformMusicPlayerBase::SelectPlaylist(const UtfString& name, float fadeTime)
{
    if (enable_logs)
    {
        Log(("SelectPlaylist( " + name + " )").c_str(), VARN_SOURCE, __LINE__);
        std::ostringstream line;
        line << "  fadeTime = " << fadeTime;
        Log(line.str().c_str(), VARN_SOURCE, __LINE__);
    }
    switch (m_state)
    {
    case IDLE:
    case STOPPED:
        StartPlaylist(name);
        m_currentPlaylist = name;
        break;
    case PLAYING:
    case HELD:
        if (name != m_currentPlaylist)
        {
            m_fadeRemaining = fadeTime;
            if (!m_dialogActive)
                m_savedVolume = GetVolume();
            m_pendingPlaylist = name;
            HandleCommand(SWITCH);
        }
        break;
    case FADING_OUT:
        m_pendingPlaylist = name;
        break;
    case SWITCHING:
        // The running fade keeps its time.
        if (name != m_pendingPlaylist)
            m_pendingPlaylist = name;
        break;
    }
}

void PlatformMusicPlayerBase::StartFadeOut()
{
    m_fadeRemaining = FADE_SECONDS;
    if (!m_dialogActive)
        m_savedVolume = GetVolume();
    m_state = FADING_OUT;
}

void PlatformMusicPlayerBase::HandleCommand(int32_t command)
{
    const bool playing = m_state == PLAYING || m_state == HELD;
    switch (command)
    {
    case STOP:
        if (m_state != IDLE && m_state != STOPPED)
        {
            PausePlayback();
            m_state = STOPPED;
        }
        break;
    case RESUME:
        if (m_state == FADING_OUT)
        {
            if (!m_pendingPlaylist.empty())
                m_state = SWITCHING;
            else
            {
                SetVolume(m_savedVolume);
                m_state = IsHeld() ? HELD : PLAYING;
            }
        }
        else if (m_state == SWITCHING)
        {
            if (!(m_fadeRemaining > 0.0f))
            {
                SwitchToPending();
                StartPlayback();
            }
        }
        else if (m_state == STOPPED)
        {
            if (!m_pendingPlaylist.empty())
                SwitchToPending();
            StartPlayback();
            SetVolume(m_savedVolume);
        }
        else if (m_state == IDLE || m_state == HELD)
            StartPlayback();
        break;
    case FADE_OUT:
        if (playing)
            StartFadeOut();
        else if (m_state == SWITCHING)
            m_state = FADING_OUT;
        break;
    case SWITCH:
        if (playing)
        {
            if (!m_dialogActive)
                m_savedVolume = GetVolume();
            m_state = SWITCHING;
        }
        else if (m_state == FADING_OUT)
            m_state = SWITCHING;
        break;
    case STOP_AFTER_FADE:
        if (playing)
            StartFadeOut();
        else if (m_state == FADING_OUT || m_state == SWITCHING)
        {
            PausePlayback();
            m_state = STOPPED;
        }
        break;
    default:
        break;
    }
}

void PlatformMusicPlayerBase::SwitchToPending()
{
    if (!m_pendingPlaylist.empty())
    {
        StartPlaylist(m_pendingPlaylist);
        m_currentPlaylist = m_pendingPlaylist;
        m_pendingPlaylist.clear();
    }
    SetVolume(m_dialogActive ? std::min(m_dialogMaxVolume, m_savedVolume) : m_savedVolume);
}

void PlatformMusicPlayerBase::Update(float dt)
{
    if (m_state == FADING_OUT)
    {
        m_fadeRemaining = std::max(0.0f, m_fadeRemaining - dt);
        if (!(m_fadeRemaining > 0.0f))
        {
            HandleCommand(STOP_AFTER_FADE);
            // The next start plays at the full volume.
            SetVolume(m_savedVolume);
        }
        else
            SetVolume(m_fadeRemaining * m_savedVolume * 0.5f);
    }
    else if (m_state == SWITCHING)
    {
        // The switch completes on the update after the one that ended the fade.
        if (!(m_fadeRemaining > 0.0f))
        {
            SwitchToPending();
            HandleCommand(RESUME);
        }
        else
        {
            m_fadeRemaining = std::max(0.0f, m_fadeRemaining - dt);
            SetVolume(m_fadeRemaining * m_savedVolume * 0.5f);
        }
    }
}

void PlatformMusicPlayerBase::BeginDialog()
{
    if (m_dialogActive)
        return;
    m_dialogActive = true;
    if (m_state == IDLE || m_state == PLAYING || m_state == HELD || m_state == STOPPED)
    {
        m_savedVolume = GetVolume();
        if (m_savedVolume > m_dialogMaxVolume)
            SetVolume(m_dialogMaxVolume);
    }
}

void PlatformMusicPlayerBase::EndDialog()
{
    if (!m_dialogActive)
        return;
    m_dialogActive = false;
    if ((m_state == IDLE || m_state == PLAYING || m_state == HELD || m_state == STOPPED) &&
        GetVolume() == m_dialogMaxVolume)
        SetVolume(m_savedVolume);
}

void PlatformMusicPlayerBase::AddListener(PlatformMusicPlayerPlaylistChangeCallback* listener)
{
    m_listeners.push_back(listener);
}

void PlatformMusicPlayerBase::RemoveListener(PlatformMusicPlayerPlaylistChangeCallback* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void PlatformMusicPlayerBase::AddPlaylist(const UtfString& name)
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    m_playlistGains[name] = 1.0f;
}

void PlatformMusicPlayerBase::AddFile(const UtfString& playlist, const UtfString& file)
{
    if (enable_logs)
        Log((UtfString("MUSIC | adding file ") + file + " to playlist: " + playlist).c_str(), VARN_SOURCE,
            __LINE__);
    std::lock_guard<std::mutex> guard(m_playlistLock);
    m_playlists[playlist].insert(file);
}

void PlatformMusicPlayerBase::SetPlaylistGain(const UtfString& playlist, float gain)
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    m_playlistGains[playlist] = gain;
}

void PlatformMusicPlayerBase::GetPlaylistNames(Vector<UtfString>& names) const
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    for (const auto& entry : m_playlistGains)
        names.push_back(entry.first);
}

bool PlatformMusicPlayerBase::CopyPlaylistFiles(const UtfString& playlist, Set<UtfString>& files) const
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    const auto found = m_playlists.find(playlist);
    if (found == m_playlists.end())
        return false;
    files = found->second;
    return true;
}

Vector<UtfString> PlatformMusicPlayerBase::GetPlaylistFiles(const UtfString& playlist) const
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    Vector<UtfString> files;
    const auto found = m_playlists.find(playlist);
    if (found != m_playlists.end())
        files.assign(found->second.begin(), found->second.end());
    return files;
}

bool PlatformMusicPlayerBase::GetPlaylistGain(const UtfString& playlist, float& gain) const
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    const auto found = m_playlistGains.find(playlist);
    if (found == m_playlistGains.end())
        return false;
    gain = found->second;
    return true;
}

void PlatformMusicPlayerBase::RegisterPlaylistSounds(SoundDb& db)
{
    std::lock_guard<std::mutex> guard(m_playlistLock);
    for (const auto& entry : m_playlistGains)
    {
        for (const UtfString& file : m_playlists[entry.first])
        {
            SoundDef* def = db.AddSoundDef(IdString(file));
            if (def == nullptr)
                continue;
            def->m_streaming = true;
            def->m_gain = entry.second;
            def->AddFile(file);
        }
    }
}

void PlatformMusicPlayerBase::Attach(SoundLibrary* /*library*/)
{
    if (SoundDb* db = SoundDb::Instance())
        RegisterPlaylistSounds(*db);
}
} // namespace Varn
