#pragma once
// Particle resources as far as the resource groups need them so far: one per
// particle-system template of the particle scripts, filed in the global
// particle manager under the IdString of the template's name. The pool of
// ready-made systems and the template's materials come with the particle
// renderer; until then a request completes at once and holds nothing.
#include "varn/UtfString.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

namespace Varn
{
class Particle : public Resource
{
public:
    Particle(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);

    // Whether the template lets its particles live on after its system is
    // released: its proxy then lingers until they are gone.
    bool GetLingers() const noexcept { return m_lingers; }
    void SetLingers(bool lingers) noexcept { m_lingers = lingers; }
    // The template's "fixed_timeout" in seconds: its systems end after that
    // long. 0 when the template sets none.
    float GetFixedTimeout() const noexcept { return m_fixedTimeout; }
    void SetFixedTimeout(float seconds) noexcept { m_fixedTimeout = seconds; }

private:
    bool m_lingers = false;
    float m_fixedTimeout = 0.0f;
};

class ParticleManager : public ResourceManager
{
public:
    ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static ParticleManager* GetInstance() noexcept;
    // loader: null gives one whose steps complete at once.
    static ParticleManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                           ResourceLoader* loader = nullptr);
    static void DestroyInstance();

    // A new Unloaded particle resource filed under the IdString of the
    // template's name (returned even when the name is taken: the first stays
    // filed).
    IntrusivePtr<Particle> Create(const UtfString& name, ResourceLoader* loader = nullptr);
};
} // namespace Varn
