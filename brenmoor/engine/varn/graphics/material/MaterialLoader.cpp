#include "varn/graphics/material/MaterialLoader.h"

#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/gl3plus/RenderStates.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>

#include <atomic>
#include <memory>

namespace Varn
{
namespace
{
struct SharedBuilders
{
    std::mutex lock;
    int64_t attached = 0;
    std::unique_ptr<GBufferTechniqueGenerator> gbuffer;
    std::unique_ptr<ParticleTechniqueBuilder> particle;
    std::unique_ptr<ShadowTechniqueBuilder> shadow;
    std::unique_ptr<OutlineTechniqueBuilder> outline;
    std::atomic<MaterialLoader::TechniqueHook> hook{nullptr};
    std::atomic<MaterialLoader::TechniqueHookRelease> release{nullptr};
};

SharedBuilders& Builders()
{
    static SharedBuilders builders;
    return builders;
}

// The template material of that name in any resource group; null when none
// (or when there is no material manager).
Ogre::MaterialPtr FindTemplate(const char* name)
{
    Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr();
    if (manager == nullptr)
        return Ogre::MaterialPtr();
    Ogre::MaterialPtr material =
        manager->getByName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!material)
        Log((std::string("Technique template material missing: ") + name).c_str(), VARN_SOURCE, __LINE__);
    return material;
}

void LogOgreFailure(const Resource& resource, const char* step, const Ogre::Exception& error)
{
    Log(("Material " + resource.GetName() + " failed to " + step + ": " + error.getDescription().c_str())
            .c_str(),
        VARN_SOURCE, __LINE__);
}
} // namespace

MaterialLoader::MaterialLoader(Ogre::RenderSystem* renderSystem, int32_t loadMode)
    : ResourceLoader(loadMode, ReadLogSwitch()), m_renderSystem(renderSystem)
{
}

MaterialLoader::~MaterialLoader()
{
    SharedBuilders& builders = Builders();
    std::lock_guard<std::mutex> lock(builders.lock);
    if (m_attachCount == 0)
        return;
    builders.attached -= m_attachCount;
    if (builders.attached <= 0)
    {
        builders.attached = 0;
        // This class's: a derived loader's own builders are its to free.
        MaterialLoader::DestroyBuilders();
    }
}

std::mutex& MaterialLoader::MaterialLoadMutex()
{
    static std::mutex mutex;
    return mutex;
}

void MaterialLoader::Attach()
{
    SharedBuilders& builders = Builders();
    std::lock_guard<std::mutex> lock(builders.lock);
    if (builders.attached == 0)
        CreateBuilders();
    ++builders.attached;
    ++m_attachCount;
}

int32_t MaterialLoader::GetAttachCount() const
{
    std::lock_guard<std::mutex> lock(Builders().lock);
    return m_attachCount;
}

int64_t MaterialLoader::GetTotalAttachCount()
{
    std::lock_guard<std::mutex> lock(Builders().lock);
    return Builders().attached;
}

GBufferTechniqueGenerator* MaterialLoader::GetGBufferGenerator()
{
    return Builders().gbuffer.get();
}

ParticleTechniqueBuilder* MaterialLoader::GetParticleBuilder()
{
    return Builders().particle.get();
}

ShadowTechniqueBuilder* MaterialLoader::GetShadowBuilder()
{
    return Builders().shadow.get();
}

OutlineTechniqueBuilder* MaterialLoader::GetOutlineBuilder()
{
    return Builders().outline.get();
}

void MaterialLoader::CreateBuilders()
{
    SharedBuilders& builders = Builders();
    builders.gbuffer.reset(new GBufferTechniqueGenerator());
    builders.particle.reset(new ParticleTechniqueBuilder());
    builders.shadow.reset(new ShadowTechniqueBuilder(FindTemplate("depth")));
    builders.outline.reset(new OutlineTechniqueBuilder(FindTemplate("outline")));
}

