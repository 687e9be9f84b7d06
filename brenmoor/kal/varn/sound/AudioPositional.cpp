// The positional pass of the audio core: emitters under ids, and the panning
// law that turns the emitter-to-listener geometry into one gain per output
// speaker for the voices of the emitter's sources.
#include "varn/sound/AudioBase.h"

#include "varn/base/Errors.h"
#include "varn/sound/DistanceCurve.h"
#include "varn/sound/SoundDef.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
// Below this a direction is taken as none.
constexpr float DIRECTION_EPSILON = 1.1920929e-7f; // 2^-23
constexpr float PI = 3.14159265358979f;
constexpr float DEGREES = PI / 180.0f;

// Speaker directions of the layouts that pan between speakers, ascending,
// with the output channel of each (the usual channel order: front left,
// front right, centre, low frequency, then the back and side pairs).
struct SpeakerLayout
{
    uint32_t count;
    float degrees[8];
    uint32_t channels[8];
};
constexpr SpeakerLayout LAYOUTS[] = {
    {4, {-150.0f, -30.0f, 30.0f, 150.0f}, {2, 0, 1, 3}},
    {5, {-150.0f, -30.0f, 0.0f, 30.0f, 150.0f}, {3, 0, 2, 1, 4}},
    {5, {-150.0f, -30.0f, 0.0f, 30.0f, 150.0f}, {4, 0, 2, 1, 5}},
    {6, {-180.0f, -90.0f, -30.0f, 0.0f, 30.0f, 90.0f}, {6, 4, 0, 2, 1, 5}},
    {7, {-150.0f, -90.0f, -30.0f, 0.0f, 30.0f, 90.0f, 150.0f}, {4, 6, 0, 2, 1, 7, 5}},
};
} // namespace

void AudioEmitter::AddSource(const IntrusivePtr<AudioSource>& source, DistanceCurve* curve)
{
    m_sources.push_back(source);
    const SoundDef* def = source ? source->GetDef() : nullptr;
    m_soundNames.push_back(def != nullptr ? def->m_name.GetValue() : 0u);
    m_curve = curve;
}

void AudioEmitter::StopSources()
{
    for (const IntrusivePtr<AudioSource>& source : m_sources)
    {
        if (source)
            source->SetState(AudioSource::STOP);
    }
    m_sources.clear();
}

void AudioEmitter::RemoveStoppedSources()
{
    m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                   [](const IntrusivePtr<AudioSource>& source)
                                   { return !source || source->GetState() == AudioSource::STOPPED; }),
                    m_sources.end());
}

IntrusivePtr<AudioEmitter> AudioBase::CreateEmitter(uint32_t& id)
{
    IntrusivePtr<AudioEmitter> emitter = AllocateEmitter();
    if (!emitter)
        return emitter;
    // 0 means "no emitter" to DestroyEmitter, so a wrapped counter skips it.
    do
        ++m_nextEmitterId;
    while (m_nextEmitterId == 0 || m_emitters.find(m_nextEmitterId) != m_emitters.end());
    m_emitters[m_nextEmitterId] = emitter;
    id = m_nextEmitterId;
    return emitter;
}

void AudioBase::DestroyEmitter(uint32_t id)
{
    if (id == 0)
        return;
    m_emitters.erase(id);
}

bool AudioBase::PositionSource(const IntrusivePtr<AudioEmitter>& emitter,
                               const IntrusivePtr<AudioSource>& source)
{
    if (!source || !emitter)
        return false;
    if (!source->GetVoice() && !AssignVoice(source, AudioBus::SFX, true))
        return false;
    const IntrusivePtr<AudioVoice> voice = source->GetVoice();
    if (!m_listeners.empty())
        ComputeOutputMatrix(*voice, *emitter);
    voice->ApplyOutputMatrix();
    return true;
}

