// Particle-system templates: a ".particle" script compiled with the engine's
// attributes read out of it, then every template it declared made into a
// system of the particle kit, started, advanced, filled into a render queue,
// faded and destroyed. Whatever the text, nothing crashes and no check fails.
#include "FuzzOgre.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/particle/ParticleKit.h"

#include <OgreControllerManager.h>
#include <OgreDataStream.h>
#include <OgreMaterialManager.h>
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OgreRenderQueue.h>
#include <OgreSceneManager.h>

#include <string>
#include <vector>

namespace
{
Ogre::SceneManager* g_scene = nullptr;

void Parse(const std::string& text)
{
    std::string copy = text;
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream("fuzz.particle", copy.empty() ? nullptr : &copy[0], copy.size()));
    try
    {
        Varn::EngineMaterialTranslators::ParseScript(stream, Ogre::RGN_DEFAULT);
    }
    catch (const Ogre::Exception&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    VarnFuzz::StartOgre("particletemplatesfuzz", {});
    Ogre::MaterialManager::getSingleton().initialise();
    if (Ogre::ControllerManager::getSingletonPtr() == nullptr)
        new Ogre::ControllerManager();
    // Lives as long as the process; held here so that it stays reachable.
    static Varn::EngineMaterialTranslators* translators = new Varn::EngineMaterialTranslators();
    (void)translators;
    Varn::ParticleKit::Install(Ogre::Root::getSingletonPtr())->SetAutoLoadMaterials(false);
    g_scene = Ogre::Root::getSingleton().createSceneManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Parse(std::string(reinterpret_cast<const char*>(data), size));
    Ogre::ParticleSystemManager& manager = Ogre::ParticleSystemManager::getSingleton();
    std::vector<std::string> names;
    for (auto it = manager.getTemplateIterator(); it.hasMoreElements(); it.moveNext())
        names.push_back(it.peekNextKey());
    Varn::ParticleKit& kit = *Varn::ParticleKit::GetInstance();
    Ogre::RenderQueue queue;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const Varn::ParticleTemplateAttributes attributes =
            Varn::ParticleKit::GetTemplateAttributes(names[i]);
        if (attributes.cacheCount < 0 || attributes.cacheCount > 256 || attributes.fixedTimeout < 0.0f)
            std::abort();
        Varn::ParticleKitSystem* system = kit.CreateSystem("fuzz_" + std::to_string(i), names[i], g_scene);
        if (system == nullptr)
            continue;
        system->Start();
        for (int step = 0; step < 3; ++step)
            system->Update(0.1f);
        system->UpdateRenderQueue(queue);
        system->StopFade(0.05f);
        system->Update(0.1f);
        if (!system->IsStopped())
            std::abort();
    }
    kit.DestroyAllSystems(g_scene);
    manager.removeAllTemplates(true);
    Varn::ParticleKit::ClearTemplateAttributes();
    return 0;
}
