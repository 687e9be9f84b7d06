#include "varn/graphics/renderer/AutoParamDataSource.h"

#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreFrustum.h>
#include <OgreMath.h>
#include <OgrePass.h>
#include <OgreScriptCompiler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Varn
{
namespace
{
using Extra = AutoParamExtra;

// Rows 41 to 68, 71 to 77, 80 to 89, 121, 124, 126 to 129 and 132 take an
// integer; 90 to 106 a real.
constexpr Extra ExtraOf(uint32_t type)
{
    return (type >= 90 && type <= 106) ? Extra::REAL
           : ((type >= 41 && type <= 68) || (type >= 71 && type <= 77) || (type >= 80 && type <= 89) ||
              type == 121 || type == 124 || (type >= 126 && type <= 129) || type == 132)
               ? Extra::INTEGER
               : Extra::NONE;
}

struct RowText
{
    const char* name;
    uint32_t elementCount;
};

const RowText ROWS[AUTO_PARAM_ROW_COUNT] = {
    {"world_matrix", 16},
    {"inverse_world_matrix", 16},
    {"transpose_world_matrix", 16},
    {"inverse_transpose_world_matrix", 16},
    {"world_matrix_array_3x4", 12},
    {"world_matrix_array", 16},
    {"view_matrix", 16},
    {"inverse_view_matrix", 16},
    {"transpose_view_matrix", 16},
    {"inverse_transpose_view_matrix", 16},
    {"projection_matrix", 16},
    {"inverse_projection_matrix", 16},
    {"transpose_projection_matrix", 16},
    {"inverse_transpose_projection_matrix", 16},
    {"viewproj_matrix", 16},
    {"inverse_viewproj_matrix", 16},
    {"transpose_viewproj_matrix", 16},
    {"inverse_transpose_viewproj_matrix", 16},
    {"worldview_matrix", 16},
    {"inverse_worldview_matrix", 16},
    {"transpose_worldview_matrix", 16},
    {"inverse_transpose_worldview_matrix", 16},
    {"worldviewproj_matrix", 16},
    {"inverse_worldviewproj_matrix", 16},
    {"transpose_worldviewproj_matrix", 16},
    {"inverse_transpose_worldviewproj_matrix", 16},
    {"render_target_flipping", 1},
    {"vertex_winding", 1},
    {"fog_colour", 4},
    {"fog_params", 4},
    {"surface_ambient_colour", 4},
    {"surface_diffuse_colour", 4},
    {"surface_specular_colour", 4},
    {"surface_emissive_colour", 4},
    {"surface_outline_colour", 4},
    {"surface_dissolve_colour", 4},
    {"surface_glow", 1},
    {"surface_shadow_occlusion", 1},
    {"surface_shininess", 1},
    {"light_count", 1},
    {"ambient_light_colour", 4},
    {"light_diffuse_colour", 4},
    {"light_specular_colour", 4},
    {"light_attenuation", 4},
    {"spotlight_params", 4},
    {"light_position", 4},
    {"light_position_object_space", 4},
    {"light_position_view_space", 4},
    {"light_direction", 4},
    {"light_direction_object_space", 4},
    {"light_direction_view_space", 4},
    {"light_distance_object_space", 1},
    {"light_power", 1},
    {"light_diffuse_colour_power_scaled", 4},
    {"light_specular_colour_power_scaled", 4},
    {"light_diffuse_colour_array", 4},
    {"light_specular_colour_array", 4},
    {"light_diffuse_colour_power_scaled_array", 4},
    {"light_specular_colour_power_scaled_array", 4},
    {"light_attenuation_array", 4},
    {"light_position_array", 4},
    {"light_position_object_space_array", 4},
    {"light_position_view_space_array", 4},
    {"light_direction_array", 4},
    {"light_direction_object_space_array", 4},
    {"light_direction_view_space_array", 4},
    {"light_distance_object_space_array", 1},
    {"light_power_array", 1},
    {"spotlight_params_array", 4},
    {"derived_ambient_light_colour", 4},
    {"derived_scene_colour", 4},
    {"derived_light_diffuse_colour", 4},
    {"derived_light_specular_colour", 4},
    {"derived_light_diffuse_colour_array", 4},
    {"derived_light_specular_colour_array", 4},
    {"light_number", 1},
    {"light_casts_shadows", 1},
    {"shadow_extrusion_distance", 1},
    {"camera_position", 3},
    {"camera_position_object_space", 3},
    {"texture_focal_params", 4},
    {"texture_near_far_clip_distance", 2},
    {"texture_viewproj_matrix", 16},
    {"texture_viewproj_matrix_array", 16},
    {"texture_worldviewproj_matrix", 16},
    {"texture_worldviewproj_matrix_array", 16},
    {"texture_inverse_projection_matrix", 16},
    {"spotlight_viewproj_matrix", 16},
    {"spotlight_worldviewproj_matrix", 16},
    {"custom", 4},
    {"time", 1},
    {"time_0_x", 4},
    {"costime_0_x", 4},
    {"sintime_0_x", 4},
    {"tantime_0_x", 4},
    {"time_0_x_packed", 4},
    {"time_0_1", 4},
    {"costime_0_1", 4},
    {"sintime_0_1", 4},
    {"tantime_0_1", 4},
    {"time_0_1_packed", 4},
    {"time_0_2pi", 4},
    {"costime_0_2pi", 4},
    {"sintime_0_2pi", 4},
    {"tantime_0_2pi", 4},
    {"time_0_2pi_packed", 4},
    {"frame_time", 1},
    {"fps", 1},
    {"viewport_width", 1},
    {"viewport_height", 1},
    {"inverse_viewport_width", 1},
    {"inverse_viewport_height", 1},
    {"viewport_size", 4},
    {"view_direction", 3},
    {"view_side_vector", 3},
    {"view_up_vector", 3},
    {"fov", 1},
    {"near_clip_distance", 1},
    {"far_clip_distance", 1},
    {"pass_number", 1},
    {"pass_iteration_number", 1},
    {"animation_parametric", 4},
    {"texel_offsets", 4},
    {"scene_depth_range", 4},
    {"shadow_scene_depth_range", 4},
    {"shadow_colour", 4},
    {"texture_size", 4},
    {"inverse_texture_size", 4},
    {"packed_texture_size", 4},
    {"texture_matrix", 16},
    {"lod_camera_position", 3},
    {"lod_camera_position_object_space", 3},
    {"light_custom", 4},
    {"alpha_reject_value", 1},
};

struct RowTable
{
    AutoParamRow rows[AUTO_PARAM_ROW_COUNT];
    std::unordered_map<std::string, uint32_t> byName;
    // Our row of each of Ogre's automatic constants, by Ogre's type; -1
    // where the engine has no row of that name.
    std::vector<int32_t> fromOgre;

    RowTable()
    {
        for (uint32_t type = 0; type < AUTO_PARAM_ROW_COUNT; ++type)
        {
            rows[type] = AutoParamRow{type, ROWS[type].name, ROWS[type].elementCount, ExtraOf(type)};
            byName.emplace(ROWS[type].name, type);
        }
    }
};

const RowTable& Rows()
{
    static const RowTable table;
    return table;
}

// Our row of an Ogre automatic constant type, or -1.
int32_t RowOfOgreType(size_t ogreType)
{
    static const std::vector<int32_t> fromOgre = []
    {
        std::vector<int32_t> map;
        const size_t count = Ogre::GpuProgramParameters::getNumAutoConstantDefinitions();
        for (size_t i = 0; i < count; ++i)
        {
            const Ogre::GpuProgramParameters::AutoConstantDefinition* def =
                Ogre::GpuProgramParameters::getAutoConstantDefinition(i);
            if (def == nullptr)
                continue;
            if (map.size() <= static_cast<size_t>(def->acType))
                map.resize(static_cast<size_t>(def->acType) + 1, -1);
            const AutoParamRow* row = FindAutoParamRow(def->name);
            map[def->acType] = row != nullptr ? static_cast<int32_t>(row->type) : -1;
        }
        return map;
    }();
    return ogreType < fromOgre.size() ? fromOgre[ogreType] : -1;
}

const uint16_t GLOBAL = Ogre::GPV_GLOBAL;
const uint16_t OBJECT = Ogre::GPV_PER_OBJECT;
const uint16_t LIGHTS = Ogre::GPV_LIGHTS;

// The variability of the rows the engine writes; 0 for the rows it leaves
// to Ogre.
uint16_t EngineVariability(uint32_t type)
{
    switch (type)
    {
    case AUTO_SURFACE_OUTLINE_COLOUR:
    case AUTO_SURFACE_DISSOLVE_COLOUR:
    case AUTO_SURFACE_GLOW:
    case AUTO_SURFACE_SHADOW_OCCLUSION:
        return GLOBAL;
    case AUTO_TEXTURE_FOCAL_PARAMS:
    case AUTO_TEXTURE_NEAR_FAR_CLIP_DISTANCE:
    case AUTO_TEXTURE_INVERSE_PROJECTION_MATRIX:
        return OBJECT | LIGHTS;
    case AUTO_ALPHA_REJECT_VALUE:
        return OBJECT;
    // Light rows in object space.
    case 46:
    case 49:
    case 51:
    case 61:
    case 64:
    case 66:
        return OBJECT | LIGHTS;
    // Light rows that take the surface's colour too.
    case 71:
    case 72:
    case 73:
    case 74:
        return GLOBAL | LIGHTS;
    default:
        break;
    }
    if (type == AUTO_LIGHT_COUNT || (type >= 41 && type <= 68) || type == 75 || type == 76)
        return LIGHTS;
    if (type >= AUTO_TIME && type <= 105)
        return GLOBAL;
    return 0;
}

// The single-light row of an array row; the row itself otherwise.
uint32_t SingleOf(uint32_t type)
{
    switch (type)
    {
    case 55:
        return 41;
    case 56:
        return 42;
    case 57:
        return 53;
    case 58:
        return 54;
    case 59:
        return 43;
    case 60:
        return 45;
    case 61:
        return 46;
    case 62:
        return 47;
    case 63:
        return 48;
    case 64:
        return 49;
    case 65:
        return 50;
    case 66:
        return 51;
    case 67:
        return 52;
    case 68:
        return 44;
    case 73:
        return 71;
    case 74:
        return 72;
    default:
        return type;
    }
}

size_t Write4(float* out, float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return 4;
}

size_t Write4(float* out, const Ogre::ColourValue& c)
{
    return Write4(out, c.r, c.g, c.b, c.a);
}

size_t Write4(float* out, const Ogre::Vector4& v)
{
    return Write4(out, v.x, v.y, v.z, v.w);
}

size_t WriteMatrix(float* out, const Ogre::Matrix4& m)
{
    for (size_t row = 0; row < 4; ++row)
        for (size_t column = 0; column < 4; ++column)
            out[row * 4 + column] = m[row][column];
    return 16;
}

const uint32_t ENGINE_MARK = 0x56000000u;
} // namespace

const AutoParamRow* GetAutoParamRow(uint32_t type)
{
    return type < AUTO_PARAM_ROW_COUNT ? &Rows().rows[type] : nullptr;
}

const AutoParamRow* FindAutoParamRow(const std::string& name)
{
    const auto found = Rows().byName.find(name);
    return found != Rows().byName.end() ? &Rows().rows[found->second] : nullptr;
}

size_t EncodeEngineAutoParam(uint32_t type, uint32_t extra)
{
    return ENGINE_MARK | ((type & 0xFFu) << 16) | (extra & 0xFFFFu);
}

bool DecodeEngineAutoParam(size_t data, uint32_t& type, uint32_t& extra)
{
    if ((data & 0xFF000000u) != ENGINE_MARK || data > 0xFFFFFFFFu)
        return false;
    type = static_cast<uint32_t>((data >> 16) & 0xFFu);
    extra = static_cast<uint32_t>(data & 0xFFFFu);
    return type < AUTO_PARAM_ROW_COUNT;
}

AutoParamDataSource::AutoParamDataSource()
{
    // Ogre's own light rows then read its blank light, never a list.
    setCurrentLightList(&m_noLights);
}

void AutoParamDataSource::SetFog(const Fog& fog)
{
    m_fog = fog;
    setFog(static_cast<Ogre::FogMode>(fog.mode),
           Ogre::ColourValue(fog.colour[0], fog.colour[1], fog.colour[2], fog.colour[3]), fog.density,
           fog.start, fog.end);
}

void AutoParamDataSource::SetLights(const LightRecord* lights, uint32_t count) noexcept
{
    m_lights = lights;
    m_lightCount = lights != nullptr ? count : 0;
}

void AutoParamDataSource::SetWorldMatrices(const Ogre::Affine3* matrices, size_t count)
{
    m_worldMatrices = matrices;
    m_worldMatrixCount = matrices != nullptr ? count : 0;
    if (matrices != nullptr && count > 0)
        setWorldMatrices(matrices, count);
}

void AutoParamDataSource::SetCurrentRenderable(const Ogre::Renderable* renderable)
{
    setCurrentRenderable(renderable);
    if (m_worldMatrices != nullptr && m_worldMatrixCount > 0)
        setWorldMatrices(m_worldMatrices, m_worldMatrixCount);
}

void AutoParamDataSource::SetTextureProjector(const Ogre::Frustum* projector, size_t index)
{
    if (index >= MAX_PROJECTORS)
        return;
    m_projectors[index] = projector;
    setTextureProjector(projector, index);
}

const Ogre::Affine3& AutoParamDataSource::GetWorldMatrix() const
{
    return m_worldMatrices != nullptr && m_worldMatrixCount > 0 ? m_worldMatrices[0]
                                                                : Ogre::Affine3::IDENTITY;
}

const LightRecord& AutoParamDataSource::GetLight(size_t index) const noexcept
{
    return m_lights != nullptr && index < m_lightCount ? m_lights[index] : m_defaultLight;
}

Ogre::ColourValue AutoParamDataSource::GetLightDiffuseColour(size_t index) const
{
    const float* c = GetLight(index).diffuse;
    return Ogre::ColourValue(c[0], c[1], c[2], c[3]);
}

Ogre::ColourValue AutoParamDataSource::GetLightSpecularColour(size_t index) const
{
    const float* c = GetLight(index).specular;
    return Ogre::ColourValue(c[0], c[1], c[2], c[3]);
}

Ogre::ColourValue AutoParamDataSource::GetLightDiffuseColourWithPower(size_t index) const
{
    return GetLightDiffuseColour(index);
}

Ogre::Vector3 AutoParamDataSource::GetLightPosition(size_t index) const
{
    const float* p = GetLight(index).position;
    return Ogre::Vector3(p[0], p[1], p[2]);
}

Ogre::Vector4 AutoParamDataSource::GetLightAs4DVector(size_t index) const
{
    const LightRecord& light = GetLight(index);
    if (light.kind == LIGHT_RECORD_DIRECTIONAL)
        return Ogre::Vector4(-light.direction[0], -light.direction[1], -light.direction[2], 0.0f);
    return Ogre::Vector4(light.position[0], light.position[1], light.position[2], 1.0f);
}

Ogre::Vector3 AutoParamDataSource::GetLightDirection(size_t index) const
{
    const float* d = GetLight(index).direction;
    return Ogre::Vector3(d[0], d[1], d[2]);
}

Ogre::Vector4 AutoParamDataSource::GetLightAttenuation(size_t index) const
{
    const float* a = GetLight(index).attenuation;
    return Ogre::Vector4(a[0], a[1], a[2], a[3]);
}

Ogre::Vector4 AutoParamDataSource::GetSpotlightParams(size_t index) const
{
    const LightRecord& light = GetLight(index);
    if (light.kind != LIGHT_RECORD_SPOT)
        return Ogre::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
    return Ogre::Vector4(light.spotParams[0], light.spotParams[1], light.spotParams[2], light.spotParams[3]);
}

Ogre::ColourValue AutoParamDataSource::GetSurfaceOutlineColour() const
{
    const Ogre::Pass* pass = getCurrentPass();
    return pass != nullptr ? GetPassValues(*pass).outlineColour : PassValues().outlineColour;
}

Ogre::ColourValue AutoParamDataSource::GetSurfaceDissolveColour() const
{
    const Ogre::Pass* pass = getCurrentPass();
    return pass != nullptr ? GetPassValues(*pass).dissolveColour : PassValues().dissolveColour;
}

float AutoParamDataSource::GetSurfaceGlow() const
{
    const Ogre::Pass* pass = getCurrentPass();
    return pass != nullptr ? GetPassValues(*pass).glow : PassValues().glow;
}

float AutoParamDataSource::GetSurfaceShadowOcclusion() const
{
    const Ogre::Pass* pass = getCurrentPass();
    return pass != nullptr ? GetPassValues(*pass).shadowOcclusion : PassValues().shadowOcclusion;
}

float AutoParamDataSource::GetAlphaRejectValue() const
{
    const Ogre::Pass* pass = getCurrentPass();
    return pass != nullptr ? static_cast<float>(pass->getAlphaRejectValue()) / 256.0f : 0.0f;
}

Ogre::Vector4 AutoParamDataSource::GetTextureFocalParams(size_t index) const
{
    const Ogre::Frustum* projector = index < MAX_PROJECTORS ? m_projectors[index] : nullptr;
    if (projector == nullptr)
        return Ogre::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    const float c = 1.0f / std::tan(projector->getFOVy().valueRadians() * 0.5f);
    const float a = projector->getAspectRatio();
    return Ogre::Vector4(c / a, c, a / c, 1.0f / c);
}

Ogre::Vector2 AutoParamDataSource::GetTextureNearFarClipDistance(size_t index) const
{
    const Ogre::Frustum* projector = index < MAX_PROJECTORS ? m_projectors[index] : nullptr;
    if (projector == nullptr)
        return Ogre::Vector2(0.0f, 0.0f);
    return Ogre::Vector2(projector->getNearClipDistance(), projector->getFarClipDistance());
}

const Ogre::Matrix4& AutoParamDataSource::GetTextureInverseProjectionMatrix(size_t index) const
{
    const Ogre::Frustum* projector = index < MAX_PROJECTORS ? m_projectors[index] : nullptr;
    if (projector == nullptr)
        return Ogre::Matrix4::IDENTITY;
    const Ogre::Matrix4& projection = projector->getProjectionMatrix();
    if (m_projectorsSeen[index] != projector || m_projectionsSeen[index] != projection)
    {
        m_projectorsSeen[index] = projector;
        m_projectionsSeen[index] = projection;
        m_inverseProjections[index] = projection.inverse();
    }
    return m_inverseProjections[index];
}

size_t AutoParamDataSource::GetEngineValue(uint32_t type, uint32_t extraInt, float extraReal,
                                           float* out) const
{
    const size_t light = extraInt;
    switch (type)
    {
    case AUTO_SURFACE_OUTLINE_COLOUR:
        return Write4(out, GetSurfaceOutlineColour());
    case AUTO_SURFACE_DISSOLVE_COLOUR:
        return Write4(out, GetSurfaceDissolveColour());
    case AUTO_SURFACE_GLOW:
        out[0] = GetSurfaceGlow();
        return 1;
    case AUTO_SURFACE_SHADOW_OCCLUSION:
        out[0] = GetSurfaceShadowOcclusion();
        return 1;
    case AUTO_LIGHT_COUNT:
        out[0] = GetLightCountValue();
        return 1;
    case 41:
    case 53:
        return Write4(out, GetLightDiffuseColourWithPower(light));
    case 42:
    case 54:
        return Write4(out, GetLightSpecularColour(light));
    case 43:
        return Write4(out, GetLightAttenuation(light));
    case 44:
        return Write4(out, GetSpotlightParams(light));
    case 45:
        return Write4(out, GetLightAs4DVector(light));
    case 46:
        return Write4(out, getInverseWorldMatrix() * GetLightAs4DVector(light));
    case 47:
        return Write4(out, getViewMatrix() * GetLightAs4DVector(light));
    case 48:
    {
        const Ogre::Vector3 d = GetLightDirection(light);
        return Write4(out, d.x, d.y, d.z, 1.0f);
    }
    case 49:
    {
        Ogre::Vector3 d = getInverseWorldMatrix().linear() * GetLightDirection(light);
        d.normalise();
        return Write4(out, d.x, d.y, d.z, 1.0f);
    }
    case 50:
    {
        Ogre::Vector3 d = getViewMatrix().linear() * GetLightDirection(light);
        d.normalise();
        return Write4(out, d.x, d.y, d.z, 1.0f);
    }
    case 51:
        out[0] = (getInverseWorldMatrix() * GetLightPosition(light)).length();
        return 1;
    case 52:
        // The records carry no power: every light has a power of 1.
        out[0] = 1.0f;
        return 1;
    case 71:
        return Write4(out, GetLightDiffuseColourWithPower(light) * getSurfaceDiffuseColour());
    case 72:
        return Write4(out, GetLightSpecularColour(light) * getSurfaceSpecularColour());
    case 75:
        out[0] = GetLightNumber(light);
        return 1;
    case 76:
        // Shadows are drawn by the engine's passes, never through the
        // program's light: no light casts them here.
        out[0] = 0.0f;
        return 1;
    case AUTO_TEXTURE_FOCAL_PARAMS:
        return Write4(out, GetTextureFocalParams(extraInt));
    case AUTO_TEXTURE_NEAR_FAR_CLIP_DISTANCE:
    {
        const Ogre::Vector2 clip = GetTextureNearFarClipDistance(extraInt);
        out[0] = clip.x;
        out[1] = clip.y;
        return 2;
    }
    case AUTO_TEXTURE_INVERSE_PROJECTION_MATRIX:
        return WriteMatrix(out, GetTextureInverseProjectionMatrix(extraInt));
    case AUTO_ALPHA_REJECT_VALUE:
        out[0] = GetAlphaRejectValue();
        return 1;
    default:
        break;
    }
    if (type < AUTO_TIME || type > 105)
        return 0;
    if (type == AUTO_TIME)
    {
        out[0] = m_time * extraReal;
        return 1;
    }
    // Periodic rows: 91-95 over [0, x), 96-100 scaled to [0, 1), 101-105
    // to [0, 2 pi).
    const float period = extraReal;
    const float wrapped = period != 0.0f ? std::fmod(m_time, period) : 0.0f;
    const uint32_t group = (type - 91) / 5;
    const uint32_t kind = (type - 91) % 5;
    float t = wrapped;
    if (group == 1)
        t = period != 0.0f ? wrapped / period : 0.0f;
    else if (group == 2)
        t = period != 0.0f ? wrapped / period * Ogre::Math::TWO_PI : 0.0f;
    switch (kind)
    {
    case 0:
        return Write4(out, t, t, t, t);
    case 1:
        return Write4(out, std::cos(t), std::cos(t), std::cos(t), std::cos(t));
    case 2:
        return Write4(out, std::sin(t), std::sin(t), std::sin(t), std::sin(t));
    case 3:
        return Write4(out, std::tan(t), std::tan(t), std::tan(t), std::tan(t));
    default:
        return Write4(out, t, std::sin(t), std::cos(t), std::tan(t));
    }
}

void AutoParamDataSource::UpdateAutoParams(Ogre::GpuProgramParameters& params, uint16_t variability) const
{
    params._updateAutoParams(this, variability);
    UpdateEngineAutoParams(params, variability);
}

void AutoParamDataSource::UpdateEngineAutoParams(Ogre::GpuProgramParameters& params,
                                                 uint16_t variability) const
{
    const size_t floats = params.getFloatConstantList().size();
    float value[16];
    for (const Ogre::GpuProgramParameters::AutoConstantEntry& entry : params.getAutoConstantList())
    {
        uint32_t type = 0;
        uint32_t extraInt = 0;
        float extraReal = 0.0f;
        if (entry.paramType == Ogre::GpuProgramParameters::ACT_CUSTOM)
        {
            if (!DecodeEngineAutoParam(entry.data, type, extraInt))
                continue;
        }
        else
        {
            const int32_t row = RowOfOgreType(entry.paramType);
            if (row < 0)
                continue;
            type = static_cast<uint32_t>(row);
            if (GetAutoParamRow(type)->extra == Extra::REAL)
                extraReal = entry.fData;
            else
                extraInt = static_cast<uint32_t>(std::min<size_t>(entry.data, 0xFFFFu));
        }
        const uint16_t rowVariability = EngineVariability(type);
        if ((rowVariability & variability) == 0)
            continue;
        const uint32_t single = SingleOf(type);
        // Arrays hold one value per light, the extra giving their length.
        const bool array = single != type;
        const size_t lights = array ? extraInt : 1;
        const size_t stride = GetAutoParamRow(single)->elementCount;
        for (size_t l = 0; l < lights; ++l)
        {
            const size_t count =
                GetEngineValue(single, array ? static_cast<uint32_t>(l) : extraInt, extraReal, value);
            const size_t at = entry.physicalIndex + l * (array ? stride : 0);
            // A constant declared smaller than the row takes what fits.
            const size_t size = std::min(count, array ? stride : std::max<size_t>(entry.elementCount, 1));
            if (count == 0 || at >= floats)
                break;
            params._writeRawConstants(at, value, std::min(size, floats - at));
        }
    }
}

namespace
{
void RewriteList(Ogre::ScriptCompiler* compiler, Ogre::AbstractNodeList& nodes)
{
    for (auto it = nodes.begin(); it != nodes.end();)
    {
        Ogre::AbstractNode& node = **it;
        if (node.type == Ogre::ANT_OBJECT)
        {
            RewriteList(compiler, static_cast<Ogre::ObjectAbstractNode&>(node).children);
            ++it;
            continue;
        }
        auto* prop =
            node.type == Ogre::ANT_PROPERTY ? static_cast<Ogre::PropertyAbstractNode*>(&node) : nullptr;
        if (prop == nullptr || (prop->name != "param_named_auto" && prop->name != "param_indexed_auto") ||
            prop->values.size() < 2)
        {
            ++it;
            continue;
        }
        auto value = std::next(prop->values.begin());
        const Ogre::String name = (*value)->type == Ogre::ANT_ATOM ? (*value)->getValue() : Ogre::String();
        const AutoParamRow* row = FindAutoParamRow(name);
        if (row == nullptr || Ogre::GpuProgramParameters::getAutoConstantDefinition(name) != nullptr)
        {
            ++it;
            continue;
        }
        uint32_t extra = 0;
        const auto extraNode = std::next(value);
        if (row->extra == Extra::INTEGER && extraNode != prop->values.end())
        {
            const Ogre::String text = (*extraNode)->getValue();
            char* end = nullptr;
            const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || text[0] == '-' || *end != 0 || parsed > 0xFFFFu)
            {
                compiler->addError(Ogre::ScriptCompiler::CE_INVALIDPARAMETERS, prop->file,
                                   static_cast<int>(prop->line),
                                   "invalid auto constant extra info parameter");
                it = nodes.erase(it);
                continue;
            }
            extra = static_cast<uint32_t>(parsed);
        }
        // Ogre binds a custom constant of that value, which carries the
        // row through every copy of the parameters.
        prop->values.erase(value, prop->values.end());
        for (const std::string& text :
             {std::string("custom"), std::to_string(EncodeEngineAutoParam(row->type, extra))})
        {
            auto* atom = new Ogre::AtomAbstractNode(prop);
            atom->file = prop->file;
            atom->line = prop->line;
            atom->value = text;
            prop->values.push_back(Ogre::AbstractNodePtr(atom));
        }
        ++it;
    }
}
} // namespace

void RewriteEngineAutoParams(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes)
{
    if (nodes)
        RewriteList(compiler, *nodes);
}

namespace
{
// The engine's names are understood wherever the engine's material
// translators compile scripts.
[[maybe_unused]] const bool g_rewriteInstalled = (AddScriptTreeFilter(&RewriteEngineAutoParams), true);
} // namespace
} // namespace Varn
