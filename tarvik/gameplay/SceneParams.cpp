#include "tarvik/gameplay/SceneParams.h"

#include "varn/base/Errors.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
SceneParams::Aabb SceneParams::DefaultBounds()
{
    const Varn::Math::Vector3<float> low(-400.0f, -400.0f, -100.0f);
    const Varn::Math::Vector3<float> high(400.0f, 400.0f, 125.0f);
    return Aabb((low + high) * 0.5f, (high - low) * 0.5f);
}

SceneParams::SceneParams()
    : m_cameraLimits(16), m_currentCameraLimits(DefaultBounds()), m_boundingBox(DefaultBounds()),
      m_terrainLimits(DefaultBounds()), m_shadowLimits()
{
    m_cameraLimits.max_load_factor(1.0f);
    m_cameraLimits.emplace(Varn::IdString("default"), m_currentCameraLimits);
}

const SceneParams::Aabb* SceneParams::FindCameraLimits(Varn::IdString name) const
{
    const auto found = m_cameraLimits.find(name);
    return found != m_cameraLimits.end() ? &found->second : nullptr;
}

const SceneParams::Aabb& SceneParams::GetCameraLimits(Varn::IdString name) const
{
    const auto found = m_cameraLimits.find(name);
    if (found != m_cameraLimits.end())
        return found->second;
    Varn::Log((Varn::UtfString("Tried to use non-existing camera limits: ") + name.GetString()).c_str(),
              VARN_SOURCE, __LINE__);
    return m_currentCameraLimits;
}

void RegisterSceneParamsTypes()
{
    using Varn::TypeDesc;
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();

    TypeDesc* bloom = registry.GetOrRegister<BloomParams>();
    bloom->AddField("bloom_min_exposure", &BloomParams::m_minExposure);
    bloom->AddField("bloom_max_exposure", &BloomParams::m_maxExposure);
    bloom->AddField("bloom_scale", &BloomParams::m_scale);
    bloom->AddField("bloom_threshold", &BloomParams::m_threshold);
    bloom->UpdateCompoundFlag();

    TypeDesc* fog = registry.GetOrRegister<FogParams>();
    fog->AddField("fog_color", &FogParams::m_color);
    fog->AddField("fog_density", &FogParams::m_density);
    fog->AddField("fog_start", &FogParams::m_start);
    fog->AddField("fog_end", &FogParams::m_end);
    fog->UpdateCompoundFlag();

    TypeDesc* tone = registry.GetOrRegister<ToneMappingParams>();
    tone->AddField("tmo_enabled", &ToneMappingParams::m_enabled);
    tone->AddField("tmo_exposure", &ToneMappingParams::m_exposure);
    tone->AddField("tmo_white_scale", &ToneMappingParams::m_whiteScale);
    tone->AddField("tmo_exposure_bias", &ToneMappingParams::m_exposureBias);
    tone->AddField("tmo_gamma", &ToneMappingParams::m_gamma);
    tone->UpdateCompoundFlag();

    TypeDesc* water = registry.GetOrRegister<WaterParams>();
    water->AddField("is_lava", &WaterParams::m_isLava);
    water->AddField("water_color", &WaterParams::m_color);
    water->AddField("water_gloss", &WaterParams::m_gloss);
    water->AddField("water_depth", &WaterParams::m_depth);
    water->AddField("water_depth_bias", &WaterParams::m_depthBias);
    water->AddField("water_fresnel_power", &WaterParams::m_fresnelPower);
    water->AddField("water_fresnel_scale", &WaterParams::m_fresnelScale);
    water->AddField("water_fresnel_bias", &WaterParams::m_fresnelBias);
    water->AddField("water_refract_scale", &WaterParams::m_refractScale);
    water->AddField("water_normal_scale", &WaterParams::m_normalScale);
    water->AddField("water_flow_dir", &WaterParams::m_flowDir);
    water->AddField("water_foam_color", &WaterParams::m_foamColor);
    water->UpdateCompoundFlag();

    TypeDesc* influence = registry.GetOrRegister<InfluenceParams>();
    influence->AddField("influence_specular_color", &InfluenceParams::m_specularColor);
    influence->AddField("influence_specular_view_pos", &InfluenceParams::m_specularViewPos);
    influence->UpdateCompoundFlag();

    TypeDesc* scene = registry.GetOrRegisterDerived<SceneParams, Varn::CustomWorldParams>();
    scene->AddField("sky_box", &SceneParams::m_skyBox);
    scene->AddField("bounding_box", &SceneParams::m_boundingBox);
    scene->AddField("camera_initial_orientation", &SceneParams::m_cameraOrientation);
    scene->AddField("camera_initial_position", &SceneParams::m_cameraPosition);
    scene->AddField("camera_near_clip", &SceneParams::m_cameraNearClip);
    scene->AddField("camera_far_clip", &SceneParams::m_cameraFarClip);
    scene->AddField("player_camera_offset", &SceneParams::m_playerCameraOffset);
    scene->AddField("split_screen_player_camera_offset", &SceneParams::m_splitScreenPlayerCameraOffset);
    scene->AddField("camera_limits", &SceneParams::m_cameraLimits);
    scene->AddField("current_camera_limits", &SceneParams::m_currentCameraLimits);
    scene->AddField("terrain_limits", &SceneParams::m_terrainLimits);
    scene->AddField("shadow_limits", &SceneParams::m_shadowLimits);
    scene->AddField("weather_effect", &SceneParams::m_weatherEffect);
    scene->AddField("weather_sound", &SceneParams::m_weatherSound);
    scene->AddField("grid_margin", &SceneParams::m_gridMargin);
    scene->AddField("bloom_params", &SceneParams::m_bloomParams);
    scene->AddField("water_params", &SceneParams::m_waterParams);
    scene->AddField("fog_params", &SceneParams::m_fogParams);
    scene->AddField("influence_params", &SceneParams::m_influenceParams);
    scene->AddField("tone_mapping_params", &SceneParams::m_toneMappingParams);
    scene->AddField("level_name", &SceneParams::m_levelName);
    scene->AddField("level_hash", &SceneParams::m_levelHash);
    scene->AddField("minimap_material", &SceneParams::m_minimapMaterial);
    scene->UpdateCompoundFlag();
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterSceneParamsTypes)
