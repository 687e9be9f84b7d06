#pragma once
// The audio back end: the one object through which the engine plays sound.
// The application holds exactly one; the silent back end stands in whenever
// no device can be used.
//
// This part is the same for every back end: the tables of playing sources
// and their per-frame update, the voice pool with its limit, the three bus
// volumes, the loader and the stream factory. Back ends give buffers,
// sources, voices and the master volume.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "varn/RefCounter.h"
#include "varn/base/FileSystemAbstract.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/sound/AudioBuffer.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/AudioLoader.h"
#include "varn/sound/AudioObject3d.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/AudioTypes.h"
#include "varn/sound/AudioVoice.h"
#include "varn/sound/DistanceCurveFactory.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundSettings.h"

namespace Varn
{
class DistanceCurve;
class SoundDef;

class AudioBase : public RefCounter
{
public:
    // Sound files are read through the file system; at most voiceLimit voices play at once.
    AudioBase(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit);
    ~AudioBase() override;
    AudioBase(const AudioBase&) = delete;
    AudioBase& operator=(const AudioBase&) = delete;

    // Creates the loader (with its own thread when sound is enabled) and the
    // stream factory. 0 on success, non-zero when the back end cannot play.
    virtual int32_t Init(const SoundSettings& settings);
    // Once per platform update, with the seconds since the previous one.
    virtual void Update(float dt);
    // Stops every source and waits (at most 1000 rounds of 1 ms) until all
    // have ended, then lets every voice go.
    virtual void Shutdown();
    // True while sources still play (nothing is purged then, unless forced).
    virtual bool PurgeSources(bool force);

    // ---- What the back end gives ----
    virtual std::unique_ptr<AudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t size,
                                                      SeekableStream* stream) = 0;
    virtual IntrusivePtr<AudioSource> CreateBufferSource(const SoundDef* def, AudioBuffer* buffer,
                                                         uint32_t fileHash) = 0;
    virtual IntrusivePtr<AudioSource> CreateStreamSource(const SoundDef* def, const AudioFormat& format,
                                                         uint32_t fileHash) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual float GetMasterVolume() = 0;
    // A new voice on the bus, or null.
    virtual IntrusivePtr<AudioVoice> CreateVoice(const AudioFormat& format, AudioBus bus,
                                                 bool positional) = 0;
    // Gives the stored volume of one bus to the mixer.
    virtual void ApplyBusVolume(AudioBus bus) = 0;
    // Lets the kept voices go; the core keeps them for reuse.
    virtual void ReleaseFreeVoices() {}

    // ---- Sources ----
    // Logs a source that still plays, detaches its stream, drops the reference.
    virtual void DestroySource(IntrusivePtr<AudioSource>& source);
    // 0 playing; 1 no source or no voice could be assigned; 2 no voice available.
    virtual int32_t PlaySource(const IntrusivePtr<AudioSource>& source, AudioBus bus, bool positional);
    virtual int32_t StopSource(const IntrusivePtr<AudioSource>& source);
    virtual int32_t PauseSource(const IntrusivePtr<AudioSource>& source);
    // 0 resumed; 2 a stopped source without a voice; 1 any other source
    // without a voice, which is stopped.
    virtual int32_t ResumeSource(const IntrusivePtr<AudioSource>& source);
    void StopAllSources();

    // ---- Volumes, clamped to [0, 1] ----
    virtual void SetMusicVolume(float volume) { SetBusVolume(AudioBus::MUSIC, volume); }
    virtual float GetMusicVolume() { return m_busVolumes[1]; }
    virtual void SetSfxVolume(float volume) { SetBusVolume(AudioBus::SFX, volume); }
    virtual float GetSfxVolume() { return m_busVolumes[0]; }
    virtual void SetDialogVolume(float volume) { SetBusVolume(AudioBus::DIALOG, volume); }
    virtual float GetDialogVolume() { return m_busVolumes[2]; }

    // ---- Voices ----
    virtual bool AssignVoice(const IntrusivePtr<AudioSource>& source, AudioBus bus, bool positional);
    virtual void ReleaseVoice(const IntrusivePtr<AudioSource>& source);
    virtual uint32_t GetUsedVoiceCount() { return static_cast<uint32_t>(m_usedVoices.size()); }
    virtual uint32_t GetAvailableVoiceCount();
    // A voice from the pool: a kept one that fits, else a new one. Sound
    // effects never take the last five voices.
    IntrusivePtr<AudioVoice> AcquireVoice(const AudioFormat& format, AudioBus bus, bool positional);

