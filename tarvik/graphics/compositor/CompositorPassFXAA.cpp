#include "tarvik/graphics/compositor/CompositorPassFXAA.h"

#include "varn/base/Errors.h"

#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgrePass.h>

namespace Tarvik
{
namespace
{
struct FxaaParameter
{
    const char* path;
    const char* constant;
    float defaultValue;
};

constexpr FxaaParameter FXAA_PARAMETERS[] = {
    {"fxaa.disp_range", "cAdjDispRange", 8.0f},
    {"fxaa.lower_threshold", "cAdjLowerThreshold", 0.0078125f},
    {"fxaa.normal_scale", "cAdjNormScaleFactor", 0.125f},
};

// The set, made with its three constants at their defaults when the first
// FXAA pass of the process asks for it: made in code rather than declared
// in a script, since a script parsed a second time (the same folder in two
// resource groups) would declare it again, which Ogre refuses by throwing.
Ogre::GpuSharedParametersPtr FindFxaaSharedParams()
{
    Ogre::GpuProgramManager* manager = Ogre::GpuProgramManager::getSingletonPtr();
    if (manager == nullptr)
        return Ogre::GpuSharedParametersPtr();
    const Ogre::GpuProgramManager::SharedParametersMap& sets = manager->getAvailableSharedParameters();
    const auto found = sets.find(CompositorPassFXAA::SHARED_PARAMS);
    if (found != sets.end())
        return found->second;
    try
    {
        Ogre::GpuSharedParametersPtr set = manager->createSharedParameters(CompositorPassFXAA::SHARED_PARAMS);
        for (const FxaaParameter& parameter : FXAA_PARAMETERS)
        {
            set->addConstantDefinition(parameter.constant, Ogre::GCT_FLOAT1);
            set->setNamedConstant(parameter.constant, parameter.defaultValue);
        }
        return set;
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log((std::string(CompositorPassFXAA::SHARED_PARAMS) + ": " + error.getDescription()).c_str(),
                  VARN_SOURCE, __LINE__);
        return Ogre::GpuSharedParametersPtr();
    }
}

void SetFxaaConstant(const Ogre::GpuSharedParametersPtr& set, const char* constant, float value)
{
    try
    {
        set->setNamedConstant(constant, value);
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log((std::string(CompositorPassFXAA::SHARED_PARAMS) + ": " + error.getDescription()).c_str(),
                  VARN_SOURCE, __LINE__);
    }
}
} // namespace

CompositorPassFXAA::CompositorPassFXAA(const Varn::CompositorPassCustomDesc& desc,
                                       const Varn::CompositorPassQuadDesc& quad)
    : Varn::CompositorPassQuad(quad), m_desc(desc)
{
    for (const FxaaParameter& parameter : FXAA_PARAMETERS)
    {
        Ogre::GpuSharedParametersPtr set = FindFxaaSharedParams();
        if (!set)
        {
            Varn::Log((std::string("No GPU shared parameters ") + SHARED_PARAMS + ": FXAA keeps its tuning")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            return;
        }
        SetFxaaConstant(set, parameter.constant,
                        ReadPassParameter(m_desc.m_properties, parameter.path, parameter.defaultValue));
        const char* constant = parameter.constant;
        m_commands.AddSetter(parameter.path, [set, constant](float value) { SetFxaaConstant(set, constant, value); });
    }
}

void CompositorPassFXAA::Setup(Varn::CompositorNode* node, Varn::CompositorRenderTarget* target)
{
    Varn::CompositorPassQuad::Setup(node, target);
    // The program reads the set through its own parameters: the quad's copy
    // of the material links it, and each draw copies its values in.
    const Ogre::MaterialPtr& material = GetMaterial();
    Ogre::Pass* pass = GetFirstPass(material);
    Ogre::GpuSharedParametersPtr set = FindFxaaSharedParams();
    if (pass == nullptr || !pass->hasFragmentProgram() || !set)
        return;
    const Ogre::GpuProgramParametersSharedPtr& params = pass->getFragmentProgramParameters();
    try
    {
        if (!params->isUsingSharedParameters(SHARED_PARAMS))
            params->addSharedParameters(set);
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log((std::string(SHARED_PARAMS) + ": " + error.getDescription()).c_str(), VARN_SOURCE, __LINE__);
    }
}
} // namespace Tarvik
