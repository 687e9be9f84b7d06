#pragma once
// How one level looks and where its camera may go: sky box, fog, bloom, tone
// mapping, water look, the specular "influence" light, the camera's start and
// clip planes, camera, terrain and shadow bounds, weather, the level's name
// and hash, the minimap material. A level's ".game" file holds one; the world
// keeps one, and the rendering state keeps a copy that it turns into fog,
// GPU shared parameters and sky-box textures.
//
// Records are plain values: copies are independent (a copy starts with a
// reference count of 0; the count only serves the engine's shared handling
// of reflected records).
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/entity/WorldParams.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class BloomParams : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("BloomParams")

    float m_minExposure = 0.0f;
    float m_maxExposure = 1.0f;
    float m_scale = 0.5f;
    float m_threshold = 0.0f;
};

class FogParams : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("FogParams")

    // Zero gives linear fog from start to end; anything else exponential fog.
    float m_density = 0.0f;
    float m_start = 0.0f;
    float m_end = 0.0f;
    Varn::Math::Vector4<float> m_color{0.0f, 0.0f, 0.0f, 0.0f};
};

class ToneMappingParams : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("ToneMappingParams")

    bool m_enabled = false;
    float m_exposure = 3.0f;
    float m_exposureBias = 1.5f;
    float m_whiteScale = 6.0f;
    float m_gamma = 0.7f;
};

class WaterParams : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("WaterParams")

    Varn::Math::Vector4<float> m_color{0.1f, 0.2f, 0.1f, 0.1f};
    float m_gloss = 0.3f;
    // Read by the gameplay's water, not by the render side.
    bool m_isLava = false;
    Varn::Math::Vector4<float> m_foamColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_depth = 20.0f;
    float m_depthBias = 0.2f;
    float m_fresnelBias = 0.1f;
    float m_fresnelPower = 1.6f;
    float m_fresnelScale = 2.0f;
    float m_refractScale = 1.0f;
    float m_normalScale = 1.0f;
    Varn::Math::Vector2<float> m_flowDir{0.3f, 0.7f};
};

class InfluenceParams : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("InfluenceParams")

    Varn::Math::Vector4<float> m_specularColor{1.5f, 1.5f, 1.5f, 1.5f};
    Varn::Math::Vector4<float> m_specularViewPos{0.0f, 100.0f, -100.0f, 1.0f};
};

class SceneParams : public Varn::CustomWorldParams
{
public:
    VARN_SELF_AWARE_TYPE("SceneParams")

    using Aabb = Varn::Math::Aabb<float>;
    using CameraLimitsMap = Varn::UnorderedMap<Varn::IdString, Aabb>;

    // The box of the default bounds, given by its corners.
    static Aabb DefaultBounds();

    // The defaults, with one camera-limits entry "default" equal to the
    // current camera limits.
    SceneParams();

    // The named camera limits. A name the level does not define is logged
    // as an error (the names come from the level's data) and answers the
    // current camera limits.
    const Aabb& GetCameraLimits(Varn::IdString name) const;
    // The named camera limits, or null when the level defines no such name
    // (nothing is logged: the caller says what the name was for).
    const Aabb* FindCameraLimits(Varn::IdString name) const;
    void SetCurrentCameraLimits(const Aabb& limits) { m_currentCameraLimits = limits; }
    void SetPlayerCameraOffset(float offset) { m_playerCameraOffset = offset; }
    void SetSplitScreenPlayerCameraOffset(float offset) { m_splitScreenPlayerCameraOffset = offset; }

    float GetPlayerCameraOffset() const { return m_playerCameraOffset; }
    float GetSplitScreenPlayerCameraOffset() const { return m_splitScreenPlayerCameraOffset; }
    const Varn::UtfString& GetSkyBox() const { return m_skyBox; }
    const FogParams& GetFogParams() const { return m_fogParams; }
    const BloomParams& GetBloomParams() const { return m_bloomParams; }
    const WaterParams& GetWaterParams() const { return m_waterParams; }
    const ToneMappingParams& GetToneMappingParams() const { return m_toneMappingParams; }
    const InfluenceParams& GetInfluenceParams() const { return m_influenceParams; }
    const Varn::Math::Quaternion<float>& GetCameraInitialOrientation() const { return m_cameraOrientation; }
    const Varn::Math::Vector3<float>& GetCameraInitialPosition() const { return m_cameraPosition; }
    const Varn::UtfString& GetMinimapMaterial() const { return m_minimapMaterial; }

    CameraLimitsMap m_cameraLimits;
    Aabb m_currentCameraLimits;
    Aabb m_boundingBox;
    Aabb m_terrainLimits;
    // The engine's empty box.
    Aabb m_shadowLimits;
    Varn::UtfString m_skyBox;
    Varn::UtfString m_weatherEffect;
    Varn::UtfString m_weatherSound;
    Varn::Math::Quaternion<float> m_cameraOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    Varn::Math::Vector3<float> m_cameraPosition{0.0f, 0.0f, 0.0f};
    float m_cameraNearClip = 0.1f;
    float m_cameraFarClip = 320.0f;
    float m_playerCameraOffset = 76.0f;
    float m_splitScreenPlayerCameraOffset = 100.0f;
    Varn::UtfString m_levelName;
    uint64_t m_levelHash = 0;
    Varn::UtfString m_minimapMaterial;
    float m_gridMargin = 0.0f;
    FogParams m_fogParams;
    WaterParams m_waterParams;
    BloomParams m_bloomParams;
    ToneMappingParams m_toneMappingParams;
    InfluenceParams m_influenceParams;
};

// The fields of the six records, under the keys level files use. Runs at
// start-up; callable again (nothing is registered twice).
void RegisterSceneParamsTypes();
} // namespace Tarvik
