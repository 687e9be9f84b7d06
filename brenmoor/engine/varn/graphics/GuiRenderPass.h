#pragma once
// Draws a GUI scene state through Ogre, on the render thread, at the end of
// the overlay render queue of a scene manager: the projection record, the
// stencil commands that clip groups, and the item records batched into as
// few draw calls as the material, primitive type, texture frame and text
// style allow. Vertices are taken to clip space on the CPU (world transform
// of the item's node, then the frame's projection), so the GUI programs
// pass positions straight through.
//
// The render pass is the only reader of the opaque pass handles that
// material snapshots carry.
#include "varn/graphics/GuiBatching.h"
#include "varn/gui/GuiSceneState.h"

#include <OgreRenderQueueListener.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ogre
{
class RenderSystem;
class SceneManager;
}

namespace Varn
{
class GuiRenderPass : public Ogre::RenderQueueListener
{
public:
    // The most vertices one draw call takes: indices are 16 bits.
    static constexpr uint32_t MAX_VERTICES = 65536;

    // Render thread; listens to the scene manager until destroyed.
    explicit GuiRenderPass(Ogre::SceneManager* scene);
    ~GuiRenderPass() override;
    GuiRenderPass(const GuiRenderPass&) = delete;
    GuiRenderPass& operator=(const GuiRenderPass&) = delete;

    // What the next render of the overlay queue draws: the state locked for
    // reading, the one written before it (null for none) and how far the
    // frame is between them (1: the current state's transforms). The states
    // must stay locked until that render is done. Null draws nothing.
    void SetFrame(const GuiSceneState* current, const GuiSceneState* previous, float interpolation);

    // Draw calls and records skipped (no pass) in the last drawn frame.
    uint32_t GetDrawCallCount() const noexcept { return m_drawCalls; }
    uint32_t GetSkippedRecordCount() const noexcept { return m_skipped; }

    void renderQueueEnded(uint8_t queueGroupId, const Ogre::String& invocation,
                          bool& repeatThisInvocation) override;

private:
    class Renderable;
    struct Batch;

    void Draw();
    void RunCommand(const GuiCommandRecord& command);
    void ClearPendingStencil(Ogre::RenderSystem* system);
    void Flush();

    Ogre::SceneManager* m_scene;
    std::unique_ptr<Renderable> m_renderable;
    const GuiSceneState* m_current = nullptr;
    const GuiSceneState* m_previous = nullptr;
    float m_interpolation = 1.0f;

    // The draw call being gathered.
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;
    GuiBatching::BatchKey m_batch;

    // Stencil state between commands. A frame's start asks for a clear
    // stencil; the clear is made before the first command that reads or
    // writes it, so that a frame without masks clears nothing.
    bool m_stencilEnabled = false;
    bool m_stencilClearPending = false;
    uint8_t m_reference = 0;
    int32_t m_maskMode = -1;
    uint8_t m_maskValue = 0;

    uint32_t m_drawCalls = 0;
    uint32_t m_skipped = 0;
};
} // namespace Varn
