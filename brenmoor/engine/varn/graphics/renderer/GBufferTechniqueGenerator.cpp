#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"

#include "varn/base/Errors.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <cstdio>

namespace Varn
{
const char* const GBUFFER_RESOURCE_GROUP = "DfShResources";
const char* const GBUFFER_SCHEME = "deferred";

namespace
{
const uint32_t VERTEX_MAP_BITS = GBUFFER_NORMAL_MAP | GBUFFER_ENVIRONMENT_MAP | GBUFFER_ENV_SPEC_MIX;
const uint32_t FRAGMENT_MAP_BITS = GBUFFER_NORMAL_MAP | GBUFFER_SPECULAR_MAP | GBUFFER_ENVIRONMENT_MAP |
                                   GBUFFER_EMISSIVE_MAP | GBUFFER_DISSOLVE_MAP | GBUFFER_ENV_SPEC_MIX;
// The maps whose every combination has programs.
const uint32_t TABLE_MAP_BITS = FRAGMENT_MAP_BITS;

void LogIfEnabled(const std::string& text, int32_t line)
{
    if (enable_logs)
        Log(text.c_str(), VARN_SOURCE, line);
}

// The pass's first unit of that name (exact comparison).
const Ogre::TextureUnitState* FindUnit(const Ogre::Pass& pass, const char* name)
{
    for (const Ogre::TextureUnitState* unit : pass.getTextureUnitStates())
        if (unit->getName() == name)
            return unit;
    return nullptr;
}

bool HasTexture(const Ogre::Pass& pass, const char* name)
{
    const Ogre::TextureUnitState* unit = FindUnit(pass, name);
    return unit != nullptr && !unit->getTextureName().empty();
}

void LogNoEntry(const Ogre::Material& material, uint32_t mask)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%x", mask);
    LogIfEnabled("No GShader found for material " + material.getName() + ", mask " + text, __LINE__);
}
} // namespace

GBufferNames GetGBufferNames(uint32_t mask)
{
    GBufferNames names;
    std::string& m = names.material;
    std::string& v = names.vertexBase;
    std::string& f = names.fragmentBase;
    m = v = f = "deferred_gbuffer";
    if ((mask & GBUFFER_SKINNED) != 0)
    {
        m += "_skinned";
        v += "_skinned";
    }
    else if ((mask & GBUFFER_VERTEX_COLOUR) != 0)
    {
        m += "_vertex_color";
        v += "_vertex_color";
        f += "_vertex_color";
    }
    const bool vertexMaps = (mask & VERTEX_MAP_BITS) != 0;
    const bool fragmentMaps = (mask & FRAGMENT_MAP_BITS) != 0;
    if (vertexMaps)
        v += "_";
    if (fragmentMaps)
    {
        m += "_";
        f += "_";
    }
    if ((mask & GBUFFER_NORMAL_MAP) != 0)
    {
        m += "n";
        v += "n";
        f += "n";
    }
    if ((mask & GBUFFER_SPECULAR_MAP) != 0)
    {
        m += "s";
        f += "s";
    }
    if ((mask & GBUFFER_ENVIRONMENT_MAP) != 0)
    {
        m += "e";
        v += "e";
        f += "e";
    }
    if ((mask & GBUFFER_ENV_SPEC_MIX) != 0)
    {
        m += "semix";
        v += "e";
        f += "semix";
    }
    if ((mask & GBUFFER_EMISSIVE_MAP) != 0)
    {
        m += "i";
        f += "i";
    }
    if ((mask & GBUFFER_GRADIENT_MAP) != 0)
    {
        m += "g";
        f += "g";
    }
    if ((mask & GBUFFER_DISSOLVE_MAP) != 0)
    {
        m += "d";
        f += "d";
    }
    if (vertexMaps)
        v += "map";
    if (fragmentMaps)
    {
        m += "map";
        f += "map";
    }
    if ((mask & GBUFFER_ALPHA_BLEND) != 0)
    {
        m += "_alpha_blend";
        f += "_alpha_blend";
    }
    return names;
}

