#pragma once
// The sound library: the front end through which the engine and the game
// play sounds by name. It turns a sound definition into a playing source
// (a file picked at random, never the same one twice in a row; the group's
// source limit; a voice; an emitter for positional sounds), keeps a queue
// of play requests that any thread may add to and the running state's
// thread drains, and switches the music playlists.
//
// A library made without an audio cache plays nothing (worlds of tools and
// tests).
#include <cstdint>
#include <deque>
#include <mutex>

#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/math/Vector.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/AudioTypes.h"
#include "varn/sound/SoundDb.h"

namespace Varn
{
class AudioManager;
class AudioSource;
class PlatformMusicPlayerBase;
class PTree;
class SeekableStream;

class SoundLibrary
{
public:
    // A request of the play queue.
    struct PlayCmd
    {
        IdString sound;
        AudioBus bus;
    };

    SoundLibrary() = default;
    // Makes its sources through the audio cache (not owned) and plays them
    // on the cache's back end.
    explicit SoundLibrary(AudioManager* manager);
    // Stops every source and forgets them.
    virtual ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    AudioManager* GetAudioManager() const noexcept { return m_manager; }
    const IntrusivePtr<AudioBase>& GetAudio() const noexcept { return m_audio; }

    // ---- Playing by name ----
    // A source of the sound, not started; empty when no voice is free, the
    // definition has no files, its group is full or no source could be made.
    IntrusivePtr<AudioSource> CreateSource(IdString sound);
    // The source plays when it is returned.
    virtual IntrusivePtr<AudioSource> Play(IdString sound, AudioBus bus);
    // Any thread: the sound plays at the next ProcessQueue.
    virtual void QueuePlay(IdString sound, AudioBus bus);
    // Plays the queued sounds in order (also those queued meanwhile), then
    // lets the cache forget the sources that have finished. Once per update
    // of the running state.
    void ProcessQueue();
    size_t GetQueuedCount();
    // A positional sound on the emitter; an empty handle gets a new emitter
    // at the position that goes when its sounds have ended.
    IntrusivePtr<AudioSource> PlayAt(IdString sound, IntrusivePtr<AudioEmitter>& emitter,
                                     const Math::Vector3<float>& position);
    // The same on an emitter of its own.
    virtual IntrusivePtr<AudioSource> PlayAt(IdString sound, const Math::Vector3<float>& position);
    virtual int32_t Stop(IntrusivePtr<AudioSource>& source);
    // Every live source of the definition.
    virtual void StopAllInstances(IdString sound);
    // Every live source on every bus.
    void StopAll();
    // The longest file of the definition in seconds; 0 when none is known.
    float GetSoundDuration(IdString sound);

    // ---- Music ----
    // Selects the playlist and resumes the music; false without a player.
    bool SelectMusicPlaylist(const UtfString& name, float fadeTime);
    PlatformMusicPlayerBase* GetMusicPlayer() const;

    // ---- Definition scripts and precache (SoundLibraryDefinitions.cpp) ----
    // Reads one definition script into the process's sound database and the
    // music player's playlists; false when the text had syntax errors (what
    // could be read is kept all the same).
    static bool ParseDefinitionScript(SoundLibrary& library, SeekableStream& stream);
    // After the scripts: the playlists' files become definitions, then every
    // sound is precached through the audio cache.
    void Precache();
    // Reads the audio metadata precache file, when there is one.
    void LoadMetadataPrecache(const char* path);

private:
    static void ParseSoundBlock(SoundDb& db, const UtfString& name, const PTree& block);
    static void ParsePlaylistBlock(SoundLibrary& library, const UtfString& name, const PTree& block);
    static void ParseGroupBlock(SoundDb& db, const UtfString& name, const PTree& block);

    IntrusivePtr<AudioBase> m_audio;
    AudioManager* m_manager = nullptr;
    std::deque<PlayCmd> m_queue;
    std::mutex m_queueMutex;
};
} // namespace Varn
