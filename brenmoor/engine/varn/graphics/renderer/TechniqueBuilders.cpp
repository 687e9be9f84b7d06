#include "varn/graphics/renderer/TechniqueBuilders.h"

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/particle/ParticleKit.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace Varn
{
uint32_t HashTechniqueName(const std::string& name)
{
    return HashString(name.c_str());
}

uint32_t HashTextureUnitName(const std::string& name)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : name)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return static_cast<uint32_t>(hash);
}

Ogre::Technique* FindTechnique(const Ogre::Material& material, const std::string& name)
{
    for (Ogre::Technique* technique : material.getTechniques())
        if (technique->getName() == name)
            return technique;
    return nullptr;
}

void LoadNewTechniques(Ogre::Material& material, size_t first)
{
    try
    {
        if (!material.isLoaded())
        {
            material.load();
            return;
        }
        // Loaded already: compile the additions and load what they use,
        // leaving the material's other techniques as they are.
        material.compile();
        for (size_t i = first; i < material.getNumTechniques(); ++i)
        {
            Ogre::Technique* technique = material.getTechnique(static_cast<unsigned short>(i));
            if (technique->isSupported())
                technique->_load();
        }
    }
    catch (const Ogre::Exception& error)
    {
        Log(("Material " + material.getName() + " did not load its new techniques: " + error.getDescription())
                .c_str(),
            VARN_SOURCE, __LINE__);
    }
}