GBufferTechniqueGenerator::GBufferTechniqueGenerator(AllocatorCore* allocator)
    : m_table(StlAllocatorProxy<Entry>(allocator))
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(GBUFFER_RESOURCE_GROUP))
        groups.createResourceGroup(GBUFFER_RESOURCE_GROUP, false);

    AddEntry(0);
    AddEntry(GBUFFER_SKINNED);
    AddEntry(GBUFFER_VERTEX_COLOUR);
    for (uint32_t maps = 0; maps <= TABLE_MAP_BITS; ++maps)
    {
        if ((maps & ~TABLE_MAP_BITS) != 0)
            continue;
        // The environment-specular mix takes the place of the environment and specular maps.
        if ((maps & (GBUFFER_ENV_SPEC_MIX | GBUFFER_ENVIRONMENT_MAP)) ==
                (GBUFFER_ENV_SPEC_MIX | GBUFFER_ENVIRONMENT_MAP) ||
            (maps & (GBUFFER_ENV_SPEC_MIX | GBUFFER_SPECULAR_MAP)) ==
                (GBUFFER_ENV_SPEC_MIX | GBUFFER_SPECULAR_MAP))
            continue;
        AddEntry(maps);
        AddEntry(maps | GBUFFER_SKINNED);
        if ((maps & GBUFFER_EMISSIVE_MAP) != 0)
        {
            AddEntry(maps | GBUFFER_GRADIENT_MAP);
            AddEntry(maps | GBUFFER_GRADIENT_MAP | GBUFFER_SKINNED);
        }
    }
    AddEntry(GBUFFER_ALPHA_BLEND);
    AddEntry(GBUFFER_ALPHA_BLEND | GBUFFER_NORMAL_MAP);
    AddEntry(GBUFFER_ALPHA_BLEND | GBUFFER_SPECULAR_MAP);
    AddEntry(GBUFFER_ALPHA_BLEND | GBUFFER_NORMAL_MAP | GBUFFER_SPECULAR_MAP);
}

GBufferTechniqueGenerator::~GBufferTechniqueGenerator() = default;

void GBufferTechniqueGenerator::AddEntry(uint32_t mask)
{
    Ogre::MaterialPtr material = CreateGBufferMaterial(mask);
    auto it = std::lower_bound(m_table.begin(), m_table.end(), mask,
                               [](const Entry& entry, uint32_t key) { return entry.mask < key; });
    if (it != m_table.end() && it->mask == mask)
        it->material = material;
    else
        m_table.insert(it, Entry{mask, material});
}

const GBufferTechniqueGenerator::Entry* GBufferTechniqueGenerator::Find(uint32_t mask) const
{
    auto it = std::lower_bound(m_table.begin(), m_table.end(), mask,
                               [](const Entry& entry, uint32_t key) { return entry.mask < key; });
    return it != m_table.end() && it->mask == mask ? &*it : nullptr;
}

Ogre::MaterialPtr GBufferTechniqueGenerator::FindMaterial(uint32_t mask) const
{
    const Entry* entry = Find(mask);
    return entry != nullptr ? entry->material : Ogre::MaterialPtr();
}

Ogre::MaterialPtr GBufferTechniqueGenerator::CreateGBufferMaterial(uint32_t mask)
{
    const GBufferNames names = GetGBufferNames(mask);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr material = materials.getByName(names.material, GBUFFER_RESOURCE_GROUP);
    if (material)
        return material;
    material = materials.create(names.material, GBUFFER_RESOURCE_GROUP);
    if (material->getNumTechniques() == 0)
        material->createTechnique();
    Ogre::Technique& technique = *material->getTechnique(0);
    if (technique.getNumPasses() == 0)
        technique.createPass();
    Ogre::Pass& pass = *technique.getPass(0);
    // Ogre refuses a program it has not been told of, where the renderer
    // this was made for found out only when it drew: the material is kept
    // without that program and the gap is logged now.
    const std::string programs[2] = {names.VertexProgram(), names.FragmentProgram()};
    for (int stage = 0; stage < 2; ++stage)
    {
        try
        {
            if (stage == 0)
                pass.setVertexProgram(programs[stage], true);
            else
                pass.setFragmentProgram(programs[stage], true);
        }
        catch (const Ogre::Exception& error)
        {
            Log(("GBuffer Program missing: " + programs[stage] + " (" + error.getDescription() + ")").c_str(),
                VARN_SOURCE, __LINE__);
        }
    }
    try
    {
        material->load();
    }
    catch (const Ogre::Exception& error)
    {
        Log(("GBuffer Material " + names.material + " did not load: " + error.getDescription()).c_str(),
            VARN_SOURCE, __LINE__);
    }
    LogIfEnabled("GBuffer Material created: " + names.material, __LINE__);
    LogIfEnabled("GBuffer Program created: " + programs[0], __LINE__);
    LogIfEnabled("GBuffer Program created: " + programs[1], __LINE__);
    return material;
}

