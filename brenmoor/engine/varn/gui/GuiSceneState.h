#pragma once
// The render data of one GUI frame: a tree of transform nodes (parents
// before children) and the ordered record list that the GUI render pass
// draws (projection, stencil commands, item records). The thread that owns a
// scene writes it; the render thread reads it later, through a state host,
// without touching any GUI item.
//
// Items pass local values only: ResolveTransforms and ResolveAlphas compose
// the world values from the parent chain once the frame is written.
#include "varn/Allocator.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiRenderBatch.h"
#include "varn/math/Matrix3.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Varn
{
// Node indices are signed 16 bits: a frame holds at most this many nodes.
constexpr uint32_t GUI_MAX_NODES = 32767;
// What AddNode answers once a frame is full (-1 as a signed index).
constexpr uint16_t GUI_NO_NODE = 0xFFFF;

enum GuiRecordType : uint8_t
{
    GUI_RECORD_ITEM = 0,
    GUI_RECORD_COMMAND = 2,
    GUI_RECORD_PROJECTION = 3,
};

enum GuiCommandKind : uint8_t
{
    GUI_COMMAND_BEGIN_MASK_WRITE = 0,
    GUI_COMMAND_BEGIN_MASK_ERASE = 1,
    GUI_COMMAND_END_MASK = 2,
    GUI_COMMAND_SET_REFERENCE = 3,
    GUI_COMMAND_DISABLE_STENCIL = 4,
    GUI_COMMAND_FRAME_START = 5,
};

struct GuiMatrix4
{
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};
};

// Every record starts with its type.
struct GuiRecord
{
    explicit GuiRecord(uint8_t type) noexcept : m_type(type) {}
    uint8_t m_type;
};

// A copy of one batch as the render pass needs it; the material reference
// itself stays with the item.
struct GuiRenderRecord
{
    explicit GuiRenderRecord(const GuiRenderBatch& batch);

    SmallVector<GuiVertex, 4> m_vertices;
    SmallVector<uint16_t, 8> m_indices;
    GuiPassHandle m_pass;
    int32_t m_primitiveType;
    int32_t m_frame;
    IntrusivePtr<GuiTextStyleDef> m_textStyle;
};

struct GuiItemRecord : GuiRecord
{
    GuiItemRecord();

    SmallVector<GuiRenderRecord, 1> m_renders;
    int16_t m_nodeIndex[3] = {-1, -1, -1};
    uint8_t m_refresh = 0;
};

struct GuiCommandRecord : GuiRecord
{
    GuiCommandRecord(uint8_t kind, uint8_t value) noexcept
        : GuiRecord(GUI_RECORD_COMMAND), m_kind(kind), m_value(value)
    {
    }
    uint8_t m_kind;
    uint8_t m_value;
};

struct GuiProjectionRecord : GuiRecord
{
    GuiProjectionRecord() noexcept : GuiRecord(GUI_RECORD_PROJECTION) {}
    GuiMatrix4 m_projection;
};

// World (or local) transforms of one buffer, tagged with the buffer's index:
// the pair the scene keeps after its update for hit tests.
struct GuiTransformList
{
    int32_t m_bufferIndex = 0;
    Vector<Math::Matrix3> m_matrices;
};

class GuiSceneState
{
public:
    GuiSceneState(int32_t bufferIndex, AllocatorCore* core);
    ~GuiSceneState();
    GuiSceneState(const GuiSceneState&) = delete;
    GuiSceneState& operator=(const GuiSceneState&) = delete;

    // Empties the frame; pooled command records and all storage stay.
    void Reset();

    // Screen size and projection; appends the projection record.
    void WriteHeader(const Math::Vector2<float>& screenSize, const GuiMatrix4& projection);

    // The new node's index. Once the frame holds GUI_MAX_NODES nodes the node
    // is not added and GUI_NO_NODE comes back (logged once a frame): items
    // then write nothing, so indices never wrap. A transform or alpha that is
    // not finite is stored as zero, so the render pass only sees numbers.
    uint16_t AddNode(const Math::Matrix3& localTransform, float localAlpha, int16_t parent);

