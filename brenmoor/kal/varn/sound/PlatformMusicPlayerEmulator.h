#pragma once
// The music player of the engine's own back ends: each track is a streamed
// source on the music bus, made through the audio cache from the sound
// definition that Attach registered for the file. When a track ends a random
// other track of the playlist follows.
#include "varn/sound/AudioSource.h"
#include "varn/sound/PlatformMusicPlayerBase.h"

#include <mutex>

namespace Varn
{
class AudioBase;
class AudioManager;

class PlatformMusicPlayerEmulator : public PlatformMusicPlayerBase
{
public:
    PlatformMusicPlayerEmulator() = default;
    ~PlatformMusicPlayerEmulator() override;

    // Runs only while attached: the fades, then the track.
    void Update(float dt) override;
    // Takes the library's audio cache and its back end; the playlist files
    // become sound definitions.
    void Attach(SoundLibrary* library) override;
    // Stops the music and forgets the back end and the cache.
    void Detach() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    // "PLAYING: <playlist> - <file>", the pending switch, then the listeners' texts.
    UtfString GetDebugText() override;
    void PausePlayback() override;
    // Starts a new track when one was asked for, else resumes the paused one.
    void StartPlayback() override;
    // The name as the listeners resolve it becomes the played playlist.
    void StartPlaylist(const UtfString& name) override;
    // The listener list changes under the lock that StartPlaylist holds while
    // it asks the listeners, so a removed listener is no longer being asked.
    void AddListener(PlatformMusicPlayerPlaylistChangeCallback* listener) override;
    void RemoveListener(PlatformMusicPlayerPlaylistChangeCallback* listener) override;

    // The track has ended: a new one starts.
    void Restart();

    bool IsAttached() const { return m_audio != nullptr; }
    const UtfString& GetPlaylist() const { return m_playlist; }
    const UtfString& GetCurrentFile() const { return m_currentFile; }
    const IntrusivePtr<AudioSource>& GetSource() const { return m_source; }

private:
    // Stops the track without letting its end start another.
    void StopTrack();
    static int32_t OnTrackEnd(AudioSource* source);

    AudioBase* m_audio = nullptr;
    AudioManager* m_cache = nullptr;
    IntrusivePtr<AudioSource> m_source;
    UtfString m_playlist;
    UtfString m_currentFile;
    bool m_restartRequested = false;
    // The volume asked for while no back end is attached.
    float m_detachedVolume = 1.0f;
    // Recursive: StartPlayback also runs from a track's end inside the back
    // end's update.
    std::recursive_mutex m_lock;
};
} // namespace Varn
