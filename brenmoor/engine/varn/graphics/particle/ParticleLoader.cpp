#include "varn/graphics/particle/ParticleLoader.h"

#include "varn/base/Errors.h"
#include "varn/graphics/particle/Particle.h"

#include <string>

namespace Varn
{
ParticleLoader::ParticleLoader() : ResourceLoader(KIND_GPU, ReadLogSwitch()) {}

void ParticleLoader::Prepare(IntrusivePtr<Resource> resource)
{
    static_cast<Particle*>(resource.get())->PrepareMaterials();
    resource->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void ParticleLoader::Load(IntrusivePtr<Resource> resource)
{
    if (m_log && enable_logs)
        Log(("ParticleLoader: Loading " + resource->GetName() + " " +
             std::to_string(static_cast<int32_t>(resource->GetState())).c_str())
                .c_str(),
            VARN_SOURCE, __LINE__);
    std::lock_guard<std::mutex> lock(m_mutex);
    static_cast<Particle*>(resource.get())->Precache();
    // A resource outside Loading (a request that overtook this one) is
    // logged: the game goes on with the state that request left.
    if (!resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded))
        Log(("Failed to load: " + resource->GetName()).c_str(), VARN_SOURCE, __LINE__);
}

void ParticleLoader::Unload(IntrusivePtr<Resource> resource)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    static_cast<Particle*>(resource.get())->DestroySystems();
    resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
