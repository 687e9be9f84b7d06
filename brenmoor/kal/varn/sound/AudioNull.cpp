#include "varn/sound/AudioNull.h"

namespace Varn
{
// No voice is ever created, so the limit is 0.
AudioNull::AudioNull(const IntrusivePtr<FileSystemAbstract>& fileSystem) : AudioBase(fileSystem, 0)
{
    SetMusicPlayer(IntrusivePtr<PlatformMusicPlayerBase>(new PlatformMusicPlayerBase()));
}

int32_t AudioNull::Init(const SoundSettings& settings)
{
    AudioBase::Init(settings);
    m_curveFactory.reset(new DistanceCurveFactoryNull(m_distanceScale));
    return 0;
}

std::unique_ptr<AudioBuffer> AudioNull::CreateBuffer(const AudioFormat& format, uint32_t /*size*/,
                                                     SeekableStream* /*stream*/)
{
    return std::unique_ptr<AudioBuffer>(new AudioBufferNull(format));
}

IntrusivePtr<AudioSource> AudioNull::CreateBufferSource(const SoundDef* def, AudioBuffer* buffer,
                                                        uint32_t fileHash)
{
    const AudioFormat format = buffer != nullptr ? buffer->GetFormat() : AudioFormat();
    return IntrusivePtr<AudioSource>(new AudioSourceNull(def, format, fileHash, this));
}

IntrusivePtr<AudioSource> AudioNull::CreateStreamSource(const SoundDef* def, const AudioFormat& format,
                                                        uint32_t fileHash)
{
    return IntrusivePtr<AudioSource>(new AudioSourceNull(def, format, fileHash, this));
}
} // namespace Varn
