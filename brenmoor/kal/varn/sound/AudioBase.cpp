#include "varn/sound/AudioBase.h"

namespace Varn
{
AudioBase::AudioBase(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit)
    : m_fileSystem(fileSystem), m_voiceLimit(voiceLimit)
{
}

AudioBase::~AudioBase() = default;

int32_t AudioBase::Init(const SoundSettings& /*settings*/)
{
    return 0;
}

void AudioBase::Update(float /*dt*/) {}

void AudioBase::Shutdown() {}
} // namespace Varn
