#pragma once
// The Ogre names the engine's headers pass around, declared the way Ogre's
// own OgrePrerequisites.h declares them. A header that only names these
// (pointers, references, the shared-pointer handles) includes this one:
// OgrePrerequisites.h brings Ogre's standard headers, 90,000 lines, into
// every unit that reaches it.
namespace Ogre
{
template <typename T>
class SharedPtr;

class Material;
class Mesh;
class RenderSystem;

typedef SharedPtr<Material> MaterialPtr;
typedef SharedPtr<Mesh> MeshPtr;
} // namespace Ogre
