#pragma once
// What the data source takes for "the current renderable" where no Ogre
// renderable draws (the renderable types' viewers, full-screen passes): rows
// Ogre computes from a renderable (custom parameters, identity projections)
// read nothing from it, where a null one would crash them.
namespace Ogre
{
class Renderable;
}

namespace Varn
{
const Ogre::Renderable* GetViewerRenderable();
} // namespace Varn