    // Output settings a developer sets from the console. They are only
    // stored: our mixer does not use them (its low-frequency share is the
    // low-frequency gain below, its panning ignores the head). Any thread.
    void SetRedirectToLfe(bool redirect) { m_redirectToLfe.store(redirect, std::memory_order_relaxed); }
    bool GetRedirectToLfe() const { return m_redirectToLfe.load(std::memory_order_relaxed); }
    void SetSofterSpatialRadius(float radius)
    {
        m_softerSpatialRadius.store(radius, std::memory_order_relaxed);
    }
    float GetSofterSpatialRadius() const { return m_softerSpatialRadius.load(std::memory_order_relaxed); }
    void SetHeadRadius(float radius) { m_headRadius.store(radius, std::memory_order_relaxed); }
    float GetHeadRadius() const { return m_headRadius.load(std::memory_order_relaxed); }

    // Silences the whole output (the window lost the focus) and lets it play
    // on; sources keep their own states. Any thread.
    virtual void PauseOutput() { m_outputPaused.store(true, std::memory_order_relaxed); }
    virtual void ResumeOutput() { m_outputPaused.store(false, std::memory_order_relaxed); }
    bool IsOutputPaused() const { return m_outputPaused.load(std::memory_order_relaxed); }

    // ---- Positional sound ----
    // Gives the source a positional voice when it has none and sets the
    // voice's speaker gains for the emitter. False when no voice was free.
    virtual bool PositionSource(const IntrusivePtr<AudioEmitter>& emitter,
                                const IntrusivePtr<AudioSource>& source);
    // A new emitter entered under a fresh id (ids start at 1), or none (then
    // the id is not written) when the back end makes no emitters.
    virtual IntrusivePtr<AudioEmitter> CreateEmitter(uint32_t& id);
    // Id 0 is ignored.
    virtual void DestroyEmitter(uint32_t id);
    // The back end's emitter object; the silent core makes none.
    virtual IntrusivePtr<AudioEmitter> AllocateEmitter() { return IntrusivePtr<AudioEmitter>(); }
    uint32_t GetEmitterCount() const { return static_cast<uint32_t>(m_emitters.size()); }
    const Map<uint32_t, IntrusivePtr<AudioEmitter>>& GetEmitters() const { return m_emitters; }

    // The listeners: the game rebuilds them every frame, one per camera.
    // GetListener takes an index below the count.
    virtual const AudioObject3d& GetListener(uint32_t index) const { return m_listeners[index]; }
    virtual void AddListener(const AudioObject3d& listener) { m_listeners.push_back(listener); }
    virtual void ClearListeners() { m_listeners.clear(); }
    uint32_t GetListenerCount() const { return static_cast<uint32_t>(m_listeners.size()); }

    // Sets every attached source's speaker gains from its emitter and the
    // listeners; a back end that plays runs it after each Update.
    void UpdatePositional();
    // One gain per output channel into the voice's level matrix: one
    // listener's panning, or the mean over several (all 0 with none).
    void ComputeOutputMatrix(AudioVoice& voice, AudioEmitter& emitter);
    // The speaker gains of the emitter heard by one listener (distance
    // attenuation included); the distance. At distance 0 the gains stay.
    float PanForListener(const AudioObject3d& listener, AudioEmitter& emitter, float* gains);
    // Near sounds come evenly from every speaker; from near to far the
    // panning fades in.
    void SpreadByDistance(float nearDistance, float farDistance, float distance, float* gains) const;
    // Shares the gain between the two speakers around the angle (radians).
    void PanBetweenSpeakers(float* gains, float angle, float gain, const float* speakerAngles,
                            const uint32_t* channels, uint32_t count) const;
    // The point in the listener's frame.
    static Math::Vector3<float> ToListenerSpace(const AudioObject3d& listener,
                                                const Math::Vector3<float>& point);

    float GetNearSpreadDistance() const { return m_nearSpreadDistance; }
    float GetFarSpreadDistance() const { return m_farSpreadDistance; }
    float GetLowFrequencyGain() const { return m_lowFrequencyGain; }
    void SetLowFrequencyGain(float gain) { m_lowFrequencyGain = gain; }
    int32_t GetLowFrequencyChannel() const { return m_lowFrequencyChannel; }

    // ---- Distance curves ----
    // The factory the back end made at its start-up; null before.
    DistanceCurveFactory* GetDistanceCurveFactory() const { return m_curveFactory.get(); }
    // Distances are fractions of this scale when curves are evaluated; it is
    // also the maximum distance of the curves made from now on.
    virtual void SetDistanceScale(float scale);
    float GetDistanceScale() const { return m_distanceScale; }
    // The curve (found or made) of the parameters becomes the one sources
    // fall back to when their definition's parameters make no curve.
    void SetDefaultDistanceCurve(float referenceDistance, float rolloffFactor);
    DistanceCurve* GetDefaultDistanceCurve() const { return m_defaultCurve; }
    uint16_t GetDefaultDistanceCurveId() const { return m_defaultCurveId; }
    // The low-pass setting of positional sound: the curve (found or made) of
    // the parameters becomes the one that drives the low-pass filter of 3D
    // sources. False, and the setting stays, before the back end made its
    // curve factory or when the factory cannot make such a curve. Any thread.
    bool SetLowPassParams(float referenceDistance, float rolloffFactor);
    // Null until a low-pass setting was made.
    DistanceCurve* GetLowPassDistanceCurve() const { return m_lowPassCurve.load(); }

