#pragma once
// How the render side takes a scene's parameters: the fog of each
// compositor frame's view, the GPU shared parameters the shaders read, and
// the sky box the compositor draws. Render thread only.
#include "tarvik/gameplay/SceneParams.h"
#include "varn/entity/CompositorFrame.h"

#include <functional>

namespace Ogre
{
class GpuSharedParameters;
}

namespace Tarvik
{
// What applying scene parameters reads from the resources.
struct SceneResources
{
    // The GPU shared parameter set of that name; null when none is defined.
    std::function<Ogre::GpuSharedParameters*(const char* name)> findSharedParams;
    // Whether a resource stream of that name opens.
    std::function<bool(const Varn::UtfString& name)> streamOpens;
    // The cube-map texture of that name as a frame keeps it; null when it
    // cannot be made.
    std::function<Varn::CompositorFrame::Value(const Varn::UtfString& name)> loadCubeMap;
};

// Over Ogre's GPU program and texture managers and the engine's resource
// streams.
SceneResources GetOgreSceneResources();

// The names under which a frame keeps the sky box and its larger variant.
extern const char* const SKYBOX_TEXTURE;
extern const char* const SKYBOX_BIG_TEXTURE;

// Linear fog when the density is exactly 0, exponential otherwise (a NaN
// density too); the colour's alpha is 1.
Varn::CompositorFrame::FogSettings MakeFogSettings(const FogParams& fog);
// The parameters as the frames of a compositor take them: with two players
// (split screen) the camera sits further out, and the fog moves out by the
// difference of the two camera offsets. The record given is not changed.
SceneParams SceneParamsForCompositor(const SceneParams& params, bool twoPlayers);
// The name of the sky box's larger variant: the name without its last four
// characters (its ".dds"), followed by "_big.dds".
Varn::UtfString BigSkyBoxName(const Varn::UtfString& skyBox);
// The fog, the GPU shared parameters and the sky box of one frame. Missing
// parameter sets and sky-box files leave what the frame had.
void ApplySceneParamsToFrame(Varn::CompositorFrame& frame, const SceneParams& params,
                             const SceneResources& resources);

// The material that draws the final picture ("compositor/blit_ao") and the
// variant of its fragment program that computes only what the level turns
// on: the bloom where its scale is above 0, the tone mapping where it is
// enabled. Each variant draws the same pixels as the full program for the
// settings it is chosen for.
extern const char* const FINAL_PICTURE_MATERIAL;
const char* FinalPictureProgram(const SceneParams& params);
// Makes that program the one the final picture's material draws with; true
// when the material changed (the compositor passes already made copied it
// before and must be made again). False without the material or program.
bool UseFinalPictureProgram(const char* program);
} // namespace Tarvik
