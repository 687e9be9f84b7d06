#include "tarvik/app/MissionPlaylistController.h"

#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/app/config/Config.h"

namespace Tarvik
{
MissionPlaylistController::MissionPlaylistController(MissionFlow* missionFlow,
                                                     Varn::PlatformMusicPlayerBase* musicPlayer)
    : m_missionFlow(missionFlow), m_musicPlayer(musicPlayer), m_normalPlaylist(NORMAL_PLAYLIST),
      m_intensePlaylist(INTENSE_PLAYLIST)
{
    // The keys keep the spelling the shipped configuration uses.
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<int32_t>("intence_mission_enable_units_count", m_enableCount, 30);
        config->GetValue<float>("intence_mission_disable_units_count", m_disableCount, 30.0f);
        config->GetValue<float>("intence_mission_minimum_interval", m_minimumInterval, 3.0f);
        config->GetValue<float>("intence_mission_minimum_playlist_lifetime", m_minimumLifetime, 10.0f);
    }
    if (m_missionFlow)
        m_liveEnemyUnits = m_missionFlow->CountLiveEnemyUnits();
}

Varn::UtfString MissionPlaylistController::ChooseForCount(uint32_t liveUnits)
{
    // The count is unsigned: a negative threshold is never exceeded.
    m_intense = liveUnits > static_cast<uint32_t>(m_enableCount);
    return m_intense ? m_intensePlaylist : m_normalPlaylist;
}

Varn::UtfString MissionPlaylistController::ResolvePlaylist(const Varn::UtfString& requested)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_playlistAge = 0.0f;
    if (requested != m_normalPlaylist && requested != m_intensePlaylist)
    {
        m_active = false;
        return requested;
    }
    if (m_active)
        return requested;
    m_active = true;
    return ChooseForCount(m_liveEnemyUnits);
}

Varn::UtfString MissionPlaylistController::GetDebugText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_liveEnemyUnits == 0)
        return Varn::UtfString();
    return Varn::UtfString::Format("Enemy units: %u\n", m_liveEnemyUnits);
}

void MissionPlaylistController::Update(float dt)
{
    Varn::UtfString next;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_missionFlow)
            m_liveEnemyUnits = m_missionFlow->CountLiveEnemyUnits();
        if (!m_active)
            return;
        m_checkTimer += dt;
        m_playlistAge += dt;
        if (!(m_checkTimer > m_minimumInterval))
            return;
        m_checkTimer = 0.0f;
        const uint32_t liveUnits = m_liveEnemyUnits;
        const bool settled = m_playlistAge > m_minimumLifetime;
        if (m_intense)
        {
            if (m_disableCount > static_cast<float>(liveUnits) && settled)
            {
                m_intense = false;
                next = m_normalPlaylist;
            }
        }
        else if (liveUnits > static_cast<uint32_t>(m_enableCount) && settled)
        {
            m_intense = true;
            next = m_intensePlaylist;
        }
    }
    // Outside the lock: the player asks ResolvePlaylist under its own lock,
    // which passes the name unchanged and restarts the playlist's age.
    if (!next.empty() && m_musicPlayer)
        m_musicPlayer->SelectPlaylist(next, SWITCH_FADE_SECONDS);
}

bool MissionPlaylistController::IsActive() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_active;
}

bool MissionPlaylistController::IsIntense() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_intense;
}
} // namespace Tarvik
