#include "tarvik/graphics/compositor/CompositorPassFXAA.h"

#include "varn/base/Errors.h"

#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>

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

Ogre::GpuSharedParametersPtr FindFxaaSharedParams()
{
    Ogre::GpuProgramManager* manager = Ogre::GpuProgramManager::getSingletonPtr();
    if (manager == nullptr)
        return Ogre::GpuSharedParametersPtr();
    const Ogre::GpuProgramManager::SharedParametersMap& sets = manager->getAvailableSharedParameters();
    const auto found = sets.find(CompositorPassFXAA::SHARED_PARAMS);
    return found != sets.end() ? found->second : Ogre::GpuSharedParametersPtr();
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
} // namespace Tarvik
