#pragma once
// The resource steps of meshes: Ogre's mesh serializer reads the ".mesh"
// file (Prepare reads it into memory, Load makes the GPU buffers), then the
// bone assignments are compiled into blend indices and four blend weights
// so that skinned meshes are ready to draw, and the mesh resource takes its bounds,
// sub-mesh materials and bone map from the Ogre mesh.
//
// The engine loads meshes in load mode 2: Prepare on a load worker, Load at
// the render thread's frame end (GL buffers are made on the thread that owns
// the context). A file that is missing or damaged fails the load with a log
// line: the resource stays Loading, marked failed, and its users draw the
// error mesh.
//
// One lock of the loader's own makes its steps run one at a time.
#include "varn/resource/Resource.h"

#include <cstdint>
#include <mutex>

namespace Ogre
{
class Mesh;
}

namespace Varn
{
// The skinned vertex programs read four blend weights. A vertex attribute
// with fewer components reads its missing ones as (0, 0, 1): a mesh whose
// vertices have fewer than four bones would get a bogus last weight of 1.
// Widens the compiled blend weights of the shared geometry and of every
// sub-mesh to four, the new ones 0; other vertex data stays as it was.
void PadBlendWeightsToFour(Ogre::Mesh& mesh);

class MeshLoader : public ResourceLoader
{
public:
    // loadMode: KIND_GPU (the engine's) or KIND_WORKER (Load prepares first).
    explicit MeshLoader(int32_t loadMode = KIND_GPU);

    void Prepare(IntrusivePtr<Resource> resource) override;
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;

private:
    std::mutex m_mutex;
};
} // namespace Varn