void AudioBase::UpdatePositional()
{
    for (auto& entry : m_emitters)
    {
        AudioEmitter& emitter = *entry.second;
        for (const IntrusivePtr<AudioSource>& source : emitter.GetSources())
        {
            // A source that lost its voice (it stopped) waits for the update to drop it.
            const IntrusivePtr<AudioVoice> voice = source ? source->GetVoice() : IntrusivePtr<AudioVoice>();
            if (!voice)
                continue;
            ComputeOutputMatrix(*voice, emitter);
            voice->ApplyOutputMatrix();
        }
    }
}

void AudioBase::ComputeOutputMatrix(AudioVoice& voice, AudioEmitter& emitter)
{
    float* gains = voice.levelMatrix;
    if (m_listeners.size() == 1)
    {
        const float distance = PanForListener(m_listeners[0], emitter, gains);
        SpreadByDistance(m_nearSpreadDistance, m_farSpreadDistance, distance, gains);
        return;
    }
    const uint32_t channels = std::min(m_outputChannels, AUDIO_MAX_CHANNELS);
    std::fill(gains, gains + channels, 0.0f);
    for (const AudioObject3d& listener : m_listeners)
    {
        float heard[AUDIO_MAX_CHANNELS] = {};
        const float distance = PanForListener(listener, emitter, heard);
        if (distance == 0.0f)
        {
            // A listener standing on the emitter hears it from everywhere,
            // as a sound straight above it.
            const float gain = DistanceGain(emitter, distance);
            SpreadEvenly(gain, heard);
        }
        SpreadByDistance(m_nearSpreadDistance, m_farSpreadDistance, distance, heard);
        for (uint32_t i = 0; i < channels; ++i)
            gains[i] += heard[i] * 0.5f;
    }
}

Math::Vector3<float> AudioBase::ToListenerSpace(const AudioObject3d& listener,
                                                const Math::Vector3<float>& point)
{
    const Math::Vector3<float> offset(point.x - listener.position.x, point.y - listener.position.y,
                                      point.z - listener.position.z);
    return listener.orientation.Conjugate() * offset;
}

float AudioBase::DistanceGain(const AudioEmitter& emitter, float distance) const
{
    const DistanceCurve* curve = emitter.GetDistanceCurve();
    if (curve == nullptr)
        curve = GetDefaultDistanceCurve();
    return curve != nullptr ? curve->GetGain(distance, GetDistanceScale()) : 1.0f;
}

void AudioBase::SpreadEvenly(float gain, float* gains) const
{
    const uint32_t channels = m_outputChannels;
    const bool hasLfe = m_lowFrequencyChannel >= 0 && static_cast<uint32_t>(m_lowFrequencyChannel) < channels;
    const uint32_t speakers = hasLfe ? channels - 1 : channels;
    for (uint32_t i = 0; i < channels; ++i)
        gains[i] = speakers > 0 ? gain / static_cast<float>(speakers) : 0.0f;
    if (hasLfe)
        gains[m_lowFrequencyChannel] = gain * 0.5f * m_lowFrequencyGain;
}