uint32_t GBufferTechniqueGenerator::ComputeFeatureMask(const Ogre::Material& material)
{
    if (material.getNumTechniques() == 0 || material.getTechnique(0)->getNumPasses() == 0)
        return 0;
    const Ogre::Pass& pass = *material.getTechnique(0)->getPass(0);
    uint32_t mask = 0;
    if (HasTexture(pass, "normal"))
        mask |= GBUFFER_NORMAL_MAP;
    if (FindUnit(pass, "diffuse") == nullptr)
        mask |= GBUFFER_VERTEX_COLOUR;
    if (HasTexture(pass, "specular"))
        mask |= GBUFFER_SPECULAR_MAP;
    if (HasTexture(pass, "environment"))
        mask |= GBUFFER_ENVIRONMENT_MAP;
    if (HasTexture(pass, "emissive"))
        mask |= GBUFFER_EMISSIVE_MAP;
    if (HasTexture(pass, "gradient"))
        mask |= GBUFFER_GRADIENT_MAP;
    if (HasTexture(pass, "dissolve"))
        mask |= GBUFFER_DISSOLVE_MAP;
    if (pass.getSourceBlendFactor() != pass.getSourceBlendFactorAlpha() ||
        pass.getDestBlendFactor() != pass.getDestBlendFactorAlpha())
        mask |= GBUFFER_ALPHA_BLEND;
    if (HasTexture(pass, "env_spec_mix"))
        mask |= GBUFFER_ENV_SPEC_MIX;
    return mask;
}