namespace
{
// A material the builders cannot serve is an optional report: loading goes on.
void LogTechniqueBuilderLine(const std::string& text, int32_t line)
{
    if (enable_logs)
        Log(text.c_str(), VARN_SOURCE, line);
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// The first unit whose name hashes as name does.
const Ogre::TextureUnitState* FindUnitByHash(const Ogre::Pass& pass, uint32_t hash)
{
    for (const Ogre::TextureUnitState* unit : pass.getTextureUnitStates())
        if (HashTextureUnitName(unit->getName()) == hash)
            return unit;
    return nullptr;
}

bool HasTexture(const Ogre::Pass& pass, uint32_t hash)
{
    const Ogre::TextureUnitState* unit = FindUnitByHash(pass, hash);
    return unit != nullptr && !unit->getTextureName().empty();
}

const Ogre::Pass* FirstPass(const Ogre::Technique* technique)
{
    return technique != nullptr && technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
}

Ogre::GpuProgramParametersSharedPtr CopyParameters(const Ogre::GpuProgramParametersSharedPtr& params)
{
    return params ? Ogre::GpuProgramParametersSharedPtr(new Ogre::GpuProgramParameters(*params)) : params;
}

// Sets a program with a copy of the given parameters; a program Ogre does
// not know is logged and left out.
void SetProgram(Ogre::Pass& pass, Ogre::GpuProgramType type, const Ogre::String& name,
                const Ogre::GpuProgramParametersSharedPtr& params)
{
    if (name.empty())
        return;
    try
    {
        switch (type)
        {
        case Ogre::GPT_VERTEX_PROGRAM:
            pass.setVertexProgram(name, true);
            if (params)
                pass.setVertexProgramParameters(CopyParameters(params));
            break;
        case Ogre::GPT_FRAGMENT_PROGRAM:
            pass.setFragmentProgram(name, true);
            if (params)
                pass.setFragmentProgramParameters(CopyParameters(params));
            break;
        default:
            pass.setGeometryProgram(name, true);
            if (params)
                pass.setGeometryProgramParameters(CopyParameters(params));
            break;
        }
    }
    catch (const Ogre::Exception& error)
    {
        LogTechniqueBuilderLine("Program " + name + " not set: " + error.getDescription(), __LINE__);
    }
}

// The values the shadow and outline passes take from another pass: colours,
// shininess and the scalar render settings (scene blending excepted), with
// the engine's pass values but not its unit records.
void CopyRenderSettings(Ogre::Pass& target, const Ogre::Pass& source)
{
    target.setAmbient(source.getAmbient());
    target.setDiffuse(source.getDiffuse());
    target.setSpecular(source.getSpecular());
    target.setSelfIllumination(source.getSelfIllumination());
    target.setVertexColourTracking(source.getVertexColourTracking());
    target.setShininess(source.getShininess());
    target.setCullingMode(source.getCullingMode());
    target.setManualCullingMode(source.getManualCullingMode());
    target.setAlphaRejectSettings(source.getAlphaRejectFunction(), source.getAlphaRejectValue(),
                                  source.isAlphaToCoverageEnabled());
    target.setDepthCheckEnabled(source.getDepthCheckEnabled());
    target.setDepthWriteEnabled(source.getDepthWriteEnabled());
    target.setDepthFunction(source.getDepthFunction());
    target.setDepthBias(source.getDepthBiasConstant(), source.getDepthBiasSlopeScale());
    target.setColourWriteEnabled(source.getColourWriteEnabled());
    target.setPolygonMode(source.getPolygonMode());
    target.setLightingEnabled(source.getLightingEnabled());
    PassValues values = GetPassValues(source);
    values.units.clear();
    SetPassValues(target, values);
}

// Gives target a unit copied from source, with the engine's record of it.
void AppendUnitCopy(Ogre::Pass& target, const Ogre::Pass& sourcePass, const Ogre::TextureUnitState& source)
{
    Ogre::TextureUnitState& unit = *target.createTextureUnitState();
    unit = source;
    const PassValues from = GetPassValues(sourcePass);
    const auto record = from.units.find(sourcePass.getTextureUnitStateIndex(&source));
    if (record == from.units.end())
        return;
    PassValues values = GetPassValues(target);
    values.units[target.getTextureUnitStateIndex(&unit)] = record->second;
    SetPassValues(target, values);
}

Ogre::Technique* CreateNamedTechnique(Ogre::Material& material, const char* name, const char* scheme)
{
    Ogre::Technique& technique = *material.createTechnique();
    technique.setName(name);
    technique.setSchemeName(scheme);
    return &technique;
}

const char* const SHADOW_TEMPLATE_NAMES[ShadowTechniqueBuilder::TEMPLATE_COUNT] = {
    "standard",
    "alpha_test",
    "skinned",
    "skinned_alpha_test",
    "dissolve",
    "dissolve_alpha_test",
    "skinned_dissolve",
    "skinned_dissolve_alpha_test",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "dissolve_alpha_test_two_tex_blend",
    nullptr,
    "skinned_dissolve_alpha_test_two_tex_blend",
    "custom",
};
} // namespace

namespace
{
// Builds the skinned variant, then the plain one, unless the material has
// the plain one's technique already; readies what was added.
template <class Build>
void BuildSkinnedThenPlain(Ogre::Material* material, const char* plainName, Build build)
{
    if (material == nullptr || FindTechnique(*material, plainName) != nullptr)
        return;
    const size_t first = material->getNumTechniques();
    build(*material, 1);
    build(*material, 0);
    if (material->getNumTechniques() > first)
        LoadNewTechniques(*material, first);
}
} // namespace

// ---- Shadow techniques ----

ShadowTechniqueBuilder::ShadowTechniqueBuilder(const Ogre::MaterialPtr& templateMaterial)
    : m_template(templateMaterial)
{
    if (!m_template)
        return;
    for (size_t key = 0; key < TEMPLATE_COUNT; ++key)
        if (SHADOW_TEMPLATE_NAMES[key] != nullptr)
            m_templates[key] = FindTechnique(*m_template, SHADOW_TEMPLATE_NAMES[key]);
}

Ogre::Technique* ShadowTechniqueBuilder::GetTemplate(uint8_t key) const
{
    const uint8_t index = key & static_cast<uint8_t>(~KEY_CUSTOM);
    return index < TEMPLATE_COUNT ? m_templates[index] : nullptr;
}

uint8_t ShadowTechniqueBuilder::ComputeTemplateKey(const Ogre::Pass& source, int variant)
{
    static const uint32_t dissolve = HashTextureUnitName("dissolve");
    static const uint32_t secondDiffuse = HashTextureUnitName("diffuse_2");
    uint8_t key = 0;
    if (source.getAlphaRejectFunction() != Ogre::CMPF_ALWAYS_PASS)
        key |= KEY_ALPHA_TEST;
    if (variant == 1)
        key |= KEY_SKINNED;
    if (HasTexture(source, dissolve))
        key |= KEY_DISSOLVE;
    if (HasTexture(source, secondDiffuse))
        key |= KEY_SECOND_DIFFUSE;
    if (source.hasShadowCasterVertexProgram() || source.hasShadowCasterFragmentProgram())
        key |= KEY_CUSTOM;
    return key;
}

void ShadowTechniqueBuilder::BuildTechniques(Ogre::Material* material)
{
    BuildSkinnedThenPlain(material, "shadow",
                          [this](Ogre::Material& m, int variant) { BuildVariant(m, variant); });
}

void ShadowTechniqueBuilder::BuildVariant(Ogre::Material& material, int variant)
{
    const char* const name = variant == 1 ? "shadow_skinned" : "shadow";
    const Ogre::Pass* source =
        material.getNumTechniques() > 0 ? FirstPass(material.getTechnique(0)) : nullptr;
    if (source == nullptr)
    {
        LogTechniqueBuilderLine("No " + std::string(name) + " technique for material " + material.getName() +
                         ": it has no pass",
                     __LINE__);
        return;
    }
    const uint8_t key = ComputeTemplateKey(*source, variant);
    const Ogre::Pass* templatePass = FirstPass(GetTemplate(key));
    if (templatePass == nullptr)
    {
        LogTechniqueBuilderLine(
            "No " + std::string(name) + " technique for material " + material.getName() +
                (m_template ? ": the template \"" + m_template->getName() + "\" has none for key " + Hex(key)
                            : std::string(": the template material \"depth\" is missing")),
            __LINE__);
        return;
    }
    const bool custom = (key & KEY_CUSTOM) != 0;
    const Ogre::Pass& unitPass = custom ? *source : *templatePass;
    for (const Ogre::TextureUnitState* unit : unitPass.getTextureUnitStates())
    {
        if (source->getTextureUnitState(unit->getName()) == nullptr)
        {
            LogTechniqueBuilderLine("No " + std::string(name) + " technique for material " + material.getName() +
                             ": its first pass lacks the texture unit \"" + unit->getName() + "\"",
                         __LINE__);
            return;
        }
    }

    Ogre::Pass& pass = *CreateNamedTechnique(material, name, "shadow")->createPass();
    SetProgram(pass, Ogre::GPT_VERTEX_PROGRAM, templatePass->getVertexProgramName(),
               templatePass->hasVertexProgram() ? templatePass->getVertexProgramParameters()
                                                : Ogre::GpuProgramParametersSharedPtr());
    SetProgram(pass, Ogre::GPT_FRAGMENT_PROGRAM, templatePass->getFragmentProgramName(),
               templatePass->hasFragmentProgram() ? templatePass->getFragmentProgramParameters()
                                                  : Ogre::GpuProgramParametersSharedPtr());
    if (custom && source->hasShadowCasterVertexProgram())
        SetProgram(pass, Ogre::GPT_VERTEX_PROGRAM, source->getShadowCasterVertexProgramName(),
                   source->getShadowCasterVertexProgramParameters());
    if (custom && source->hasShadowCasterFragmentProgram())
        SetProgram(pass, Ogre::GPT_FRAGMENT_PROGRAM, source->getShadowCasterFragmentProgramName(),
                   source->getShadowCasterFragmentProgramParameters());
    CopyRenderSettings(pass, *source);
    for (const Ogre::TextureUnitState* unit : unitPass.getTextureUnitStates())
        AppendUnitCopy(pass, *source, *source->getTextureUnitState(unit->getName()));
}

// ---- Outline techniques ----

OutlineTechniqueBuilder::OutlineTechniqueBuilder(const Ogre::MaterialPtr& templateMaterial)
    : m_template(templateMaterial)
{
    if (!m_template)
        return;
    m_plain = FindTechnique(*m_template, "depth_test");
    m_skinned = FindTechnique(*m_template, "skinned_depth_test");
}

void OutlineTechniqueBuilder::BuildTechniques(Ogre::Material* material)
{
    BuildSkinnedThenPlain(material, "outline",
                          [this](Ogre::Material& m, int variant) { BuildVariant(m, variant); });
}

void OutlineTechniqueBuilder::BuildVariant(Ogre::Material& material, int variant)
{
    const char* const name = variant == 1 ? "outline_skinned" : "outline";
    const Ogre::Technique* base = material.getNumTechniques() > 0 ? material.getTechnique(0) : nullptr;
    if (variant == 1 && base != nullptr && base->getName() == "deferred")
    {
        if (const Ogre::Technique* skinned = FindTechnique(material, "deferred_skinned"))
            base = skinned;
    }
    const Ogre::Pass* source = FirstPass(base);
    const Ogre::Pass* templatePass = FirstPass(variant == 1 ? m_skinned : m_plain);
    if (source == nullptr || templatePass == nullptr)
    {
        LogTechniqueBuilderLine("No " + std::string(name) + " technique for material " + material.getName() +
                         (source == nullptr ? ": it has no pass"
                          : m_template      ? ": the template \"outline\" lacks it"
                                            : ": the template material \"outline\" is missing"),
                     __LINE__);
        return;
    }
    const Ogre::ColourValue outline = GetPassValues(*source).outlineColour;
    Ogre::Pass& pass = *CreateNamedTechnique(material, name, "outline")->createPass();
    // The whole template pass (programs, settings, blending, units), then
    // the material's own outline colour.
    pass = *templatePass;
    PassValues values = GetPassValues(pass);
    values.outlineColour = outline;
    SetPassValues(pass, values);
}

// ---- Particle techniques ----

namespace
{
struct ParticleKeys
{
    std::map<uint32_t, int32_t> indices;
    // The configurations in technique order: facing, type, rotation.
    struct Configuration
    {
        bool facing;
        uint8_t type;
        uint8_t rotation;
    };
    Configuration configurations[ParticleTechniqueBuilder::BILLBOARD_CONFIGURATIONS];
};

ParticleKeys& Keys()
{
    static ParticleKeys keys;
    return keys;
}

std::once_flag g_keysFilled;

const char* const FACING_NAMES[2] = {"", "a"};
const char* const TYPE_NAMES[5] = {"p", "oc", "os", "pc", "ps"};
const char* const ROTATION_NAMES[2] = {"rv", "rt"};
} // namespace

ParticleTechniqueBuilder::ParticleTechniqueBuilder()
{
    std::call_once(g_keysFilled,
                   []
                   {
                       ParticleKeys& keys = Keys();
                       int32_t index = 1;
                       // The facing table lists accurate facing first.
                       for (const bool facing : {true, false})
                           for (uint8_t type = 0; type < 5; ++type)
                               for (uint8_t rotation = 0; rotation < 2; ++rotation)
                               {
                                   keys.configurations[index - 1] = {facing, type, rotation};
                                   keys.indices[GetBillboardKey(facing, type, rotation)] = index++;
                               }
                       keys.indices[RIBBON_TRAIL_KEY] = index;
                   });
}

std::string ParticleTechniqueBuilder::GetTechniqueName(bool accurateFacing, uint8_t billboardType,
                                                       uint8_t rotation)
{
    if (billboardType >= 5 || rotation >= 2)
        return std::string();
    return std::string(FACING_NAMES[accurateFacing ? 1 : 0]) + TYPE_NAMES[billboardType] +
           ROTATION_NAMES[rotation];
}

uint32_t ParticleTechniqueBuilder::GetBillboardKey(bool accurateFacing, uint8_t billboardType,
                                                   uint8_t rotation)
{
    return ParticleKit::MakeBillboardKey(accurateFacing, billboardType, rotation);
}

int32_t ParticleTechniqueBuilder::GetTechniqueIndex(uint32_t key)
{
    if (key == 0)
        return 0;
    const auto found = Keys().indices.find(key);
    return found != Keys().indices.end() ? found->second : -1;
}

namespace
{
// The generated G-buffer techniques, which a particle material flagged for
// the G-buffer too has before its particle techniques.
bool IsGBufferTechnique(const Ogre::Technique& technique)
{
    return technique.getName() == "deferred" || technique.getName() == "deferred_skinned";
}

// Where the particle techniques begin (the first configuration's technique),
// or -1 when the material has none.
int32_t FirstParticleTechnique(const Ogre::Material& material)
{
    const std::string first = ParticleTechniqueBuilder::GetTechniqueName(
        Keys().configurations[0].facing, Keys().configurations[0].type, Keys().configurations[0].rotation);
    for (unsigned short i = 1; i < material.getNumTechniques(); ++i)
        if (material.getTechnique(i)->getName() == first)
            return i;
    return -1;
}
} // namespace

Ogre::Technique* ParticleTechniqueBuilder::GetTechniqueForKey(const Ogre::Material& material, uint32_t key)
{
    int32_t index = GetTechniqueIndex(key);
    if (index < 0 || material.getNumTechniques() == 0)
        return nullptr;
    // The table counts from technique 1; G-buffer techniques made before
    // the particle ones move them along.
    const int32_t first = key != 0 ? FirstParticleTechnique(material) : -1;
    if (first > 0)
        index += first - 1;
    if (static_cast<size_t>(index) >= material.getNumTechniques())
        return nullptr;
    return material.getTechnique(static_cast<unsigned short>(index));
}

size_t ParticleTechniqueBuilder::BuildTechniques(Ogre::Material* material)
{
    if (material == nullptr)
        return 0;
    // A material with techniques of its own beyond the first keeps them as
    // they are; the G-buffer techniques of a material flagged for both do
    // not count, nor is anything built twice.
    size_t own = 0;
    for (const Ogre::Technique* technique : material->getTechniques())
        own += IsGBufferTechnique(*technique) ? 0 : 1;
    if (own > 1 || FirstParticleTechnique(*material) > 0)
        return material->getNumTechniques();
    const Ogre::Technique* base = material->getNumTechniques() > 0 ? material->getTechnique(0) : nullptr;
    if (FirstPass(base) == nullptr)
    {
        LogTechniqueBuilderLine("No particle techniques for material " + material->getName() + ": it has no pass",
                     __LINE__);
        return material->getNumTechniques();
    }
    const size_t first = material->getNumTechniques();
    const auto copyBase = [&]() -> Ogre::Pass&
    {
        Ogre::Technique& technique = *material->createTechnique();
        technique = *base;
        Ogre::Pass& pass = *technique.getPass(0);
        // The copies keep the first technique's engine values.
        SetPassValues(pass, GetPassValues(*base->getPass(0)));
        return pass;
    };
    for (const ParticleKeys::Configuration& configuration : Keys().configurations)
    {
        const std::string name =
            GetTechniqueName(configuration.facing, configuration.type, configuration.rotation);
        Ogre::Pass& pass = copyBase();
        pass.getParent()->setName(name);
        SetProgram(pass, Ogre::GPT_VERTEX_PROGRAM, "particle_billboard_vp", nullptr);
        SetProgram(pass, Ogre::GPT_GEOMETRY_PROGRAM, "particle_billboard_" + name + "_gp", nullptr);
    }
    Ogre::Pass& ribbon = copyBase();
    SetProgram(ribbon, Ogre::GPT_VERTEX_PROGRAM, "particle_ribbon_vp", nullptr);
    SetProgram(ribbon, Ogre::GPT_GEOMETRY_PROGRAM, "particle_ribbon_gp", nullptr);
    ribbon.setCullingMode(Ogre::CULL_NONE);
    LoadNewTechniques(*material, first);
    return material->getNumTechniques();
}
} // namespace Varn
