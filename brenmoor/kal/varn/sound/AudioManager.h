#pragma once
// The audio cache: turns a sound definition and one of its files into a
// source. Files of definitions that are not streamed are decoded once into
// memory buffers when the sounds are precached; streamed definitions get a
// source fed by the loader. Every source made is kept, by the definition's
// group, so that instance limits hold and sources can be stopped, paused and
// resumed together.
#include <cstdint>
#include <memory>
#include <mutex>

#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/sound/AudioBase.h"

namespace Varn
{
class SoundDef;
class SoundDb;

class AudioManager
{
public:
    // The back end must have been initialised (its loader and curves exist).
    explicit AudioManager(AudioBase* audio);
    // Stops every live source and waits (at most about a second) for them
    // to end, then drops the sources and the cached buffers.
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Decodes the whole file into the cache, replacing an earlier buffer.
    void CacheFile(const UtfString& path);
    // A new source of the definition playing the file, or empty: instance
    // limit reached, file not cached, or the back end made none.
    IntrusivePtr<AudioSource> CreateSourceCopy(const SoundDef& def, const UtfString& path);
    // Caches every file of every definition that is not streamed (unless it
    // is cached already) and reads the metadata of every streamed one.
    void PrecacheAll();
    void PrecacheAll(const SoundDb& db);

    // Sources held for the group (0 when it has none).
    uint32_t GetGroupSourceCount(IdString group);
    // Stops every live source on the bus (any with AudioBus::ALL).
    void StopSources(AudioBus bus);
    // Stops every live source of the definition.
    void StopSound(IdString name);
    void PauseSources(AudioBus bus);
    void ResumeSources(AudioBus bus);
    // Forgets the sources that have stopped.
    void RemoveFinishedSources();
    // Forgets every source; the cache stays.
    void Reset();

    AudioBase* GetAudio() const { return m_audio; }
    AudioLoader* GetLoader() const { return m_loader; }
    uint64_t GetBytesCached() const { return m_bytesCached; }
    // The cached buffer of the file, or null.
    AudioBuffer* FindBuffer(const UtfString& path);
    uint32_t GetLiveSourceCount();

private:
    using SourceList = Vector<IntrusivePtr<AudioSource>>;

    // The curve id of the definition's parameters, or the back end's default
    // curve when they make no curve.
    uint16_t ChooseCurve(const SoundDef& def);

    AudioBase* m_audio;
    AudioLoader* m_loader;
    AudioStreamFactory* m_streamFactory;
    UnorderedMap<uint32_t, std::unique_ptr<AudioBuffer>> m_cache;
    uint64_t m_bytesCached;
    UnorderedMap<uint32_t, SourceList> m_groups;
    // Plain pointers: the group lists hold the references.
    Set<AudioSource*> m_liveSources;
    // The library's thread and the audio update (music) both make sources.
    std::recursive_mutex m_lock;
};
} // namespace Varn
