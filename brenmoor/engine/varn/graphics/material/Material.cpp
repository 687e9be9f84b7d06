#include "varn/graphics/material/Material.h"

#include "varn/graphics/material/MaterialLoader.h"

#include "varn/base/Errors.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <atomic>
#include <utility>

namespace Varn
{
namespace
{
GlobalResourceManager<MaterialManager> s_materialManager;

std::shared_ptr<const MaterialSnapshot> ReadSnapshot(Ogre::Material& material)
{
    auto snapshot = std::make_shared<MaterialSnapshot>();
    Ogre::Technique* technique = material.getNumTechniques() > 0 ? material.getTechnique(0) : nullptr;
    Ogre::Pass* pass =
        technique != nullptr && technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
    snapshot->pass = pass;
    const MaterialValues values = GetMaterialValues(material);
    snapshot->hasQueueGroup = values.renderGroupSet;
    snapshot->queueGroup = values.renderGroup;
    snapshot->transparent = technique != nullptr && technique->isTransparent();
    if (pass != nullptr && pass->getNumTextureUnitStates() > 0)
    {
        Ogre::TextureUnitState* unit = pass->getTextureUnitState(0);
        snapshot->frameCount = static_cast<uint32_t>(unit->getNumFrames());
        if (unit->getNumFrames() > 0 && !unit->isTextureLoadFailing())
        {
            try
            {
                const std::pair<size_t, size_t> size = unit->getTextureDimensions(0);
                snapshot->hasTextureSize = true;
                snapshot->textureWidth = static_cast<float>(size.first);
                snapshot->textureHeight = static_cast<float>(size.second);
            }
            catch (const Ogre::Exception& error)
            {
                Log(("Texture of material " + material.getName() + ": " + error.getDescription()).c_str(),
                    VARN_SOURCE, __LINE__);
            }
        }
    }
    return snapshot;
}
} // namespace

// Ogre's loads and unloads of the material, on the thread that runs them
// (the render thread).
class Material::OgreListener : public Ogre::Resource::Listener
{
public:
    explicit OgreListener(Material& owner) : m_owner(owner) {}

    void loadingComplete(Ogre::Resource* resource) override
    {
        // A load of the loader's own finishes there; Ogre's own load gets
        // what the loader would add before the material counts as loaded.
        // One loaded before the builders exist (while scripts are parsed)
        // stays unloaded for the loader.
        const ResourceState state = m_owner.GetState();
        if (state != ResourceState::Unloaded && state != ResourceState::Prepared)
            return;
        auto& material = static_cast<Ogre::Material&>(*resource);
        if (!MaterialLoader::CanAddEngineTechniques(material))
            return;
        try
        {
            MaterialLoader::AddEngineTechniques(material);
            MaterialLoader::LoadTechniques(material);
        }
        catch (const Ogre::Exception& error)
        {
            Log(("Material " + m_owner.GetName() + " loaded by Ogre: " + error.getDescription().c_str())
                    .c_str(),
                VARN_SOURCE, __LINE__);
        }
        if (m_owner.CompleteStep(state, ResourceState::Loaded))
            m_owner.PublishSnapshot();
    }
    void unloadingComplete(Ogre::Resource*) override
    {
        if (!m_owner.CompleteStep(ResourceState::Loaded, ResourceState::Unloaded))
            m_owner.CompleteStep(ResourceState::Prepared, ResourceState::Unloaded);
    }

private:
    Material& m_owner;
};

Material::Material(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
                   const Ogre::MaterialPtr& ogreMaterial)
    : Resource(manager, name, handle, loader), m_ogreMaterial(new Ogre::MaterialPtr(ogreMaterial)),
      m_listener(new OgreListener(*this))
{
    if (ogreMaterial)
        ogreMaterial->addListener(m_listener.get());
}

Material::~Material()
{
    if (*m_ogreMaterial)
        (*m_ogreMaterial)->removeListener(m_listener.get());
}

std::shared_ptr<const MaterialSnapshot> Material::GetSnapshot() const
{
    return std::atomic_load_explicit(&m_snapshot, std::memory_order_acquire);
}

void Material::PublishSnapshot()
{
    if (!*m_ogreMaterial)
        return;
    std::atomic_store_explicit(&m_snapshot, ReadSnapshot(**m_ogreMaterial), std::memory_order_release);
}

IntrusivePtr<Material> Material::Clone(const UtfString& newName)
{
    MaterialManager* manager = MaterialManager::GetInstance();
    if (manager == nullptr)
    {
        Log(("Material " + GetName() + " cannot be cloned: no material manager").c_str(), VARN_SOURCE,
            __LINE__);
        return nullptr;
    }
    IntrusivePtr<Material> target = manager->Create(newName);
    if (target == nullptr || target.get() == this || !*m_ogreMaterial)
        return target;
    const Ogre::MaterialPtr& copy = target->GetOgreResource();
    (*m_ogreMaterial)->copyDetailsTo(const_cast<Ogre::MaterialPtr&>(copy));
    CopyMaterialValues(**m_ogreMaterial, *copy);
    if (copy->isLoaded())
    {
        target->PublishSnapshot();
        const ResourceState state = target->GetState();
        if (state != ResourceState::Loaded)
            target->CompleteStep(state, ResourceState::Loaded);
    }
    return target;
}

MaterialManager::MaterialManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader,
                                 Ogre::RenderSystem* renderSystem)
    : ResourceManager(worker)
{
    SetLoader(loader != nullptr ? loader : new MaterialLoader(renderSystem, ResourceLoader::KIND_GPU));
}

MaterialManager* MaterialManager::GetInstance() noexcept
{
    return s_materialManager.Get();
}

MaterialManager* MaterialManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                                 ResourceLoader* loader, Ogre::RenderSystem* renderSystem)
{
    return s_materialManager.Create(worker, loader, renderSystem);
}

void MaterialManager::DestroyInstance()
{
    s_materialManager.Destroy();
}

IntrusivePtr<Material> MaterialManager::Create(const UtfString& name)
{
    const uint32_t handle = MakeHandle(name);
    Ogre::MaterialPtr ogre;
    try
    {
        ogre = Ogre::static_pointer_cast<Ogre::Material>(
            Ogre::MaterialManager::getSingleton()
                .createOrRetrieve(name.c_str(), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
                .first);
    }
    catch (const Ogre::Exception& error)
    {
        Log(("Material " + name + ": " + error.getDescription().c_str()).c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (IntrusivePtr<Material> present = FindMaterial(handle))
        return present;
    IntrusivePtr<Material> material = CreateResourceOfKind<Material>(name, nullptr, ogre);
    if (ogre->isLoaded())
    {
        material->PublishSnapshot();
        material->CompleteStep(ResourceState::Unloaded, ResourceState::Loaded);
    }
    return material;
}
} // namespace Varn
