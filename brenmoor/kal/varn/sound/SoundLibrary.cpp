#include "varn/sound/SoundLibrary.h"

namespace Varn
{
SoundLibrary::~SoundLibrary() = default;

AudioSource* SoundLibrary::PlayAt(IdString /*sound*/, const Math::Vector3<float>& /*position*/)
{
    return nullptr;
}

AudioSource* SoundLibrary::Play(const SoundDb::SoundDef& /*def*/, const Math::Vector3<float>& /*position*/)
{
    return nullptr;
}

// The silent library hands out no sources, so there is nothing to act on.
void SoundLibrary::Stop(AudioSource* /*source*/) {}
void SoundLibrary::Release(AudioSource* /*source*/) {}
void SoundLibrary::Pause(AudioSource* /*source*/) {}
void SoundLibrary::Resume(AudioSource* /*source*/) {}
void SoundLibrary::SetPosition(AudioSource* /*source*/, const Math::Vector3<float>& /*position*/) {}
void SoundLibrary::SetFactor(AudioSource* /*source*/, float /*factor*/) {}
} // namespace Varn
