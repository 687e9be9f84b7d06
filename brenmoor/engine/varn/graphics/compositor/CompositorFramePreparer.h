#pragma once
// The render thread's preparation of a compositor frame from the graphics
// frame the scene built: one camera record per camera of the frame (its Ogre
// camera placed as the frame's camera, its lights, and the shadow camera of
// each shadowed light), and one render queue per scene pass that the scene
// pass table lists for the camera, filled from the pass's render-queue
// groups by the renderable types' queue operations and ordered by the
// pass's sort mode, one task per pass. A shadow pass's queue holds what its
// light's shadow camera sees.
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/math/Vector.h"

#include <memory>
#include <string>

namespace Ogre
{
class Camera;
}

namespace Varn
{
class CompositorFrame;
class CameraSceneInfo;
class GraphicsFrame;
class QueueRenderableVisitor;
class ScenePassTable;
struct VisitorQueue;

// One pass's queue of a frame to order: the pass's kind and sort mode (as
// the compositor script gives them), its visitor, and where its camera
// stands (the distance orderings measure from there).
struct PassSortTask
{
    int32_t passType = 0;
    int32_t sortMode = 0;
    QueueRenderableVisitor* visitor = nullptr;
    VisitorQueue* queue = nullptr;
    Math::Vector3<float> camera;
};

// Orders the queue and cuts it into draw groups. A scene pass: modes
// "ascending" and "descending" by distance, "rg_then_ascending" and
// "rg_then_descending" by render group then distance (one group per item
// for those four), "visitor" as the visitor groups, any other mode by pass
// and renderable type. A shadow pass: as its visitor groups. Any other
// pass is left as it is.
void OrderPassQueue(const PassSortTask& task);
// One task on the pool per entry, each ordering its own queue; the future is
// ready once every task has run (at once when there are none).
boost::future<void> RunPassTasks(const Vector<PassSortTask>& tasks);

class CompositorFramePreparer
{
public:
    // Room for the queue items of one frame.
    static constexpr uint32_t ITEM_CAPACITY = 65536;

    CompositorFramePreparer();
    ~CompositorFramePreparer();
    CompositorFramePreparer(const CompositorFramePreparer&) = delete;
    CompositorFramePreparer& operator=(const CompositorFramePreparer&) = delete;

    // Replaces the frame's camera records and queues. The Ogre cameras are
    // this preparer's, made when a camera name is first seen.
    void Prepare(GraphicsFrame& source, const ScenePassTable& table, CompositorFrame& frame);

    // The Ogre camera of that name, or null before it was first prepared.
    Ogre::Camera* FindCamera(const std::string& name) const;

    // Places the Ogre camera as the frame's camera looks (position,
    // orientation, projection).
    static void PlaceCamera(const CameraSceneInfo& source, Ogre::Camera& camera);

private:
    struct Cameras
    {
        std::unique_ptr<Ogre::Camera> camera;
        Vector<std::unique_ptr<Ogre::Camera>> shadows;
    };

    Map<std::string, Cameras> m_cameras;
    QueueItemStorage m_storage;
};
} // namespace Varn