float AudioBase::PanForListener(const AudioObject3d& listener, AudioEmitter& emitter, float* gains)
{
    emitter.worldOffset = Math::Vector3<float>(emitter.position.x - listener.position.x,
                                               emitter.position.y - listener.position.y,
                                               emitter.position.z - listener.position.z);
    Math::Vector3<float> offset = ToListenerSpace(listener, emitter.position);
    emitter.listenerOffset = offset;
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    if (distance > DIRECTION_EPSILON)
    {
        offset.x /= distance;
        offset.y /= distance;
        offset.z /= distance;
    }
    emitter.distance = distance;
    const float gain = DistanceGain(emitter, distance);
    if (distance == 0.0f)
        return distance;

    const uint32_t channels = m_outputChannels;
    if (channels == 0 || channels > AUDIO_MAX_CHANNELS)
    {
        VARN_CHECK_TEXT(false, "Unsupported audio channels count", __LINE__);
        return distance;
    }
    const float right = offset.x;
    const float ahead = -offset.z;
    if (std::fabs(right) <= DIRECTION_EPSILON && std::fabs(ahead) <= DIRECTION_EPSILON)
    {
        // Straight above or below: no direction to pan to.
        SpreadEvenly(gain, gains);
        return distance;
    }
    // 0 straight ahead, positive to the right, +-pi behind.
    const float angle = std::atan2(right, ahead);
    if (channels == 1)
    {
        gains[0] = gain;
        return distance;
    }
    if (channels <= 3)
    {
        // Left and right only: a sound behind is placed as its mirror image in front.
        float share;
        if (angle >= -PI / 2.0f && angle < PI / 2.0f)
            share = (angle + PI / 2.0f) / PI;
        else if (angle < -PI / 2.0f)
            share = (-90.0f - angle / DEGREES) / 180.0f;
        else
            share = (270.0f - angle / DEGREES) / 180.0f;
        gains[0] = (1.0f - share) * gain;
        gains[1] = share * gain;
        if (channels == 3)
            gains[2] = gain;
        return distance;
    }
    const SpeakerLayout& layout = LAYOUTS[channels - 4];
    float radians[8];
    for (uint32_t i = 0; i < layout.count; ++i)
        radians[i] = layout.degrees[i] * DEGREES;
    PanBetweenSpeakers(gains, angle, gain, radians, layout.channels, layout.count);
    return distance;
}

void AudioBase::PanBetweenSpeakers(float* gains, float angle, float gain, const float* speakerAngles,
                                   const uint32_t* channels, uint32_t count) const
{
    bool placed = false;
    for (uint32_t i = 1; i < count; ++i)
    {
        if (speakerAngles[i - 1] <= angle && angle < speakerAngles[i])
        {
            const float t = (angle - speakerAngles[i - 1]) / (speakerAngles[i] - speakerAngles[i - 1]);
            for (uint32_t j = 0; j < count; ++j)
                gains[channels[j]] = 0.0f;
            gains[channels[i - 1]] = (1.0f - t) * gain;
            gains[channels[i]] = t * gain;
            placed = true;
            break;
        }
    }
    if (!placed)
    {
        // Between the last speaker and the first, across the back.
        const float gap = speakerAngles[0] + 2.0f * PI - speakerAngles[count - 1];
        for (uint32_t j = 1; j + 1 < count; ++j)
            gains[channels[j]] = 0.0f;
        if (angle > 0.0f)
        {
            const float t = (angle - speakerAngles[count - 1]) / gap;
            gains[channels[count - 1]] = (1.0f - t) * gain;
            gains[channels[0]] = t * gain;
        }
        else
        {
            const float t = (speakerAngles[0] - angle) / gap;
            gains[channels[count - 1]] = t * gain;
            gains[channels[0]] = (1.0f - t) * gain;
        }
    }
    if (m_lowFrequencyChannel != -1)
        gains[m_lowFrequencyChannel] = gain * 0.5f * m_lowFrequencyGain;
}

void AudioBase::SpreadByDistance(float nearDistance, float farDistance, float distance, float* gains) const
{
    if (!(distance < farDistance))
        return;
    const uint32_t channels = std::min(m_outputChannels, AUDIO_MAX_CHANNELS);
    float sum = 0.0f;
    uint32_t speakers = 0;
    for (uint32_t i = 0; i < channels; ++i)
    {
        if (static_cast<int32_t>(i) == m_lowFrequencyChannel)
            continue;
        sum += gains[i];
        ++speakers;
    }
    if (speakers == 0)
        return;
    const float mean = sum / static_cast<float>(speakers);
    const float directional =
        distance < nearDistance ? 0.0f : (distance - nearDistance) / (farDistance - nearDistance);
    for (uint32_t i = 0; i < channels; ++i)
    {
        if (static_cast<int32_t>(i) != m_lowFrequencyChannel)
            gains[i] = (gains[i] - mean) * directional + mean;
    }
}
} // namespace Varn
