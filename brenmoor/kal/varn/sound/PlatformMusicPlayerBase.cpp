#include "varn/sound/PlatformMusicPlayerBase.h"

#include <algorithm>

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
} // namespace Varn
