#pragma once
// Where positional sounds play from: a place with the sources attached to
// it. The audio core keeps emitters under integer ids and turns each one's
// geometry to every listener into speaker gains for its sources' voices.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/sound/AudioObject3d.h"
#include "varn/sound/AudioSource.h"

namespace Varn
{
class DistanceCurve;

class AudioEmitter : public AudioObject3d, public RefCounter
{
public:
    AudioEmitter() = default;
    ~AudioEmitter() override = default;

    // Attaches the source; the curve becomes the emitter's (the last source
    // added decides).
    void AddSource(const IntrusivePtr<AudioSource>& source, DistanceCurve* curve);
    // The source at the index; null when the index is not below the count.
    AudioSource* GetSource(uint64_t index) const
    {
        return index < m_sources.size() ? m_sources[static_cast<size_t>(index)].get() : nullptr;
    }
    uint64_t GetSourceCount() const noexcept { return m_sources.size(); }
    const SmallVector<IntrusivePtr<AudioSource>, 1>& GetSources() const noexcept { return m_sources; }
    // Stops every source and lets them all go.
    void StopSources();
    // Drops the sources that have stopped; the others keep their order.
    void RemoveStoppedSources();

    const Math::Vector3<float>& GetPosition() const noexcept { return position; }
    void SetPosition(const Math::Vector3<float>& value) noexcept { position = value; }

    bool IsAutoRelease() const noexcept { return m_autoRelease; }
    void SetAutoRelease(bool autoRelease) noexcept { m_autoRelease = autoRelease; }
    DistanceCurve* GetDistanceCurve() const noexcept { return m_curve; }
    const SmallVector<uint32_t, 2>& GetSoundNames() const noexcept { return m_soundNames; }

    // Written by the positional pass for the last listener processed.
    Math::Vector3<float> listenerOffset = Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    Math::Vector3<float> worldOffset = Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    float distance = 0.0f;

private:
    SmallVector<IntrusivePtr<AudioSource>, 1> m_sources;
    bool m_autoRelease = false;
    DistanceCurve* m_curve = nullptr;
    SmallVector<uint32_t, 2> m_soundNames;
};
} // namespace Varn
