#include "tarvik/graphics/DissolveTechniqueGenerators.h"

#include "varn/base/Errors.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgrePass.h>
#include <OgreTextureUnitState.h>
#include <OgreTechnique.h>

#include <string>

namespace Tarvik
{
namespace
{
const Ogre::Pass* DissolveFirstPass(const Ogre::Technique* technique)
{
    return technique != nullptr && technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
}

const Ogre::Pass* DissolveTemplatePass(const Ogre::MaterialPtr& material, const char* technique)
{
    return material ? DissolveFirstPass(Varn::FindTechnique(*material, technique)) : nullptr;
}

Ogre::GpuProgramParametersSharedPtr DissolveCopyParameters(const Ogre::GpuProgramParametersSharedPtr& source)
{
    if (!source)
        return source;
    Ogre::GpuProgramParametersSharedPtr copy(new Ogre::GpuProgramParameters(*source));
    return copy;
}

// A copy of the unit at the end of the pass.
void CopyTextureUnit(Ogre::Pass& pass, const Ogre::TextureUnitState& unit)
{
    pass.addTextureUnitState(OGRE_NEW Ogre::TextureUnitState(&pass, unit));
}

// Which texture units a dissolve pass gets: for each unit of the template
// pass, in its order, the template's own "dissolve" unit and the material's
// unit of any other name.
void CopyDissolveUnits(Ogre::Pass& pass, const Ogre::Pass& source, const Ogre::Pass& templatePass)
{
    for (unsigned short i = 0; i < templatePass.getNumTextureUnitStates(); ++i)
    {
        const Ogre::TextureUnitState& unit = *templatePass.getTextureUnitState(i);
        if (unit.getName() == "dissolve")
            CopyTextureUnit(pass, unit);
        else if (const Ogre::TextureUnitState* own = source.getTextureUnitState(unit.getName()))
            CopyTextureUnit(pass, *own);
    }
}

// A shadow dissolve pass: the material's "diffuse" where the template reads
// one (the alpha test), then the template's "dissolve".
void CopyShadowDissolveUnits(Ogre::Pass& pass, const Ogre::Pass& source, const Ogre::Pass& templatePass)
{
    if (templatePass.getTextureUnitState("diffuse") != nullptr)
        if (const Ogre::TextureUnitState* diffuse = source.getTextureUnitState("diffuse"))
            CopyTextureUnit(pass, *diffuse);
    if (const Ogre::TextureUnitState* dissolve = templatePass.getTextureUnitState("dissolve"))
        CopyTextureUnit(pass, *dissolve);
}

using CopyUnits = void (*)(Ogre::Pass&, const Ogre::Pass&, const Ogre::Pass&);

// A new technique of that name and scheme with one pass: the states of the
// material's first pass, drawn with the template's programs, with the
// texture units the rule picks.
void AddDissolveTechnique(Ogre::Material& material, const char* name, const char* scheme,
                          const Ogre::Pass& source, const Ogre::Pass& templatePass, CopyUnits copyUnits)
{
    try
    {
        Ogre::Technique* technique = material.createTechnique();
        technique->setName(name);
        technique->setSchemeName(scheme);
        Ogre::Pass& pass = *technique->createPass();
        pass = source;
        pass.removeAllTextureUnitStates();
        if (templatePass.hasVertexProgram())
        {
            pass.setVertexProgram(templatePass.getVertexProgramName(), true);
            pass.setVertexProgramParameters(DissolveCopyParameters(templatePass.getVertexProgramParameters()));
        }
        if (templatePass.hasFragmentProgram())
        {
            pass.setFragmentProgram(templatePass.getFragmentProgramName(), true);
            pass.setFragmentProgramParameters(
                DissolveCopyParameters(templatePass.getFragmentProgramParameters()));
        }
        copyUnits(pass, source, templatePass);
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log(("No " + std::string(name) + " technique for material " + material.getName() + ": " +
                   error.getDescription())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    }
}

bool IsGBufferMaterial(const Ogre::Material& material)
{
    return Varn::GetMaterialValues(material).gbuffer || Varn::FindTechnique(material, "deferred") != nullptr;
}
} // namespace

DissolveTechniqueGenerator::DissolveTechniqueGenerator(const Ogre::MaterialPtr& templateMaterial)
    : m_template(templateMaterial)
{
    static const char* const names[TEMPLATE_COUNT] = {
        "normal_specular",         "normal",         "specular",         "diffuse",
        "normal_specular_skinned", "normal_skinned", "specular_skinned", "diffuse_skinned",
    };
    for (size_t i = 0; i < TEMPLATE_COUNT; ++i)
        m_templates[i] = DissolveTemplatePass(m_template, names[i]);
}

void DissolveTechniqueGenerator::Apply(Ogre::Material& material) const
{
    if (Varn::FindTechnique(material, "dissolve") != nullptr || !IsGBufferMaterial(material))
        return;
    const Ogre::Pass* deferred = DissolveFirstPass(Varn::FindTechnique(material, "deferred"));
    const Ogre::Pass* source = material.getNumTechniques() > 0 ? DissolveFirstPass(material.getTechnique(0)) : nullptr;
    if (deferred == nullptr || source == nullptr)
        return;
    const bool normal = deferred->getTextureUnitState("normal") != nullptr;
    const bool specular = deferred->getTextureUnitState("specular") != nullptr;
    const bool diffuse = deferred->getTextureUnitState("diffuse") != nullptr;
    int index = -1;
    if (normal && specular)
        index = 0;
    else if (normal)
        index = 1;
    else if (specular)
        index = 2;
    else if (diffuse)
        index = 3;
    if (index < 0)
        return;
    if (const Ogre::Pass* skinned = m_templates[static_cast<size_t>(index + 4)])
        AddDissolveTechnique(material, "dissolve_skinned", "dissolve", *source, *skinned, &CopyDissolveUnits);
    if (const Ogre::Pass* plain = m_templates[static_cast<size_t>(index)])
        AddDissolveTechnique(material, "dissolve", "dissolve", *source, *plain, &CopyDissolveUnits);
}

ShadowDissolveTechniqueGenerator::ShadowDissolveTechniqueGenerator(const Ogre::MaterialPtr& templateMaterial)
    : m_template(templateMaterial)
{
    static const char* const names[TEMPLATE_COUNT] = {"dissolve", "dissolve_alpha_test", "dissolve_skinned",
                                                      "dissolve_alpha_test_skinned"};
    for (size_t i = 0; i < TEMPLATE_COUNT; ++i)
        m_templates[i] = DissolveTemplatePass(m_template, names[i]);
}

void ShadowDissolveTechniqueGenerator::Apply(Ogre::Material& material) const
{
    if (Varn::FindTechnique(material, "shadow_dissolve") != nullptr || !IsGBufferMaterial(material))
        return;
    const Ogre::Pass* source = material.getNumTechniques() > 0 ? DissolveFirstPass(material.getTechnique(0)) : nullptr;
    if (source == nullptr)
        return;
    const size_t alphaTest = source->getAlphaRejectFunction() != Ogre::CMPF_ALWAYS_PASS ? 1 : 0;
    if (const Ogre::Pass* skinned = m_templates[2 + alphaTest])
        AddDissolveTechnique(material, "shadow_dissolve_skinned", "shadow_dissolve", *source, *skinned,
                             &CopyShadowDissolveUnits);
    if (const Ogre::Pass* plain = m_templates[alphaTest])
        AddDissolveTechnique(material, "shadow_dissolve", "shadow_dissolve", *source, *plain,
                             &CopyShadowDissolveUnits);
}
} // namespace Tarvik
