#pragma once
// The scene's post-processing values on the GPU: the shared parameter sets
// "bloom_shared_params" (constant "cBloomParams": the level's exposure range,
// bloom scale and threshold) and "post_shared_params" ("cPostParams":
// desaturation, contrast, brightness offset, unused), which the time warps
// write every frame, and "tone_mapping_shared_params" ("cToneParams":
// exposure, white scale, exposure bias, gamma; "cToneMapping": 1 when the
// level maps its tones), which the level's scene values set. They are made
// in code, not declared by a program script: a script parsed a second time
// (the same folder in two resource groups) would declare them again, which
// Ogre refuses. The compositor's
// quad passes link every set whose constants their programs declare.
// Render thread (or whichever thread owns Ogre).
#include <OgrePrerequisites.h>

namespace Tarvik
{
constexpr const char* BLOOM_SHARED_PARAMS = "bloom_shared_params";
constexpr const char* POST_SHARED_PARAMS = "post_shared_params";
constexpr const char* TONE_MAPPING_SHARED_PARAMS = "tone_mapping_shared_params";

// The three sets, made with their neutral values when they do not exist yet;
// nothing without a GPU program manager.
void CreatePostProcessParams();
// The set of that name, made first when it is one of the three; null without
// a program manager or for another name that does not exist.
Ogre::GpuSharedParametersPtr FindPostProcessParams(const char* set);
} // namespace Tarvik
