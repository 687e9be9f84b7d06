#pragma once
// The sound library: the sound definitions and the one way the engine starts,
// stops and releases sources. Sources are handed out by pointer and are
// always given back through the library that made them, never through a
// member of the source, so the library decides when a source's memory goes.
//
// This library is the silent one: it plays nothing, so every play gives no
// source. Back ends that play derive from it.
#include "varn/IdString.h"
#include "varn/math/Vector.h"
#include "varn/sound/SoundDb.h"

namespace Varn
{
class AudioManager;
class AudioSource;
class PTree;
class SeekableStream;

class SoundLibrary
{
public:
    SoundLibrary() = default;
    // Makes its sources through the audio cache (not owned).
    explicit SoundLibrary(AudioManager* manager) : m_manager(manager) {}
    virtual ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    AudioManager* GetAudioManager() const noexcept { return m_manager; }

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

    // Plays the sound once at a fixed position, on no emitter; returns its
    // source (to be released by the caller), or null when nothing plays.
    virtual AudioSource* PlayAt(IdString sound, const Math::Vector3<float>& position);
    // Starts the definition's sound at the position for an emitter that will
    // move it; returns its source, or null when nothing plays.
    virtual AudioSource* Play(const SoundDb::SoundDef& def, const Math::Vector3<float>& position);

    // Stops the source at once; it stays the caller's until released.
    virtual void Stop(AudioSource* source);
    // The caller is done with the source: a source still playing plays to
    // its end, and the library frees it then.
    virtual void Release(AudioSource* source);
    virtual void Pause(AudioSource* source);
    virtual void Resume(AudioSource* source);
    virtual void SetPosition(AudioSource* source, const Math::Vector3<float>& position);
    // The factor on the source's volume.
    virtual void SetFactor(AudioSource* source, float factor);

private:
    static void ParseSoundBlock(SoundDb& db, const UtfString& name, const PTree& block);
    static void ParsePlaylistBlock(SoundLibrary& library, const UtfString& name, const PTree& block);
    static void ParseGroupBlock(SoundDb& db, const UtfString& name, const PTree& block);

    AudioManager* m_manager = nullptr;
};
} // namespace Varn
