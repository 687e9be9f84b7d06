#pragma once
// The render thread's half of the water's one-time setup: the shared GPU
// parameters "water_fetch_params" get the grid step, and the texture is
// bound under "water_data" in both named-texture tables of the rendering
// state.
#include "tarvik/app/RenderingState.h"

namespace Tarvik
{
// Render thread. The binding is made with or without the parameter set;
// answers whether the set was there to take the grid step.
bool BindWaterData(RenderingState& rendering, const Ogre::TexturePtr& texture, const float (&gridStep)[2]);
} // namespace Tarvik
