#include "varn/graphics/particle/Particle.h"

#include "varn/graphics/particle/ParticleLoader.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/ogre/particle/ParticleKit.h"
#include "varn/resource/ImmediateLoader.h"

#include <OgreMaterialManager.h>
#include <OgreParticleSystem.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

#include <algorithm>
#include <string>

namespace Varn
{
namespace
{
GlobalResourceManager<ParticleManager> s_particleManager;

void Forget(Vector<ParticleKitSystem*>& systems, size_t index)
{
    systems[index] = systems.back();
    systems.pop_back();
}
} // namespace

Particle::Particle(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
                   Ogre::SceneManager* scene)
    : Resource(manager, name, handle, loader), m_scene(scene)
{
}

Particle::~Particle()
{
    DestroySystems();
}

ParticleKitSystem* Particle::MakeSystem(const std::string& name)
{
    ParticleKit* kit = ParticleKit::GetInstance();
    if (kit == nullptr || m_scene == nullptr)
        return nullptr;
    ParticleKitSystem* system = kit->CreateSystem(name, TemplateName(), m_scene);
    if (system == nullptr)
        return nullptr;
    system->SetCastShadows(false);
    system->SetAutoUpdate(false);
    return system;
}

ParticleKitSystem* Particle::AcquireSystem()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_cached.empty())
        {
            ParticleKitSystem* system = m_cached.back();
            m_cached.pop_back();
            m_inUse.push_back(system);
            return system;
        }
    }
    ParticleKitSystem* system = MakeSystem(TemplateName() + "_" + std::to_string(m_created.load()));
    if (system != nullptr)
        m_created.fetch_add(1, std::memory_order_relaxed);
    return system;
}

void Particle::ReturnSystem(ParticleKitSystem* system)
{
    if (system == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find(m_inUse.begin(), m_inUse.end(), system);
        if (found != m_inUse.end())
        {
            m_cached.push_back(system);
            Forget(m_inUse, static_cast<size_t>(found - m_inUse.begin()));
            system->Stop();
            return;
        }
    }
    if (ParticleKit* kit = ParticleKit::GetInstance())
        kit->DestroySystem(system);
}

void Particle::Precache()
{
    const int32_t count = ParticleKit::GetTemplateAttributes(TemplateName()).cacheCount;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int32_t i = static_cast<int32_t>(m_cached.size()); i < count; ++i)
    {
        ParticleKitSystem* system = MakeSystem(TemplateName() + "_cached_" + std::to_string(i));
        if (system == nullptr)
            return;
        system->Prepare();
        m_cached.push_back(system);
    }
}

void Particle::DestroySystems()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ParticleKit* kit = ParticleKit::GetInstance();
    if (kit != nullptr)
    {
        for (ParticleKitSystem* system : m_cached)
            kit->DestroySystem(system);
        for (ParticleKitSystem* system : m_inUse)
            kit->DestroySystem(system);
    }
    m_cached.clear();
    m_inUse.clear();
}

void Particle::LoadMaterials()
{
    MaterialManager* materials = MaterialManager::GetInstance();
    const std::string material = ParticleKit::GetTemplateAttributes(TemplateName()).material;
    if (materials == nullptr || material.empty())
        return;
    materials->Load(IdString(material.c_str()).GetValue());
}

void Particle::PrepareMaterials()
{
    MaterialManager* materials = MaterialManager::GetInstance();
    const std::string material = ParticleKit::GetTemplateAttributes(TemplateName()).material;
    Ogre::MaterialManager* ogre = Ogre::MaterialManager::getSingletonPtr();
    if (materials == nullptr || ogre == nullptr || material.empty())
        return;
    if (ogre->getByName(material, Ogre::RGN_AUTODETECT))
        materials->LoadAsync(IdString(material.c_str()).GetValue());
}

bool Particle::IsFadeOut() const
{
    const ParticleTemplateAttributes attributes = ParticleKit::GetTemplateAttributes(TemplateName());
    return attributes.declared ? attributes.fadeOut : m_fadeOut;
}

float Particle::GetStopTime() const
{
    const ParticleTemplateAttributes attributes = ParticleKit::GetTemplateAttributes(TemplateName());
    return attributes.declared ? attributes.fixedTimeout : m_stopTime;
}

float Particle::GetDuration() const
{
    const ParticleTemplateAttributes attributes = ParticleKit::GetTemplateAttributes(TemplateName());
    return attributes.declared ? attributes.duration : m_duration;
}

uint32_t Particle::GetTechniqueCount() const
{
    return ParticleKit::GetTemplateAttributes(TemplateName()).declared ? 1u : 0u;
}

size_t Particle::GetCachedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cached.size();
}

size_t Particle::GetInUseCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse.size();
}

// ---- Manager ----

ParticleManager::ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader)
    : ResourceManager(worker)
{
    SetLoader(loader != nullptr ? loader : new ImmediateLoader());
}

ParticlePlugin::ParticlePlugin(Ogre::Root& root) : m_installed(ParticleKit::GetInstance() == nullptr)
{
    // The engine loads the systems' materials through their material
    // resources, not the kit on its parsing thread.
    ParticleKit::Install(&root)->SetAutoLoadMaterials(false);
}

ParticlePlugin::~ParticlePlugin()
{
    if (m_installed)
        ParticleKit::Uninstall();
}

ParticleManager::ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, Ogre::Root& root)
    : ResourceManager(worker), m_root(&root)
{
    SetLoader(new ParticleLoader());
    if (root.hasSceneManager("DefaultSceneManager"))
    {
        m_scene = root.getSceneManager("DefaultSceneManager");
    }
    else
    {
        m_scene = root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME);
        m_madeScene = true;
    }
    m_plugin = new ParticlePlugin(root);
}

ParticleManager::~ParticleManager()
{
    if (m_root == nullptr)
        return;
    UnloadAll();
    if (ParticleKit* kit = ParticleKit::GetInstance())
        kit->DestroyAllSystems(m_scene);
    if (m_madeScene)
        m_root->destroySceneManager(m_scene);
    m_plugin = nullptr;
}

ParticleManager* ParticleManager::GetInstance() noexcept
{
    return s_particleManager.Get();
}

ParticleManager* ParticleManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                                 ResourceLoader* loader)
{
    return s_particleManager.Create(worker, loader);
}

ParticleManager* ParticleManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                                 Ogre::Root& root)
{
    return s_particleManager.Create(worker, root);
}

void ParticleManager::DestroyInstance()
{
    s_particleManager.Destroy();
}

IntrusivePtr<Particle> ParticleManager::Create(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Particle>(name, loader, m_scene);
}
} // namespace Varn
