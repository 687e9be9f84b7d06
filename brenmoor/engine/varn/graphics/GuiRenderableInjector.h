#pragma once
// Turns the GUI states of one rendered frame into what the render_gui pass
// draws. All GUI geometry of the frame goes into one of three dynamic
// vertex/index buffer pairs (a ring, so the pair being written is one the
// GPU no longer reads); consecutive geometry that shares pass, operation
// type, texture frame and text effect becomes one GUI renderable; and the
// ordered command list (draws, stencil commands, the GUI camera) is what the
// pass replays through its QueueGuiCommandVisitor. Each item's transform is
// blended between the two GUI states around the render time.
//
// Per rendered frame, on the render thread: Reset, LockBuffers, then one
// task calls ProcessState for the interpolated pair and once more for the
// render side's own state (popups), then UnlockBuffers; the GUI passes
// replay the list later in the frame.
//
// GUI geometry that does not fit (the buffers, or the fixed capacities of
// renderables and commands, which the command list points into) drops the
// rest of that frame's GUI with a log line; so does a draw record without a
// pass. Nothing is ever written past a buffer.
#include "varn/container/Vector.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Matrix3.h"

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreRenderOperation.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ogre
{
class Pass;
}

namespace Varn
{
class GuiSceneState;
class GuiTextStyleDef;
class QueueGuiCommandVisitor;

// Kinds of the replayed commands (their first byte).
enum GuiReplayCommandKind : uint8_t
{
    GUI_REPLAY_RENDER = 1,
    GUI_REPLAY_STENCIL = 2,
    GUI_REPLAY_CAMERA = 3,
};

// One batch of GUI geometry: the pass it draws with and its part of the
// frame's buffers (indices relative to its vertex start).
class GuiRenderable
{
public:
    GuiRenderable(Ogre::VertexDeclaration* declaration, Ogre::VertexBufferBinding* binding);
    ~GuiRenderable();
    GuiRenderable(const GuiRenderable&) = delete;
    GuiRenderable& operator=(const GuiRenderable&) = delete;

    // Takes the pass and operation type with empty geometry and parameters.
    void Reset(const Ogre::Pass* pass, int32_t operationType);

    const Ogre::Pass* pass = nullptr;
    std::unique_ptr<Ogre::VertexData> vertexData;
    std::unique_ptr<Ogre::IndexData> indexData;
    int32_t operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    // The text effect's shader constants (whole-renderable entries).
    CustomParamBlock parameters;
};

struct GuiReplayCommand
{
    explicit GuiReplayCommand(uint8_t kind_) noexcept : kind(kind_) {}
    uint8_t kind;
};

struct GuiRenderCommand : GuiReplayCommand
{
    GuiRenderCommand(GuiRenderable* renderable_, int32_t frameIndex_) noexcept
        : GuiReplayCommand(GUI_REPLAY_RENDER), renderable(renderable_), frameIndex(frameIndex_)
    {
    }
    GuiRenderable* renderable;
    // -1: the texture keeps its frame.
    int32_t frameIndex;
};

// Sub-kinds as the GUI states number their stencil commands: 0 push (the
// mask's pixels step up), 1 pop (step down), 2 and 4 stencil off, 3 draw
// where the stencil holds the reference, 5 clear the stencil.
struct GuiStencilCommand : GuiReplayCommand
{
    GuiStencilCommand(uint8_t subKind_, uint8_t reference_) noexcept
        : GuiReplayCommand(GUI_REPLAY_STENCIL), subKind(subKind_), reference(reference_)
    {
    }
    uint8_t subKind;
    uint8_t reference;
};

struct GuiCameraCommand : GuiReplayCommand
{
    GuiCameraCommand() noexcept : GuiReplayCommand(GUI_REPLAY_CAMERA) {}
    // Row-major projection of GUI coordinates.
    float matrix[4][4] = {};
};

class GuiRenderableInjector
{
public:
    static constexpr uint32_t BUFFER_COUNT = 3;
    // What the application initialises with.
    static constexpr uint32_t DEFAULT_VERTEX_COUNT = 65536;
    static constexpr uint32_t DEFAULT_INDEX_COUNT = 136072;
    static constexpr uint32_t RENDERABLE_CAPACITY = 2560;
    static constexpr uint32_t RENDER_COMMAND_CAPACITY = 2560;
    static constexpr uint32_t STENCIL_COMMAND_CAPACITY = 4608;
    // Position (2), colour (4), texture coordinate (2).
    static constexpr uint32_t VERTEX_FLOATS = 8;
    static constexpr uint32_t NO_BUFFER = 3;

    GuiRenderableInjector();
    ~GuiRenderableInjector();
    GuiRenderableInjector(const GuiRenderableInjector&) = delete;
    GuiRenderableInjector& operator=(const GuiRenderableInjector&) = delete;

