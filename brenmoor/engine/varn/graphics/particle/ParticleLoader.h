#pragma once
#include "varn/resource/Resource.h"

#include <mutex>

namespace Varn
{
// Loads particle resources: a load fills the pool (on the render thread,
// where the kit lives), an unload empties it, a prepare starts loading the
// template's materials. Load and unload take one lock between them.
class ParticleLoader : public ResourceLoader
{
public:
    ParticleLoader();
    void Prepare(IntrusivePtr<Resource> resource) override;
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;

private:
    std::mutex m_mutex;
};
} // namespace Varn
