#pragma once
// The data behind the automatic shader parameters of the engine's GPU
// programs.
//
// Programs bind parameters by the names of the engine's table (134 rows,
// GetAutoParamRow). Ogre computes the rows it knows from its own data
// source; this source adds the engine's values: lights from the frame's
// light records, time from the compositor graph's clock, the extended pass
// attributes (outline, dissolve, glow, shadow occlusion), texture projector
// focal values and the alpha-rejection value. Ogre's getters are not
// virtual, so after Ogre's update UpdateAutoParams writes the rows the
// engine serves into the program's constants itself.
//
// Names Ogre's scripts do not know ("surface_glow", "alpha_reject_value",
// ...) are rewritten while a script compiles (see AutoParamScripts below)
// into custom bindings that carry the row and its extra value; they travel
// with the pass's parameters wherever Ogre copies them.
#include "varn/graphics/LightRecord.h"

#include <OgreAutoParamDataSource.h>
#include <OgreColourValue.h>
#include <OgreGpuProgramParams.h>
#include <OgreMatrix4.h>
#include <OgreScriptCompiler.h>
#include <OgreVector.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Varn
{
enum class AutoParamExtra : uint8_t
{
    NONE = 0,
    INTEGER = 1,
    REAL = 2,
};

struct AutoParamRow
{
    uint32_t type;
    const char* name;
    uint32_t elementCount;
    AutoParamExtra extra;
};

constexpr uint32_t AUTO_PARAM_ROW_COUNT = 134;
// The row of a type; null past the table.
const AutoParamRow* GetAutoParamRow(uint32_t type);
// The row of a name (exact, lower case); null when the table lacks it.
const AutoParamRow* FindAutoParamRow(const std::string& name);

// Row types the engine refers to by number.
enum AutoParamType : uint32_t
{
    AUTO_WORLD_MATRIX = 0,
    AUTO_SURFACE_OUTLINE_COLOUR = 34,
    AUTO_SURFACE_DISSOLVE_COLOUR = 35,
    AUTO_SURFACE_GLOW = 36,
    AUTO_SURFACE_SHADOW_OCCLUSION = 37,
    AUTO_LIGHT_COUNT = 39,
    AUTO_TEXTURE_FOCAL_PARAMS = 80,
    AUTO_TEXTURE_NEAR_FAR_CLIP_DISTANCE = 81,
    AUTO_TEXTURE_INVERSE_PROJECTION_MATRIX = 86,
    AUTO_CUSTOM = 89,
    AUTO_TIME = 90,
    AUTO_FRAME_TIME = 106,
    AUTO_ALPHA_REJECT_VALUE = 133,
};

// The custom-binding value that stands for an engine row with its integer
// extra (below 0x10000) in Ogre's parameters.
size_t EncodeEngineAutoParam(uint32_t type, uint32_t extra);
// The row and extra of such a value; false for any other custom value.
bool DecodeEngineAutoParam(size_t data, uint32_t& type, uint32_t& extra);

class AutoParamDataSource : public Ogre::AutoParamDataSource
{
public:
    struct Fog
    {
        // Ogre's fog modes: 0 none, 1 exponential, 2 squared, 3 linear.
        int32_t mode = 0;
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float density = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };
    static constexpr size_t MAX_PROJECTORS = 8;

    // No lights: a null array and a count of 0.
    AutoParamDataSource();

    void SetFog(const Fog& fog);
    const Fog& GetFog() const noexcept { return m_fog; }
    // The clock of the time rows, seconds.
    void SetTime(float seconds) noexcept { m_time = seconds; }
    float GetTime() const noexcept { return m_time; }
    // The frame's light records (not owned); indices at or past the count
    // read the default record, a point light at the origin with all zero.
    void SetLights(const LightRecord* lights, uint32_t count) noexcept;
    const LightRecord* GetLights() const noexcept { return m_lights; }
    uint32_t GetLightCount() const noexcept { return m_lightCount; }
    // The world matrices of the current renderable: the world rows read the
    // array last given here, never the renderable itself.
    void SetWorldMatrices(const Ogre::Affine3* matrices, size_t count);
    // Ogre's renderable setter (the renderable's custom values) keeping the
    // world matrices last given.
    void SetCurrentRenderable(const Ogre::Renderable* renderable);
    // The projector of a texture index (below MAX_PROJECTORS), or null.
    void SetTextureProjector(const Ogre::Frustum* projector, size_t index);
    // Null past MAX_PROJECTORS.
    const Ogre::Frustum* GetTextureProjector(size_t index) const noexcept
    {
        return index < MAX_PROJECTORS ? m_projectors[index] : nullptr;
    }

    // The engine's getters, in place of Ogre's of the same meaning.
    const Ogre::Affine3& GetWorldMatrix() const;
    bool HasLightList() const noexcept { return m_lights != nullptr; }
    float GetLightNumber(size_t index) const noexcept { return static_cast<float>(index); }
    float GetLightCountValue() const noexcept { return static_cast<float>(m_lightCount); }
    const LightRecord& GetLight(size_t index) const noexcept;
    Ogre::ColourValue GetLightDiffuseColour(size_t index) const;
    Ogre::ColourValue GetLightSpecularColour(size_t index) const;
    // No power scaling: the colour as the record gives it.
    Ogre::ColourValue GetLightDiffuseColourWithPower(size_t index) const;
    Ogre::Vector3 GetLightPosition(size_t index) const;
    // (-direction, 0) for a directional light, else (position, 1).
    Ogre::Vector4 GetLightAs4DVector(size_t index) const;
    Ogre::Vector3 GetLightDirection(size_t index) const;
    Ogre::Vector4 GetLightAttenuation(size_t index) const;
    // The record's values for a spot light, else (1, 0, 0, 1).
    Ogre::Vector4 GetSpotlightParams(size_t index) const;

    // The current pass's extended attributes; defaults without a pass.
    Ogre::ColourValue GetSurfaceOutlineColour() const;
    Ogre::ColourValue GetSurfaceDissolveColour() const;
    float GetSurfaceGlow() const;
    float GetSurfaceShadowOcclusion() const;
    // The current pass's alpha-rejection value / 256.
    float GetAlphaRejectValue() const;
    // Projector values; zeros (focal, clip distances) or the identity
    // (inverse projection) without a projector at that index.
    Ogre::Vector4 GetTextureFocalParams(size_t index) const;
    Ogre::Vector2 GetTextureNearFarClipDistance(size_t index) const;
    const Ogre::Matrix4& GetTextureInverseProjectionMatrix(size_t index) const;

    // Ogre's update of the parameters, then the engine's rows written over
    // it: the rows of the given variability (Ogre::GPV_* bits) only.
    void UpdateAutoParams(Ogre::GpuProgramParameters& params, uint16_t variability) const;
    // The engine's rows alone.
    void UpdateEngineAutoParams(Ogre::GpuProgramParameters& params, uint16_t variability) const;
    // Writes the value of one row (its extras as bound) into floats; returns
    // the count written (at most 16), 0 for a row the engine leaves to Ogre.
    size_t GetEngineValue(uint32_t type, uint32_t extraInt, float extraReal, float* out) const;

private:
    Fog m_fog;
    float m_time = 0.0f;
    const LightRecord* m_lights = nullptr;
    uint32_t m_lightCount = 0;
    LightRecord m_defaultLight;
    Ogre::LightList m_noLights;
    const Ogre::Affine3* m_worldMatrices = nullptr;
    size_t m_worldMatrixCount = 0;
    const Ogre::Frustum* m_projectors[MAX_PROJECTORS] = {};
    // The inverse projections, and the projections they were made from.
    mutable Ogre::Matrix4 m_inverseProjections[MAX_PROJECTORS];
    mutable Ogre::Matrix4 m_projectionsSeen[MAX_PROJECTORS];
    mutable const Ogre::Frustum* m_projectorsSeen[MAX_PROJECTORS] = {};
};

// Teaches the engine's script compiler hook the engine's parameter names:
// "param_named_auto" and "param_indexed_auto" lines that name an engine row
// Ogre lacks become custom bindings. Installed for the process by the
// engine; the function is exposed for tests and the fuzz target.
void RewriteEngineAutoParams(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes);
} // namespace Varn