    // Render thread, once: the declaration and the three buffer pairs of
    // that many vertices and 16-bit indices (at most 65536 vertices: indices
    // are 16 bits). False (logged) when Ogre refuses.
    bool Init(uint32_t vertexCount, uint32_t indexCount);
    bool IsInitialised() const noexcept { return m_declaration != nullptr; }

    // First thing of every rendered frame: empties the lists; after a frame
    // that processed a state, the next buffer pair of the ring is used.
    void Reset();
    // Locks the active pair whole, discarding its contents.
    void LockBuffers();
    // Appends the GUI of newer (all commands come from it) with each item's
    // transform t of the way from its transform in older. Between
    // LockBuffers and UnlockBuffers, on one thread at a time.
    void ProcessState(const GuiSceneState& older, const GuiSceneState& newer, float t);
    void UnlockBuffers();

    const Vector<const GuiReplayCommand*>& GetCommandList() const noexcept { return m_commandList; }
    // The visitor's Reset, then every command in order.
    void ReplayCommands(QueueGuiCommandVisitor& visitor) const;
    // With "enable_logs" on: the current and highest counts of renderables,
    // stencil and render commands.
    void ReportStatistics() const;

    // Writes the renderable's parameters into the named constants of the
    // pass's fragment, then vertex program (those the programs declare).
    static void ApplyParameters(const GuiRenderable& renderable, const Ogre::Pass& pass);

    // ---- Queries ----
    uint32_t GetActiveBuffer() const noexcept { return m_activeBuffer; }
    uint32_t GetLockedBuffer() const noexcept { return m_lockedBuffer; }
    bool HasData() const noexcept { return m_hasData; }
    uint64_t GetVerticesUsed() const noexcept { return m_verticesUsed; }
    uint64_t GetIndicesUsed() const noexcept { return m_indicesUsed; }
    uint32_t GetRenderableCount() const noexcept { return m_renderableCount; }
    const GuiRenderable& GetRenderable(uint32_t index) const { return *m_renderables[index]; }
    uint32_t GetStencilCommandCount() const noexcept
    {
        return static_cast<uint32_t>(m_stencilCommands.size());
    }
    uint32_t GetRenderCommandCount() const noexcept { return static_cast<uint32_t>(m_renderCommands.size()); }
    // Whether this frame's GUI was cut short (and what was left out).
    bool IsFrameDropped() const noexcept { return m_frameDropped; }
    // Whether a record of this frame was left out for a material without a
    // pass yet (logged once a frame; the rest was drawn).
    bool IsPassMissing() const noexcept { return m_passMissing; }
    const Ogre::HardwareVertexBufferSharedPtr& GetVertexBuffer(uint32_t index) const
    {
        return m_vertexBuffers[index];
    }
    const Ogre::HardwareIndexBufferSharedPtr& GetIndexBuffer(uint32_t index) const
    {
        return m_indexBuffers[index];
    }
    Ogre::VertexDeclaration* GetVertexDeclaration() const noexcept { return m_declaration; }
    const GuiCameraCommand& GetCameraCommand() const noexcept { return m_cameraCommand; }

private:
    struct Batch;

    void Flush(Batch& batch);
    // Logs once and stops this frame's GUI: nothing more is appended.
    void DropFrame(const char* reason);
    GuiRenderable* AppendRenderable(const Ogre::Pass* pass, int32_t operationType);

    std::vector<std::unique_ptr<GuiRenderable>> m_renderables;
    uint32_t m_renderableCount = 0;
    uint32_t m_renderablesMax = 0;
    bool m_hasData = false;
    uint32_t m_activeBuffer = 0;
    uint64_t m_verticesUsed = 0;
    uint64_t m_indicesUsed = 0;
    Ogre::HardwareVertexBufferSharedPtr m_vertexBuffers[BUFFER_COUNT];
    Ogre::HardwareIndexBufferSharedPtr m_indexBuffers[BUFFER_COUNT];
    Ogre::VertexDeclaration* m_declaration = nullptr;
    Ogre::VertexBufferBinding* m_binding = nullptr;
    uint32_t m_lockedBuffer = NO_BUFFER;
    Vector<GuiStencilCommand> m_stencilCommands;
    uint32_t m_stencilMax = 0;
    Vector<GuiRenderCommand> m_renderCommands;
    uint32_t m_renderCommandsMax = 0;
    GuiCameraCommand m_cameraCommand;
    Vector<const GuiReplayCommand*> m_commandList;
    float* m_lockedVertices = nullptr;
    uint16_t* m_lockedIndices = nullptr;
    bool m_frameDropped = false;
    bool m_passMissing = false;
};
} // namespace Varn