void MaterialLoader::DestroyBuilders()
{
    SharedBuilders& builders = Builders();
    builders.hook.store(nullptr, std::memory_order_release);
    if (TechniqueHookRelease release = builders.release.exchange(nullptr, std::memory_order_acq_rel))
        release();
    builders.gbuffer.reset();
    builders.particle.reset();
    builders.shadow.reset();
    builders.outline.reset();
}

bool MaterialLoader::CanAddEngineTechniques(const Ogre::Material& material)
{
    SharedBuilders& builders = Builders();
    const MaterialValues values = GetMaterialValues(material);
    return (!values.gbuffer || builders.gbuffer) && (!values.particle || builders.particle);
}

void MaterialLoader::AddEngineTechniques(Ogre::Material& material)
{
    SharedBuilders& builders = Builders();
    const MaterialValues values = GetMaterialValues(material);
    if (values.gbuffer && builders.gbuffer)
        builders.gbuffer->BuildTechniques(&material);
    if (values.particle)
    {
        if (builders.particle)
            builders.particle->BuildTechniques(&material);
        return;
    }
    if (builders.shadow)
        builders.shadow->BuildTechniques(&material);
    if (builders.outline)
        builders.outline->BuildTechniques(&material);
    if (TechniqueHook hook = builders.hook.load(std::memory_order_acquire))
        hook(material);
}

void MaterialLoader::SetTechniqueHook(TechniqueHook hook, TechniqueHookRelease release)
{
    Builders().hook.store(hook, std::memory_order_release);
    Builders().release.store(release, std::memory_order_release);
}

void MaterialLoader::LoadTechniques(Ogre::Material& material)
{
    // The builders add to a loaded material: their techniques' programs
    // and textures load here, on this thread, like the rest.
    material.compile();
    for (Ogre::Technique* technique : material.getTechniques())
    {
        if (technique->isSupported())
        {
            technique->_prepare();
            technique->_load();
        }
        for (Ogre::Pass* pass : technique->getPasses())
            CreatePassRenderStates(*pass);
    }
}

void MaterialLoader::Prepare(IntrusivePtr<Resource> resource)
{
    // Every resource of the material manager is a Material.
    auto* material = static_cast<Material*>(resource.get());
    std::lock_guard<std::mutex> lock(MaterialLoadMutex());
    const Ogre::MaterialPtr& ogre = material->GetOgreResource();
    if (!ogre)
        return;
    try
    {
        ogre->prepare(false);
    }
    catch (const Ogre::Exception& error)
    {
        LogOgreFailure(*material, "prepare", error);
        return;
    }
    material->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void MaterialLoader::Load(IntrusivePtr<Resource> resource)
{
    auto* material = static_cast<Material*>(resource.get());
    if (material->IsLoaded() && enable_logs)
        Log(("Trying to load already loaded resource: " + material->GetName()).c_str(), VARN_SOURCE,
            __LINE__);
    std::lock_guard<std::mutex> lock(MaterialLoadMutex());
    const Ogre::MaterialPtr& ogre = material->GetOgreResource();
    if (!ogre)
        return;
    // In mode 2 only a material the worker prepared (or one already loaded)
    // is finished here; anything else stays Loading.
    if (m_kind != KIND_WORKER && !ogre->isPrepared() && !ogre->isLoaded())
        return;
    try
    {
        ogre->prepare(false);
        ogre->load(false);
        AddEngineTechniques(*ogre);
        LoadTechniques(*ogre);
    }
    catch (const Ogre::Exception& error)
    {
        LogOgreFailure(*material, "load", error);
        return;
    }
    material->PublishSnapshot();
    material->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
}

void MaterialLoader::Unload(IntrusivePtr<Resource> resource)
{
    auto* material = static_cast<Material*>(resource.get());
    std::lock_guard<std::mutex> lock(MaterialLoadMutex());
    if (const Ogre::MaterialPtr& ogre = material->GetOgreResource())
        ogre->unload();
    material->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