void GBufferTechniqueGenerator::BuildTechniques(Ogre::Material* material)
{
    if (material == nullptr || FindTechnique(*material, "deferred") != nullptr)
        return;
    if (material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
    {
        LogIfEnabled("GBuffer techniques not built: material " + material->getName() + " has no pass",
                     __LINE__);
        return;
    }
    const Ogre::Pass& source = *material->getTechnique(0)->getPass(0);
    const uint32_t mask = ComputeFeatureMask(*material);
    const size_t first = material->getNumTechniques();
    const char* const names[2] = {"deferred", "deferred_skinned"};
    // Vertex colours have no skinned programs (the skinned vertex program
    // passes none on): such a material is drawn unskinned only, which is no
    // missing shader to report.
    const int variants = (mask & GBUFFER_VERTEX_COLOUR) != 0 ? 1 : 2;
    for (int variant = 0; variant < variants; ++variant)
    {
        const uint32_t key = variant == 0 ? mask : mask | GBUFFER_SKINNED;
        const Entry* entry = Find(key);
        if (entry == nullptr || entry->material->getNumTechniques() == 0 ||
            entry->material->getTechnique(0)->getNumPasses() == 0)
        {
            LogNoEntry(*material, key);
            break;
        }
        Ogre::Technique& technique = *material->createTechnique();
        technique.setName(names[variant]);
        technique.setSchemeName(GBUFFER_SCHEME);
        technique.removeAllPasses();
        Ogre::Pass& pass = *technique.createPass();
        pass = *entry->material->getTechnique(0)->getPass(0);
        CopyPassSettings(pass, source, key);
    }
    if (material->getNumTechniques() > first)
        LoadNewTechniques(*material, first);
}

void GBufferTechniqueGenerator::CopyPassSettings(Ogre::Pass& target, const Ogre::Pass& source, uint32_t mask)
{
    // The engine's pass values: colours, glow, occlusion and stencil, and
    // the records of the copied units under their new indices.
    PassValues values = GetPassValues(target);
    const PassValues from = GetPassValues(source);
    values.outlineColour = from.outlineColour;
    values.dissolveColour = from.dissolveColour;
    values.glow = from.glow;
    values.shadowOcclusion = from.shadowOcclusion;
    values.stencil = from.stencil;

    // The units the programs sample, in the order they sample them.
    const auto addUnit = [&](const char* name, bool fill)
    {
        Ogre::TextureUnitState& unit = *target.createTextureUnitState();
        // A unit left unfilled stays blank: no texture of the unit's name
        // is looked for.
        unit.setName(name);
        unit.setTextureCoordSet(0);
        const Ogre::TextureUnitState* copied = fill ? FindUnit(source, name) : nullptr;
        if (copied == nullptr)
            return;
        CopyTextureUnit(unit, *copied);
        const auto record = from.units.find(source.getTextureUnitStateIndex(copied));
        if (record != from.units.end())
            values.units[target.getTextureUnitStateIndex(&unit)] = record->second;
    };
    addUnit("diffuse", (mask & GBUFFER_VERTEX_COLOUR) == 0);
    if ((mask & GBUFFER_NORMAL_MAP) != 0)
        addUnit("normal", true);
    if ((mask & GBUFFER_SPECULAR_MAP) != 0)
        addUnit("specular", true);
    if ((mask & GBUFFER_ENVIRONMENT_MAP) != 0)
    {
        addUnit("environment", true);
        addUnit("skybox", true);
    }
    if ((mask & GBUFFER_ENV_SPEC_MIX) != 0)
    {
        addUnit("env_spec_mix", true);
        addUnit("skybox", true);
    }
    if ((mask & GBUFFER_EMISSIVE_MAP) != 0)
        addUnit("emissive", true);
    if ((mask & GBUFFER_GRADIENT_MAP) != 0)
        addUnit("gradient", true);
    if ((mask & GBUFFER_DISSOLVE_MAP) != 0)
        addUnit("dissolve", true);
    SetPassValues(target, values);

    target.setAmbient(source.getAmbient());
    target.setDiffuse(source.getDiffuse());
    target.setSpecular(source.getSpecular());
    target.setSelfIllumination(source.getSelfIllumination());
    target.setShininess(source.getShininess());
    target.setCullingMode(source.getCullingMode());
    target.setAlphaRejectSettings(source.getAlphaRejectFunction(), source.getAlphaRejectValue(),
                                  source.isAlphaToCoverageEnabled());
    target.setDepthCheckEnabled(source.getDepthCheckEnabled());
    target.setDepthWriteEnabled(source.getDepthWriteEnabled());
    if (source.getSourceBlendFactor() == source.getSourceBlendFactorAlpha() &&
        source.getDestBlendFactor() == source.getDestBlendFactorAlpha())
        target.setSceneBlending(source.getSourceBlendFactor(), source.getDestBlendFactor());
    else
        target.setSeparateSceneBlending(source.getSourceBlendFactor(), source.getDestBlendFactor(),
                                        source.getSourceBlendFactorAlpha(), source.getDestBlendFactorAlpha());
}

void GBufferTechniqueGenerator::CopyTextureUnit(Ogre::TextureUnitState& target,
                                                const Ogre::TextureUnitState& source)
{
    target = source;
    const Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (source.getTextureAnisotropy() != materials.getDefaultAnisotropy())
        target.setTextureAnisotropy(source.getTextureAnisotropy());
    target.setTextureFiltering(source.getTextureFiltering(Ogre::FT_MIN),
                               source.getTextureFiltering(Ogre::FT_MAG),
                               source.getTextureFiltering(Ogre::FT_MIP));
}
} // namespace Varn
