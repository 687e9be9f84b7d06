#pragma once
// Chooses the mission music: the intense playlist while many enemy units are
// alive, the normal one otherwise, each playing a minimum time before the
// controller switches again.
//
// The music player asks the controller on whatever thread starts a playlist,
// while the local server updates it on its own thread and the sound overlay
// reads its status on a third. So every member is guarded by one lock, the
// mission flow is read only by Update (on the server's thread, which owns
// it) and the others use the count Update read last, and the player is
// called outside the lock: the player holds its own lock while it asks us.
#include "varn/UtfString.h"

#include "varn/sound/PlatformMusicPlayerBase.h"

#include <cstdint>
#include <mutex>

namespace Tarvik
{
class MissionFlow;

class MissionPlaylistController : public Varn::PlatformMusicPlayerPlaylistChangeCallback
{
public:
    static constexpr const char* NORMAL_PLAYLIST = "music/mission";
    static constexpr const char* INTENSE_PLAYLIST = "music/mission_intense";
    static constexpr float SWITCH_FADE_SECONDS = 2.0f;

    // Neither is owned; both outlive the controller. Reads the thresholds
    // from the configuration and the flow's count once; to be built on the
    // thread that owns the flow.
    MissionPlaylistController(MissionFlow* missionFlow, Varn::PlatformMusicPlayerBase* musicPlayer);

    // A mission playlist about to start becomes the one that suits the
    // enemies alive when the mission music begins, and is passed unchanged
    // while it plays; any other playlist ends the mission music.
    Varn::UtfString ResolvePlaylist(const Varn::UtfString& requested) override;
    // "Enemy units: N" and a line break; empty without live enemies.
    Varn::UtfString GetDebugText() override;

    // Every tick of the local server with the tick's real seconds: reads the
    // flow and switches playlists when the count has crossed a threshold.
    void Update(float dt);

    bool IsActive() const;
    bool IsIntense() const;

private:
    Varn::UtfString ChooseForCount(uint32_t liveUnits);

    MissionFlow* m_missionFlow;
    Varn::PlatformMusicPlayerBase* m_musicPlayer;
    float m_checkTimer = 0.0f;
    float m_playlistAge = 0.0f;
    bool m_intense = false;
    int32_t m_enableCount = 30;
    float m_disableCount = 30.0f;
    float m_minimumInterval = 3.0f;
    float m_minimumLifetime = 10.0f;
    Varn::UtfString m_normalPlaylist;
    Varn::UtfString m_intensePlaylist;
    bool m_active = false;
    // The flow's count as Update read it last.
    uint32_t m_liveEnemyUnits = 0;
    mutable std::mutex m_lock;
};
} // namespace Tarvik
