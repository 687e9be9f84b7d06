#pragma once
// The background music player: named playlists of music files, one track at
// a time, two-second fades when the playlist changes or the music pauses,
// and a lowered volume while a dialog plays.
//
// The base holds the playlists and the state machine with its fades; a
// derived player plays the tracks (PlatformMusicPlayerEmulator). The state,
// the fades and the selection are driven from one thread: the one that runs
// the audio back end's update.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <mutex>

namespace Varn
{
class SoundDb;
class SoundLibrary;

// Asked for every playlist about to start; may name another one instead.
class PlatformMusicPlayerPlaylistChangeCallback
{
public:
    virtual ~PlatformMusicPlayerPlaylistChangeCallback() {}
    // The playlist to play in place of `name` (which may be returned unchanged).
    virtual UtfString ResolvePlaylist(const UtfString& name) = 0;
    // Appended to the player's debug text.
    virtual UtfString GetDebugText() { return UtfString(); }
};

class PlatformMusicPlayerBase : public RefCounter
{
public:
    enum State : int32_t
    {
        IDLE = 0,
        PLAYING = 1,
        HELD = 2,
        FADING_OUT = 3,
        SWITCHING = 4,
        STOPPED = 5
    };
    enum Command : int32_t
    {
        STOP = 0,
        RESUME = 1,
        FADE_OUT = 3,
        SWITCH = 4,
        STOP_AFTER_FADE = 5
    };
    // Every fade in the game lasts this long.
    static constexpr float FADE_SECONDS = 2.0f;

    PlatformMusicPlayerBase() = default;
    ~PlatformMusicPlayerBase() override = default;
    PlatformMusicPlayerBase(const PlatformMusicPlayerBase&) = delete;
    PlatformMusicPlayerBase& operator=(const PlatformMusicPlayerBase&) = delete;

    // Runs the fades.
    virtual void Update(float dt);
    // Joins the library's audio; the playlist files become sound definitions.
    virtual void Attach(SoundLibrary* library);
    virtual void SetDialogMaxVolume(float volume) { m_dialogMaxVolume = volume; }
    virtual void SetName(const UtfString& name) { m_name = name; }
    virtual void Detach() {}
    // Makes the playlist current, fading the music playing now out first;
    // the following Resume starts it.
    virtual void SelectPlaylist(const UtfString& name, float fadeTime);

    // ---- The playlist table, filled by the definition scripts ----
    // A playlist's gain entry, back at 1.0 when it exists.
    virtual void AddPlaylist(const UtfString& name);
    virtual void AddFile(const UtfString& playlist, const UtfString& file);
    virtual void SetPlaylistGain(const UtfString& playlist, float gain);
    // Appends every playlist name (of the gain entries), in ascending order.
    virtual void GetPlaylistNames(Vector<UtfString>& names) const;
    // The playlist's files in byte order; empty when it has none.
    Vector<UtfString> GetPlaylistFiles(const UtfString& playlist) const;
    // Copies the playlist's file set; false when it has none.
    bool CopyPlaylistFiles(const UtfString& playlist, Set<UtfString>& files) const;
    // False when the playlist has no gain entry.
    bool GetPlaylistGain(const UtfString& playlist, float& gain) const;
    // Each playlist with a gain entry gets a file set (empty when it had
    // none), and each of its files a streamed definition with the playlist's
    // gain; a definition already there is left as it is.
    void RegisterPlaylistSounds(SoundDb& db);

    virtual void HandleCommand(int32_t command);
    virtual void Resume() { HandleCommand(RESUME); }
    virtual void Pause() { HandleCommand(FADE_OUT); }
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // Lowers the music to the dialog ceiling while a dialog plays.
    virtual void BeginDialog();
    // Back to the volume from before the dialog, unless someone changed it meanwhile.
    virtual void EndDialog();
    // Listeners are asked in the order they were added; not owned.
    virtual void AddListener(PlatformMusicPlayerPlaylistChangeCallback* listener);
    // Forgets every registration of the listener.
    virtual void RemoveListener(PlatformMusicPlayerPlaylistChangeCallback* listener);
    virtual UtfString GetDebugText() = 0;
    virtual void PausePlayback() = 0;
    virtual void StartPlayback() = 0;
    virtual void StartPlaylist(const UtfString& name) = 0;
    virtual bool IsHeld() { return false; }

    State GetState() const { return m_state; }
    const UtfString& GetCurrentPlaylist() const { return m_currentPlaylist; }
    const UtfString& GetPendingPlaylist() const { return m_pendingPlaylist; }
    float GetFadeRemaining() const { return m_fadeRemaining; }
    float GetSavedVolume() const { return m_savedVolume; }
    float GetDialogMaxVolume() const { return m_dialogMaxVolume; }
    bool IsDialogActive() const { return m_dialogActive; }

protected:
    // The pending playlist becomes current, at the saved volume (under the
    // dialog ceiling while a dialog plays).
    void SwitchToPending();
    void StartFadeOut();

    SmallVector<PlatformMusicPlayerPlaylistChangeCallback*, 1> m_listeners;
    UtfString m_name;
    // Guards the two playlist tables: the scripts fill them on the resource
    // threads while the player may read them.
    mutable std::mutex m_playlistLock;
    Map<UtfString, Set<UtfString>> m_playlists;
    Map<UtfString, float> m_playlistGains;
    State m_state = IDLE;
    UtfString m_currentPlaylist;
    UtfString m_pendingPlaylist;
    float m_fadeRemaining = 0.0f;
    float m_savedVolume = 1.0f;
    float m_dialogMaxVolume = 0.3f;
    bool m_dialogActive = false;
};
} // namespace Varn
