#pragma once
// An Ogre root with no render system that compiles the data's material and
// program scripts: the G-buffer programs of data/data/materials/deferred in the
// group "DfShResources", and material scripts handed over as text in the
// default group, through the engine's attribute translators. Programs are
// Ogre's "null" programs here: names, parameters and techniques exist, no
// shader compiles.
#include "support/HeadlessOgre.h"
#include "support/NullTextureManager.h"
#include "support/TestPaths.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreDataStream.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>

#include <memory>
#include <string>
#include <vector>

namespace VarnTest
{
class TechniqueFixture
{
public:
    static std::string DataDir() { return VARN_TEST_DATA_DIR "/../../data/data/materials"; }

    TechniqueFixture()
    {
        m_programs = new Ogre::GpuProgramManager();
        m_textures = new NullTextureManager();
        m_translators.reset(new Varn::EngineMaterialTranslators());
        Ogre::MaterialManager::getSingleton().initialise();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(Varn::GBUFFER_RESOURCE_GROUP, false);
        groups.addResourceLocation(DataDir() + "/deferred", "FileSystem", Varn::GBUFFER_RESOURCE_GROUP);
        groups.initialiseResourceGroup(Varn::GBUFFER_RESOURCE_GROUP);
    }
    ~TechniqueFixture()
    {
        Ogre::MaterialManager::getSingleton().removeAll();
        Ogre::HighLevelGpuProgramManager::getSingleton().removeAll();
        m_translators.reset();
        delete m_textures;
        delete m_programs;
    }
    TechniqueFixture(const TechniqueFixture&) = delete;
    TechniqueFixture& operator=(const TechniqueFixture&) = delete;

    // Adds the data's own material folder (templates, programs, samples)
    // to the default group and parses it.
    void LoadDataMaterials()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(DataDir(), "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
    }

    // Compiles material-script text into the default group and returns the
    // named material, loaded.
    static Ogre::MaterialPtr Compile(const std::string& text, const std::string& name)
    {
        std::string copy = text;
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(name + ".material", &copy[0], copy.size()));
        Varn::EngineMaterialTranslators::ParseScript(stream, Ogre::RGN_DEFAULT);
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
        if (material)
            material->load();
        return material;
    }

    static std::vector<std::string> TechniqueNames(const Ogre::Material& material)
    {
        std::vector<std::string> names;
        for (const Ogre::Technique* technique : material.getTechniques())
            names.push_back(technique->getName());
        return names;
    }

    static std::vector<std::string> UnitNames(const Ogre::Pass& pass)
    {
        std::vector<std::string> names;
        for (const Ogre::TextureUnitState* unit : pass.getTextureUnitStates())
            names.push_back(unit->getName());
        return names;
    }

private:
    HeadlessOgre m_ogre;
    Ogre::GpuProgramManager* m_programs = nullptr;
    NullTextureManager* m_textures = nullptr;
    std::unique_ptr<Varn::EngineMaterialTranslators> m_translators;
};
} // namespace VarnTest
