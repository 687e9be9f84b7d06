#include "tarvik/app/SceneParamsApplication.h"

#include "tarvik/app/RenderingState.h"
#include "tarvik/graphics/PostProcessParams.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <OgreCommon.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>

#include <cmath>
#include <exception>
#include <string>

namespace Tarvik
{
const char* const SKYBOX_TEXTURE = "skybox";
const char* const SKYBOX_BIG_TEXTURE = "skybox_big";
const char* const FINAL_PICTURE_MATERIAL = "compositor/blit_ao";

namespace
{
Ogre::Vector4 ToOgre(const Varn::Math::Vector4<float>& value)
{
    return Ogre::Vector4(value.x, value.y, value.z, value.w);
}

void ApplySharedParams(const SceneParams& params, const SceneResources& resources)
{
    if (!resources.findSharedParams)
        return;
    if (Ogre::GpuSharedParameters* bloom = resources.findSharedParams("bloom_shared_params"))
    {
        const BloomParams& values = params.GetBloomParams();
        bloom->setNamedConstant("cBloomParams", Ogre::Vector4(values.m_minExposure, values.m_maxExposure,
                                                              values.m_scale, values.m_threshold));
    }
    if (Ogre::GpuSharedParameters* water = resources.findSharedParams("water_shared_params"))
    {
        const WaterParams& values = params.GetWaterParams();
        water->setNamedConstant("cWaterColor", ToOgre(values.m_color));
        water->setNamedConstant("cWaterGloss", values.m_gloss);
        water->setNamedConstant("cWaterDepth", values.m_depth);
        water->setNamedConstant("cWaterDepthBias", values.m_depthBias);
        water->setNamedConstant("cFresnelBias", values.m_fresnelBias);
        water->setNamedConstant("cFresnelScale", values.m_fresnelScale);
        water->setNamedConstant("cFresnelPower", values.m_fresnelPower);
        water->setNamedConstant("cWaterRefractScale", values.m_refractScale);
        water->setNamedConstant("cWaterNormalScale", values.m_normalScale);
        const float flow[2] = {values.m_flowDir.x, values.m_flowDir.y};
        water->setNamedConstant("cWaterFlowDirection", flow, 2);
        water->setNamedConstant("cWaterFoamColor", ToOgre(values.m_foamColor));
    }
    if (Ogre::GpuSharedParameters* tone = resources.findSharedParams("tone_mapping_shared_params"))
    {
        const ToneMappingParams& values = params.GetToneMappingParams();
        tone->setNamedConstant("cToneParams", Ogre::Vector4(values.m_exposure, values.m_whiteScale,
                                                            values.m_exposureBias, values.m_gamma));
        tone->setNamedConstant("cToneMapping", values.m_enabled ? 1.0f : 0.0f);
    }
    if (Ogre::GpuSharedParameters* influence = resources.findSharedParams("influence_shared_params"))
    {
        const InfluenceParams& values = params.GetInfluenceParams();
        influence->setNamedConstant("cLightSpecularColor", ToOgre(values.m_specularColor));
        influence->setNamedConstant("cLightViewPos", ToOgre(values.m_specularViewPos));
    }
}

// The cube map of that name when its file opens; null otherwise.
Varn::CompositorFrame::Value LoadSkyBox(const Varn::UtfString& name, const SceneResources& resources)
{
    if (!resources.streamOpens || !resources.loadCubeMap || !resources.streamOpens(name))
        return Varn::CompositorFrame::Value();
    return resources.loadCubeMap(name);
}
} // namespace

Varn::CompositorFrame::FogSettings MakeFogSettings(const FogParams& fog)
{
    Varn::CompositorFrame::FogSettings settings;
    settings.mode = fog.m_density == 0.0f ? Ogre::FOG_LINEAR : Ogre::FOG_EXP;
    settings.colour = Varn::Math::Vector4<float>(fog.m_color.x, fog.m_color.y, fog.m_color.z, 1.0f);
    settings.density = fog.m_density;
    settings.start = fog.m_start;
    settings.end = fog.m_end;
    return settings;
}

SceneParams SceneParamsForCompositor(const SceneParams& params, bool twoPlayers)
{
    SceneParams applied(params);
    if (twoPlayers)
    {
        const float further = params.m_splitScreenPlayerCameraOffset - params.m_playerCameraOffset;
        applied.m_fogParams.m_start += further;
        applied.m_fogParams.m_end += further;
    }
    return applied;
}

Varn::UtfString BigSkyBoxName(const Varn::UtfString& skyBox)
{
    const size_t kept = skyBox.size() > 4 ? skyBox.size() - 4 : 0;
    return skyBox.substr(0, kept) + "_big.dds";
}

void ApplySceneParamsToFrame(Varn::CompositorFrame& frame, const SceneParams& params,
                             const SceneResources& resources)
{
    frame.SetFog(MakeFogSettings(params.GetFogParams()));
    ApplySharedParams(params, resources);

    const Varn::UtfString& skyBox = params.GetSkyBox();
    if (skyBox.empty())
        return;
    if (Varn::CompositorFrame::Value texture = LoadSkyBox(skyBox, resources))
    {
        frame.SetValue(SKYBOX_TEXTURE, texture);
        frame.SetValue(SKYBOX_BIG_TEXTURE, texture);
    }
    if (Varn::CompositorFrame::Value big = LoadSkyBox(BigSkyBoxName(skyBox), resources))
        frame.SetValue(SKYBOX_BIG_TEXTURE, big);
}

const char* FinalPictureProgram(const SceneParams& params)
{
    // As the shader tests them: a NaN scale adds no glow.
    const bool bloom = params.GetBloomParams().m_scale > 0.0f;
    const bool tone = params.GetToneMappingParams().m_enabled;
    if (bloom)
        return tone ? "compositor/blit_ao_fp" : "compositor/blit_ao_bloom_fp";
    return tone ? "compositor/blit_ao_tone_fp" : "compositor/blit_ao_plain_fp";
}

bool UseFinalPictureProgram(const char* program)
{
    Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr();
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    if (materials == nullptr || programs == nullptr || !programs->resourceExists(program))
        return false;
    const Ogre::MaterialPtr material = materials->getByName(FINAL_PICTURE_MATERIAL);
    if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return false;
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    if (pass->hasFragmentProgram() && pass->getFragmentProgramName() == program)
        return false;
    try
    {
        pass->setFragmentProgram(program);
        material->load();
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log((std::string("Error: final picture program ") + program + ": " + error.getDescription()).c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    return true;
}

SceneResources GetOgreSceneResources()
{
    SceneResources resources;
    // The post-processing sets are made on first use; any other is only found.
    resources.findSharedParams = [](const char* name) -> Ogre::GpuSharedParameters*
    { return FindPostProcessParams(name).get(); };
    resources.streamOpens = [](const Varn::UtfString& name)
    { return Varn::OpenResourceStream(name) != nullptr; };
    resources.loadCubeMap = [](const Varn::UtfString& name) -> Varn::CompositorFrame::Value
    {
        try
        {
            Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().load(
                name.c_str(), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_CUBE_MAP, Ogre::MIP_DEFAULT, 1.0f);
            return texture;
        }
        catch (const std::exception& error)
        {
            Varn::Log((Varn::UtfString("Error: sky box ") + name + " not loaded: " + error.what()).c_str(),
                      VARN_SOURCE, __LINE__);
            return Varn::CompositorFrame::Value();
        }
    };
    return resources;
}

void RenderingState::RebuildCompositorFrames()
{
    Varn::IntrusivePtr<Varn::CompositorFrame> frames[2] = {
        Varn::IntrusivePtr<Varn::CompositorFrame>(new Varn::CompositorFrame(nullptr)),
        Varn::IntrusivePtr<Varn::CompositorFrame>(new Varn::CompositorFrame(nullptr))};
    if (m_compositorFrames[0])
    {
        for (const auto& external : m_compositorFrames[0]->GetValues())
        {
            frames[0]->SetValue(external.first, external.second);
            frames[1]->SetValue(external.first, external.second);
        }
    }
    m_compositorFrames[0] = frames[0];
    m_compositorFrames[1] = frames[1];
}

void RenderingState::ApplySceneParams(const SceneParams& params, bool twoPlayers)
{
    const SceneParams applied = SceneParamsForCompositor(params, twoPlayers);
    const SceneResources resources = GetOgreSceneResources();
    for (const Varn::IntrusivePtr<Varn::CompositorFrame>& frame : m_compositorFrames)
    {
        if (frame)
            ApplySceneParamsToFrame(*frame, applied, resources);
    }
    // The graphs' passes copy the material when they are made.
    if (UseFinalPictureProgram(FinalPictureProgram(applied)))
        ReleaseCompositorGraphs();
}

const Varn::CompositorFrame* RenderingState::GetCompositorFrame(int32_t index) const
{
    return index >= 0 && index < 2 ? m_compositorFrames[index].get() : nullptr;
}
} // namespace Tarvik