    // The music player the back end made; may be empty.
    virtual const IntrusivePtr<PlatformMusicPlayerBase>& GetMusicPlayer() const { return m_musicPlayer; }
    // Installs the player, releasing any previous one.
    void SetMusicPlayer(const IntrusivePtr<PlatformMusicPlayerBase>& player) { m_musicPlayer = player; }

    // ---- The pieces it is made of ----
    virtual const IntrusivePtr<FileSystemAbstract>& GetFileSystem() const { return m_fileSystem; }
    virtual AudioLoader* GetLoader() { return m_loader.get(); }
    virtual AudioStreamFactory* GetStreamFactory() { return m_streamFactory.get(); }
    uint16_t GetVoiceLimit() const { return m_voiceLimit; }
    uint8_t GetBusCount() const { return m_busCount; }
    uint32_t GetOutputChannelCount() const { return m_outputChannels; }
    uint32_t GetFreeVoiceCount() const { return static_cast<uint32_t>(m_freeVoices.size()); }
    // The playing tables and the audio lock that guards them (and the
    // emitter table) against the platform update; readers hold the lock.
    const Vector<IntrusivePtr<AudioSource>>& GetStreamedSources() const { return m_streamedSources; }
    const Vector<IntrusivePtr<AudioSource>>& GetBufferSources() const { return m_bufferSources; }
    std::recursive_mutex& GetLock() { return m_lock; }
    uint32_t GetPlayingSourceCount() const
    {
        return static_cast<uint32_t>(m_streamedSources.size() + m_bufferSources.size());
    }

protected:
    void SetBusVolume(AudioBus bus, float volume);

    // Set by the back end from its device.
    uint32_t m_outputChannels;
    // Positional sound: closer than the near distance a sound comes evenly
    // from every speaker, from the far one on fully from its direction.
    float m_nearSpreadDistance = 20.0f;
    float m_farSpreadDistance = 75.0f;
    // What reaches the low-frequency channel, and that channel (-1: none).
    float m_lowFrequencyGain = 0.5f;
    int32_t m_lowFrequencyChannel = -1;
    Map<uint32_t, IntrusivePtr<AudioEmitter>> m_emitters;
    uint32_t m_nextEmitterId = 0;
    SmallVector<AudioObject3d, 2> m_listeners;
    Vector<IntrusivePtr<AudioSource>> m_bufferSources;
    Vector<IntrusivePtr<AudioSource>> m_streamedSources;
    // Taken around the tables, the voice pool and every change of a source's
    // state: the game's states play sounds on their own threads while the
    // platform update runs the core on the main thread.
    std::recursive_mutex m_lock;
    uint16_t m_voiceLimit;
    uint8_t m_busCount;
    std::unique_ptr<AudioLoader> m_loader;
    std::unique_ptr<AudioStreamFactory> m_streamFactory;
    IntrusivePtr<FileSystemAbstract> m_fileSystem;
    float m_busVolumes[AUDIO_BUS_COUNT];
    Vector<IntrusivePtr<AudioVoice>> m_usedVoices;
    Vector<IntrusivePtr<AudioVoice>> m_freeVoices;
    // Made by the back end's Init.
    std::unique_ptr<DistanceCurveFactory> m_curveFactory;
    // Owned by the factory.
    DistanceCurve* m_defaultCurve = nullptr;
    uint16_t m_defaultCurveId = 0;
    // Owned by the factory.
    std::atomic<DistanceCurve*> m_lowPassCurve{nullptr};
    float m_distanceScale = 1.0f;
    IntrusivePtr<PlatformMusicPlayerBase> m_musicPlayer;

private:
    std::atomic<bool> m_redirectToLfe{false};
    std::atomic<float> m_softerSpatialRadius{0.0f};
    std::atomic<float> m_headRadius{0.0f};
    std::atomic<bool> m_outputPaused{false};

    // The emitter's distance curve (the default one when it has none; 1
    // without either) at the distance.
    float DistanceGain(const AudioEmitter& emitter, float distance) const;
    // The gain shared evenly by the speakers; the low-frequency channel gets
    // its share.
    void SpreadEvenly(float gain, float* gains) const;

    // Updates the sources of one table; those that have stopped lose their
    // voice and leave it, the last one taking the place.
    void UpdateTable(Vector<IntrusivePtr<AudioSource>>& table, float dt);
};
} // namespace Varn
