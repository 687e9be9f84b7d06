#include "varn/graphics/particle/Particle.h"

#include "varn/resource/ImmediateLoader.h"

namespace Varn
{
namespace
{
GlobalResourceManager<ParticleManager> s_instance;
} // namespace

Particle::Particle(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader)
{
}

ParticleManager::ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader)
    : ResourceManager(worker)
{
    SetLoader(loader != nullptr ? loader : new ImmediateLoader());
}

ParticleManager* ParticleManager::GetInstance() noexcept
{
    return s_instance.Get();
}

ParticleManager* ParticleManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                                 ResourceLoader* loader)
{
    return s_instance.Create(worker, loader);
}

void ParticleManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<Particle> ParticleManager::Create(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Particle>(name, loader);
}
} // namespace Varn
