#pragma once
// The background music player as far as the game drives it today: named
// playlists are selected, and listeners registered by the game may replace a
// selected playlist by another before it starts. Playback itself (tracks,
// fades, dialog ducking) comes with the music back end.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <mutex>

namespace Varn
{
class SoundDb;
class SoundLibrary;

// A listener asked for every playlist about to start.
class PlatformMusicPlayerPlaylistChangeCallback
{
public:
    virtual ~PlatformMusicPlayerPlaylistChangeCallback() {}
    // The playlist to start in place of `requested` (which may be returned
    // unchanged). Runs on the thread that starts the playlist.
    virtual UtfString OnPlaylistChange(const UtfString& requested) = 0;
    // A line for the sound overlay.
    virtual UtfString GetStatusText() { return UtfString(); }
};

class PlatformMusicPlayerBase : public RefCounter
{
public:
    PlatformMusicPlayerBase() = default;
    ~PlatformMusicPlayerBase() override = default;
    PlatformMusicPlayerBase(const PlatformMusicPlayerBase&) = delete;
    PlatformMusicPlayerBase& operator=(const PlatformMusicPlayerBase&) = delete;

    // Listeners are asked in the order they were added; not owned.
    void AddPlaylistChangeCallback(PlatformMusicPlayerPlaylistChangeCallback* callback);
    // Forgets every registration of the listener. A listener being asked on
    // another thread is let finish first, so the caller may destroy the
    // listener as soon as this returns. Must not be called from a listener.
    void RemovePlaylistChangeCallback(PlatformMusicPlayerPlaylistChangeCallback* callback);

    // Passes the name through every listener (each gets the previous one's
    // answer) and makes the result the current playlist, reached over
    // fadeSeconds. Listeners must not select a playlist themselves.
    virtual void SelectPlaylist(const UtfString& name, float fadeSeconds);

    // ---- Playlists, as the definition scripts declare them ----
    // Gives the playlist a gain entry of 1.0, or sets its entry back to 1.0;
    // makes no file set.
    virtual void AddPlaylist(const UtfString& name);
    // Adds the file to the playlist's set (made when missing); a file already
    // there stays once. Makes no gain entry.
    virtual void AddFile(const UtfString& playlist, const UtfString& file);
    // Sets the gain entry, made when missing.
    virtual void SetPlaylistGain(const UtfString& playlist, float gain);
    // Appends the name of every playlist with a gain entry, in name order.
    virtual void GetPlaylistNames(Vector<UtfString>& names) const;
    // The playlist's files in byte order; empty when it has none.
    Vector<UtfString> GetPlaylistFiles(const UtfString& playlist) const;
    // False when the playlist has no gain entry.
    bool GetPlaylistGain(const UtfString& playlist, float& gain) const;
    // Makes every file of every playlist with a gain entry a streamed sound
    // definition of that gain, named after the file (playlists in name
    // order, files in byte order); a playlist without files gets an empty
    // set. A name that is defined already keeps its definition.
    void RegisterPlaylistSounds(SoundDb& db);
    // Called by the library's precache once the scripts are read: the
    // playlists' files become sound definitions of the process's database.
    virtual void Attach(SoundLibrary* library);

    // The playlist the last selection settled on; empty before any.
    UtfString GetCurrentPlaylist() const;
    float GetLastFadeSeconds() const;
    // The listeners' status lines, in listener order.
    UtfString GetStatusText() const;

private:
    // Held while a listener runs, so that removal waits for it.
    mutable std::mutex m_lock;
    SmallVector<PlatformMusicPlayerPlaylistChangeCallback*, 1> m_callbacks;
    UtfString m_currentPlaylist;
    float m_lastFadeSeconds = 0.0f;
    // Guards the two playlist tables: scripts fill them while the player may
    // be read on the audio thread.
    mutable std::mutex m_playlistLock;
    Map<UtfString, Set<UtfString>> m_playlists;
    Map<UtfString, float> m_playlistGains;
};
} // namespace Varn