    // A record holding a copy of every batch; skipped when the item has no
    // node in this buffer (its write was refused).
    void AddItemRecord(const GuiRenderBatch* batches, std::size_t count, const int16_t nodeIndex[3],
                       bool refresh);

    // A pooled command set to kind and value, not yet in the record list.
    GuiCommandRecord* AddCommand(uint8_t kind, uint8_t value);

    void BeginMaskWrite();
    void BeginMaskErase();
    void EndMask();
    void SetReference(int32_t level);
    void DisableStencil();
    void FrameStart();

    int32_t GetStencilLevel() const noexcept { return m_stencilLevel; }
    void SetStencilLevel(int32_t level) noexcept { m_stencilLevel = level; }

    void ResolveTransforms();
    void ResolveAlphas();

    // Readers (the render pass, tests).
    int32_t GetBufferIndex() const noexcept { return m_bufferIndex; }
    const Math::Vector2<float>& GetScreenSize() const noexcept { return m_screenSize; }
    const GuiMatrix4& GetProjection() const noexcept { return m_projection; }
    const Vector<GuiRecord*>& GetRecords() const noexcept { return *m_records; }
    std::size_t GetNodeCount() const noexcept { return m_parents.size(); }
    const GuiTransformList& GetLocalTransforms() const noexcept { return m_localTransforms; }
    const GuiTransformList& GetWorldTransforms() const noexcept { return m_worldTransforms; }
    const Vector<int16_t>& GetParents() const noexcept { return m_parents; }
    const Vector<float>& GetLocalAlphas() const noexcept { return m_localAlphas; }
    const Vector<float>& GetWorldAlphas() const noexcept { return m_worldAlphas; }
    uint64_t GetVertexTotal() const noexcept { return m_vertexTotal; }
    uint64_t GetIndexTotal() const noexcept { return m_indexTotal; }
    std::size_t GetCommandPoolSize() const noexcept { return m_commands.size(); }

private:
    template <class T>
    struct RecordDeleter
    {
        AllocatorCore* core;
        void operator()(T* record) const noexcept
        {
            record->~T();
            core->Deallocate(record);
        }
    };
    template <class T>
    using RecordPtr = std::unique_ptr<T, RecordDeleter<T>>;
    template <class T, class... Args>
    RecordPtr<T> MakeRecord(Args&&... args);

    void AppendCommand(uint8_t kind, uint8_t value);

    AllocatorCore* m_core;
    int32_t m_bufferIndex;
    Math::Vector2<float> m_screenSize;
    GuiMatrix4 m_projection;
    GuiTransformList m_localTransforms;
    Vector<int16_t> m_parents;
    GuiTransformList m_worldTransforms;
    Vector<float> m_localAlphas;
    Vector<float> m_worldAlphas;
    Vector<RecordPtr<GuiCommandRecord>> m_commands;
    uint32_t m_commandsUsed = 0;
    Vector<RecordPtr<GuiItemRecord>> m_items;
    uint32_t m_itemsUsed = 0;
    uint64_t m_vertexTotal = 0;
    uint64_t m_indexTotal = 0;
    RecordPtr<GuiProjectionRecord> m_projectionRecord;
    RecordPtr<Vector<GuiRecord*>> m_records;
    int32_t m_stencilLevel = 0;
    bool m_nodeLimitLogged = false;
};

namespace GuiUtils
{
// A world point through a camera's view and projection matrices (row-major,
// column vectors) to normalised device coordinates, without clipping; a point
// behind the camera is mirrored in front of it.
Math::Vector2<float> ProjectToScreen(const Math::Vector3<float>& point, const GuiMatrix4& view,
                                     const GuiMatrix4& projection);
} // namespace GuiUtils
} // namespace Varn
