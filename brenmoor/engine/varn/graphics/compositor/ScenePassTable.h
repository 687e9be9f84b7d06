#pragma once
// Which scene and shadow passes look through which camera, and which
// render-queue groups each of them draws with which visitor: the per-camera
// queue preparation makes one queue per pass of a camera and fills it from
// the pass's groups. Built from the current compositor graph (render thread,
// between frames); it holds plain pointers into that graph, valid until the
// graph goes or the table is built again.
#include "varn/container/Vector.h"

#include <cstdint>
#include <map>

namespace Varn
{
class CompositorGraph;
class CompositorPass;
class QueueRenderableVisitor;

class ScenePassTable
{
public:
    static constexpr uint32_t GROUP_COUNT = 256;

    struct PassEntry
    {
        // The pass's position in its camera's passes.
        uint8_t index = 0;
        CompositorPass* pass = nullptr;
        QueueRenderableVisitor* visitor = nullptr;
    };

    struct CameraEntry
    {
        uint32_t camera = 0;
        // Every group 0..255, most of them empty.
        std::map<uint8_t, Vector<PassEntry>> groups;
        // The camera's distinct passes, each at its index.
        Vector<PassEntry> passes;
        uint8_t passCount = 0;
    };

    // Rebuilt from scratch: every render_scene and render_shadow pass of the
    // graph that has a visitor stands in each of its groups, under its camera.
    void Build(const CompositorGraph& graph);
    // By halving search; null for a camera no scene pass uses.
    const CameraEntry* FindCameraEntry(uint32_t camera) const;
    // Ascending by camera name id.
    const Vector<CameraEntry>& GetCameraEntries() const noexcept { return m_cameras; }
    void Clear() { m_cameras.clear(); }

private:
    Vector<CameraEntry> m_cameras;
};
} // namespace Varn
