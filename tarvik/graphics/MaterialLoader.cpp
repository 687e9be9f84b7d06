#include "tarvik/graphics/MaterialLoader.h"

#include "tarvik/graphics/DissolveTechniqueGenerators.h"

#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>

#include <memory>

namespace Tarvik
{
namespace
{
std::unique_ptr<DissolveTechniqueGenerator> g_dissolveGenerator;
std::unique_ptr<ShadowDissolveTechniqueGenerator> g_shadowDissolveGenerator;

void ApplyDissolveGenerators(Ogre::Material& material)
{
    if (g_dissolveGenerator)
        g_dissolveGenerator->Apply(material);
    if (g_shadowDissolveGenerator)
        g_shadowDissolveGenerator->Apply(material);
}

Ogre::MaterialPtr FindDissolveTemplate(const char* name)
{
    Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr();
    if (manager == nullptr)
        return Ogre::MaterialPtr();
    return manager->getByName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
}

void DestroyDissolveGenerators()
{
    g_dissolveGenerator.reset();
    g_shadowDissolveGenerator.reset();
}
} // namespace

// The engine's loader releases the generators with its builders, whichever
// loader holds the last attachment.
MaterialLoader::~MaterialLoader() = default;

const DissolveTechniqueGenerator* MaterialLoader::GetDissolveGenerator()
{
    return g_dissolveGenerator.get();
}

const ShadowDissolveTechniqueGenerator* MaterialLoader::GetShadowDissolveGenerator()
{
    return g_shadowDissolveGenerator.get();
}

void MaterialLoader::CreateBuilders()
{
    Varn::MaterialLoader::CreateBuilders();
    g_dissolveGenerator.reset(new DissolveTechniqueGenerator(FindDissolveTemplate("dissolve")));
    g_shadowDissolveGenerator.reset(new ShadowDissolveTechniqueGenerator(FindDissolveTemplate("shadow_dissolve")));
    SetTechniqueHook(&ApplyDissolveGenerators, &DestroyDissolveGenerators);
}

void MaterialLoader::DestroyBuilders()
{
    // The engine's releases the generators through the hook.
    Varn::MaterialLoader::DestroyBuilders();
    DestroyDissolveGenerators();
}
} // namespace Tarvik
