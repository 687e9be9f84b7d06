#include "varn/sound/PlatformMusicPlayerBase.h"

#include <algorithm>

#include "varn/base/Errors.h"
#include "varn/sound/SoundDb.h"

namespace Varn
{
void PlatformMusicPlayerBase::AddPlaylistChangeCallback(PlatformMusicPlayerPlaylistChangeCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.push_back(callback);
}

void PlatformMusicPlayerBase::RemovePlaylistChangeCallback(
    PlatformMusicPlayerPlaylistChangeCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

void PlatformMusicPlayerBase::SelectPlaylist(const UtfString& name, float fadeSeconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    UtfString resolved = name;
    for (PlatformMusicPlayerPlaylistChangeCallback* callback : m_callbacks)
        resolved = callback->OnPlaylistChange(resolved);
    m_currentPlaylist = resolved;
    m_lastFadeSeconds = fadeSeconds;
}

UtfString PlatformMusicPlayerBase::GetCurrentPlaylist() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_currentPlaylist;
}

float PlatformMusicPlayerBase::GetLastFadeSeconds() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastFadeSeconds;
}

UtfString PlatformMusicPlayerBase::GetStatusText() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    UtfString text;
    for (PlatformMusicPlayerPlaylistChangeCallback* callback : m_callbacks)
        text += callback->GetStatusText();
    return text;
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
