// Material scripts, engine attributes and automatic parameters included,
// compiled on a root with no render system and then given their generated
// techniques as the material loader gives them: G-buffer techniques for
// "gbuffer" materials, particle techniques for particle materials, shadow
// and outline techniques for the others. Whatever the text, nothing
// crashes and no check fails.
#include "FuzzOgre.h"
#include "varn/graphics/renderer/AutoParamDataSource.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include "../support/NullTextureManager.h"

#include <OgreDataStream.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// The templates as the data writes them, with programs of those names.
const char* const TEMPLATES = R"(
vertex_program depth_vp glsl { source depth_vp.glsl }
vertex_program depth_skinned_vp glsl { source depth_vp.glsl }
fragment_program depth_fp glsl { source depth_fp.glsl }
fragment_program depth_alpha_test_fp glsl { source depth_fp.glsl }
vertex_program outline_vp glsl { source outline_vp.glsl }
fragment_program outline_fp glsl { source outline_fp.glsl }
material depth
{
    technique standard { pass { vertex_program_ref depth_vp { } fragment_program_ref depth_fp { } } }
    technique alpha_test
    {
        pass
        {
            vertex_program_ref depth_vp { }
            fragment_program_ref depth_alpha_test_fp { }
            texture_unit diffuse { }
        }
    }
    technique skinned { pass { vertex_program_ref depth_skinned_vp { } fragment_program_ref depth_fp { } } }
    technique dissolve_alpha_test
    {
        pass
        {
            vertex_program_ref depth_vp { }
            fragment_program_ref depth_alpha_test_fp { }
            texture_unit diffuse { }
            texture_unit dissolve { }
        }
    }
}
material outline
{
    technique depth_test { pass { scene_blend alpha_blend } }
    technique skinned_depth_test { pass { depth_write off } }
}
)";

struct Builders
{
    Varn::EngineMaterialTranslators* translators = nullptr;
    Varn::GBufferTechniqueGenerator* generator = nullptr;
    Varn::ParticleTechniqueBuilder* particles = nullptr;
    Varn::ShadowTechniqueBuilder* shadows = nullptr;
    Varn::OutlineTechniqueBuilder* outlines = nullptr;
    std::set<std::string> keptMaterials;
    std::set<std::string> keptPrograms;
};

Builders g_builders;

void Parse(const std::string& text, const char* name, const char* group)
{
    std::string copy = text;
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(name, copy.empty() ? nullptr : &copy[0], copy.size()));
    try
    {
        Varn::EngineMaterialTranslators::ParseScript(stream, group);
    }
    catch (const Ogre::Exception&)
    {
    }
}

template <class Manager>
std::set<std::string> Names(Manager& manager)
{
    std::set<std::string> names;
    for (const auto& entry : manager.getResourceIterator())
        names.insert(entry.second->getName());
    return names;
}

template <class Manager>
void RemoveAllBut(Manager& manager, const std::set<std::string>& kept)
{
    std::vector<Ogre::ResourcePtr> removed;
    for (const auto& entry : manager.getResourceIterator())
        if (kept.count(entry.second->getName()) == 0)
            removed.push_back(entry.second);
    for (const Ogre::ResourcePtr& resource : removed)
        manager.remove(resource);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    VarnFuzz::StartOgre("materialscriptsfuzz", {});
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        new Ogre::GpuProgramManager();
    new VarnTest::NullTextureManager();
    g_builders.translators = new Varn::EngineMaterialTranslators();
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(Varn::GBUFFER_RESOURCE_GROUP, false);
    // The G-buffer programs the generator names, declared as the data does.
    auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    for (uint32_t mask = 0; mask < 0x400; ++mask)
    {
        const Varn::GBufferNames names = Varn::GetGBufferNames(mask);
        if (!programs.getByName(names.VertexProgram(), Varn::GBUFFER_RESOURCE_GROUP))
            programs.createProgram(names.VertexProgram(), Varn::GBUFFER_RESOURCE_GROUP, "glsl",
                                   Ogre::GPT_VERTEX_PROGRAM);
        if (!programs.getByName(names.FragmentProgram(), Varn::GBUFFER_RESOURCE_GROUP))
            programs.createProgram(names.FragmentProgram(), Varn::GBUFFER_RESOURCE_GROUP, "glsl",
                                   Ogre::GPT_FRAGMENT_PROGRAM);
    }
    Parse(TEMPLATES, "templates.material", Ogre::RGN_DEFAULT);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    g_builders.generator = new Varn::GBufferTechniqueGenerator();
    g_builders.particles = new Varn::ParticleTechniqueBuilder();
    g_builders.shadows = new Varn::ShadowTechniqueBuilder(materials.getByName("depth", Ogre::RGN_DEFAULT));
    g_builders.outlines =
        new Varn::OutlineTechniqueBuilder(materials.getByName("outline", Ogre::RGN_DEFAULT));
    g_builders.keptMaterials = Names(materials);
    g_builders.keptPrograms = Names(programs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.material", Ogre::RGN_DEFAULT);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    std::vector<Ogre::MaterialPtr> loaded;
    for (const auto& entry : materials.getResourceIterator())
        if (g_builders.keptMaterials.count(entry.second->getName()) == 0)
            loaded.push_back(Ogre::static_pointer_cast<Ogre::Material>(entry.second));
    for (const Ogre::MaterialPtr& material : loaded)
    {
        try
        {
            material->load();
        }
        catch (const Ogre::Exception&)
        {
        }
        const Varn::MaterialValues values = Varn::GetMaterialValues(*material);
        if (values.gbuffer)
            g_builders.generator->BuildTechniques(material);
        if (values.particle)
        {
            const size_t count = g_builders.particles->BuildTechniques(material);
            // Every key finds its technique or none, never another's.
            Varn::ParticleTechniqueBuilder::GetTechniqueForKey(*material, 0x215);
            Varn::ParticleTechniqueBuilder::GetTechniqueForKey(*material, static_cast<uint32_t>(count));
            continue;
        }
        g_builders.shadows->BuildTechniques(material);
        g_builders.outlines->BuildTechniques(material);
    }
    loaded.clear();
    RemoveAllBut(materials, g_builders.keptMaterials);
    RemoveAllBut(Ogre::HighLevelGpuProgramManager::getSingleton(), g_builders.keptPrograms);
    return 0;
}
