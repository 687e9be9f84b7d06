#pragma once
// The renderable types of the render side, indexed by an 8-bit type index
// (0 mesh, 1 particle system, 2 dynamic geometry): one table of plain
// function pointers per type, so that code walking a run of renderables of
// one type calls one function for the whole run instead of a virtual call
// per renderable. A null slot means the type has nothing to do at that step;
// callers test for null.
//
// The slots, in table order:
//   0, 1, 2  before-draw, draw, after-draw of a run of queue items
//   4        queue a run of renderables into a pass's item queue
//   6, 7, 8  a camera's per-frame work on a run of its render records
//   9        before a frame's records of the type are synchronised
//   10       synchronise a batch of the frame's records (render-ready data)
//   11       after the frame is finished
//   12       write the proxies of a chunk of renderables into the packet
//   13       after a packet's commands ran, with the type's listed renderables
//   14       the type's renderable viewer
// Slots 3, 5 and 15 are empty for every type. The registry fills types 0, 1
// and 2 when it is made; the rest stay empty.
#include "varn/container/Vector.h"
#include "varn/graphics/ConstantBatchDraw.h"
#include "varn/graphics/FrameData.h"
#include "varn/graphics/RenderableViewer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Varn
{
class CameraPassRecord;
class CompositorPass;
class Config;
class CameraSceneInfo;
class GraphicsFrame;
class GraphicsScene;
class NodeManager;
class QueueRenderableVisitor;
class SkeletonManager;
struct RenderRecord;

// Room for the queue items of a frame; the per-camera queue tasks reserve
// consecutive items in it at once, each with one atomic add.
class QueueItemStorage
{
public:
    explicit QueueItemStorage(uint32_t capacity) : m_items(capacity) {}
    QueueItemStorage(const QueueItemStorage&) = delete;
    QueueItemStorage& operator=(const QueueItemStorage&) = delete;

    // count fresh items, or null (nothing handed out) when they do not fit.
    QueueItem* Reserve(uint32_t count);
    void Reset() noexcept { m_used.store(0, std::memory_order_relaxed); }
    uint32_t GetUsed() const noexcept;

private:
    Vector<QueueItem> m_items;
    std::atomic<uint32_t> m_used{0};
};

// The items one pass draws, from the render-queue groups [first, last] that
// the scene pass table gives it. Tasks add their items at once.
class PassItemQueue
{
public:
    PassItemQueue(uint8_t firstGroup, uint8_t lastGroup) : m_firstGroup(firstGroup), m_lastGroup(lastGroup) {}

    uint8_t GetFirstGroup() const noexcept { return m_firstGroup; }
    uint8_t GetLastGroup() const noexcept { return m_lastGroup; }
    bool HasGroup(uint8_t group) const noexcept { return group >= m_firstGroup && group <= m_lastGroup; }

    // The visitor of the pass (not owned): queue operations let it resolve
    // each item's pass as they write the item. Null: items keep their pass.
    void SetVisitor(QueueRenderableVisitor* visitor) noexcept { m_visitor = visitor; }
    QueueRenderableVisitor* GetVisitor() const noexcept { return m_visitor; }

    void Add(const QueueItem* items, uint32_t count);
    // The added items (in the order their runs were added); read once the
    // tasks that add have finished.
    const Vector<const QueueItem*>& GetItems() const noexcept { return m_items; }
    void Clear() { m_items.clear(); }

private:
    uint8_t m_firstGroup;
    uint8_t m_lastGroup;
    QueueRenderableVisitor* m_visitor = nullptr;
    std::mutex m_mutex;
    Vector<const QueueItem*> m_items;
};

// What a proxy writer reads besides the proxies: where entities' nodes and
// skeletons are.
struct ProxyWriteContext
{
    NodeManager* nodes = nullptr;
    SkeletonManager* skeletons = nullptr;
};

struct RenderableTypeEntry
{
    // Slots 0 to 2: a run of queue items of the type (constant 3 comes with
    // every call, as the visitors pass it).
    using DrawCallback = void (*)(RenderableTypeEntry& entry, ConstantDrawContext& context, uint32_t constant,
                                  const QueueItem* items, uint32_t count);
    // Slot 4: adds the items of count frame records to the pass's queue, with
    // the view value of the camera, reserving them in storage.
    using QueueCallback = void (*)(RenderableTypeEntry& entry, PassItemQueue& queue, uint64_t view,
                                   QueueItemStorage& storage, const RenderableRecord* records,
                                   uint64_t count);
    // Slot 9: before the batches of a frame: the type's output records and their count.
    using BeginCallback = void (*)(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t count);
    // Slot 10: fills batchSize output records from as many record pairs,
    // blending the pair's two records by t; time is the frame's time value.
    using BatchCallback = void (*)(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t batchSize,
                                   const RenderableRecordPair* pairs, GraphicsFrameData& data, double time,
                                   float t);
    // Slot 11: after a frame is finished: the type's records and their count.
    using EndCallback = void (*)(RenderableRecord* records, uint64_t count);
    // Slots 6 to 8: a camera's per-frame work on one run of its render records.
    using CameraCallback = void (*)(CameraSceneInfo& camera, RenderRecord* records, uint64_t count);
    // Render items of a pass from a chunk of a camera's render records, on
    // a task of the pool: appended through the pass record.
    using PrepareCallback = void (*)(const CompositorPass* pass, CameraSceneInfo& camera, CameraPassRecord& items,
                                     RenderRecord* records, uint64_t count);
    // Slot 12, game side on a task of the pool: writes the proxies of a chunk
    // of the packet's records (whose keys are render-side renderables) into
    // the packet, storing each written record's address in the record.
    using WriteProxiesCallback = void (*)(RenderableTypeEntry& entry, RenderableRecord* records,
                                          uint64_t count, GraphicsFrame& frame,
                                          const ProxyWriteContext& context);
    // Slot 13, render thread: after a packet's commands ran, with the scene's
    // listed renderables of the type (objects of the type's own class).
    using SyncCallback = void (*)(RenderableTypeEntry& entry, GraphicsFrame& state, void* const* renderables,
                                  uint32_t count);
    // Slot 14.
    using ViewerCallback = const FlatRenderableViewer& (*)();

    static constexpr uint32_t CAMERA_CALLBACK_COUNT = 3;

    DrawCallback beforeDraw = nullptr;
    DrawCallback draw = nullptr;
    DrawCallback afterDraw = nullptr;
    QueueCallback queue = nullptr;
    CameraCallback camera[CAMERA_CALLBACK_COUNT] = {};
    BeginCallback begin = nullptr;
    BatchCallback batch = nullptr;
    EndCallback end = nullptr;
    WriteProxiesCallback writeProxies = nullptr;
    SyncCallback sync = nullptr;
    ViewerCallback viewer = nullptr;
    // The camera's pass preparation from its render records.
    PrepareCallback prepare = nullptr;
    // The type's own state.
    void* userData = nullptr;
};

class RenderableTypeRegistry
{
public:
    static constexpr uint32_t TYPE_COUNT = 256;
    // The types the registry fills itself.
    static constexpr uint8_t MESH_TYPE = 0;
    static constexpr uint8_t PARTICLE_TYPE = 1;
    static constexpr uint8_t DYNAMIC_TYPE = 2;

    // The process-wide table, made on first use (its draw variant is chosen
    // then, from the render system and the configuration).
    static RenderableTypeRegistry& Instance();

    RenderableTypeEntry& GetEntry(uint8_t type) noexcept { return m_entries[type]; }

    // The draw function of every type: the offset-binding draw when the
    // render system binds constant-buffer ranges and "r_disable_constant_offset"
    // (read as a number, default 0) is 0; otherwise the per-draw buffers.
    static RenderableTypeEntry::DrawCallback ChooseDraw(bool rangesSupported, const Config* config);
    // The entries the registry starts with for types 0, 1 and 2, with the
    // given draw function.
    static RenderableTypeEntry MakeDefaultEntry(uint8_t type, RenderableTypeEntry::DrawCallback draw);
    // Whether our render system binds ranges of a constant buffer per draw.
    static bool RenderSystemSupportsConstantRanges();

private:
    RenderableTypeRegistry();

    RenderableTypeEntry m_entries[TYPE_COUNT];
};

// The two draw variants of slot 1 (the type's viewer gives the world matrices).
void DrawItemsWithConstantOffsets(RenderableTypeEntry& entry, ConstantDrawContext& context, uint32_t constant,
                                  const QueueItem* items, uint32_t count);
void DrawItemsWithConstantBuffers(RenderableTypeEntry& entry, ConstantDrawContext& context, uint32_t constant,
                                  const QueueItem* items, uint32_t count);

// Slot 4 of the mesh type: for every sub-mesh entry of each mesh record, the
// entry's group (50 taking the material's own group when it sets one); an
// entry inside the queue's range adds one item per pass of its material.
void QueueMeshRenderables(RenderableTypeEntry& entry, PassItemQueue& queue, uint64_t view,
                          QueueItemStorage& storage, const RenderableRecord* records, uint64_t count);

// Slot 12: the mesh writer (a mesh render record per renderable, with its
// sub-renderables' materials) and the parameter-block writer of the
// particle and dynamic types. A record that does not fit the packet is
// dropped with a log line (its data stays null and the render side skips it).
void WriteMeshProxies(RenderableTypeEntry& entry, RenderableRecord* records, uint64_t count,
                      GraphicsFrame& frame, const ProxyWriteContext& context);
void WriteParameterBlocks(RenderableTypeEntry& entry, RenderableRecord* records, uint64_t count,
                          GraphicsFrame& frame, const ProxyWriteContext& context);

// Slot 10 of the mesh type: the render-ready mesh record of each pair,
// blended by t, in the frame's first arena. A pair without written records
// gives a record without data.
void WriteMeshFrameData(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t batchSize,
                        const RenderableRecordPair* pairs, GraphicsFrameData& data, double time, float t);

// Slot 4 of the dynamic type: for every region of each dynamic renderable
// (the record's key) whose group lies in the queue's range, one item per
// pass of its material's first technique; the item's part is the region.
void QueueDynamicRenderables(RenderableTypeEntry& entry, PassItemQueue& queue, uint64_t view,
                             QueueItemStorage& storage, const RenderableRecord* records, uint64_t count);
// Slot 10 of the dynamic type: the packet's parameter block copied into the
// frame's arenas with every blended or copied transform made a 4 x 4 matrix
// of the current packet's values (the output record's data and count); the
// copied transform becomes the renderable's world transform and the custom
// parameters (up to four values each) its shader parameters.
void WriteDynamicFrameData(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t batchSize,
                           const RenderableRecordPair* pairs, GraphicsFrameData& data, double time, float t);

// Slot 13 of the dynamic type: each dynamic renderable draws the geometry
// buffers written for the packet's index from now on.
void SyncDynamicRenderables(RenderableTypeEntry& entry, GraphicsFrame& state, void* const* renderables,
                            uint32_t count);

// Slots 9 and 11 of the particle type: the particle kit's frame (its
// systems under automatic update advance by the time since the previous
// frame), and its end. The end, on the render thread, also writes the
// output of each listed renderable's system into its GPU buffers, so that
// what the frame tasks rebuilt is what the frame draws.
void AdvanceParticleSystems(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t count);
void FinishParticleSystems(RenderableRecord* records, uint64_t count);

// Slot 4 of the particle type: for every sub-renderable of each particle
// renderable (the record's key) whose group lies in the queue's range (50
// taking the material's own group when it sets one), one item per pass of
// the technique its key selects. The item's part is the kit's renderable
// the sub-renderable came from, which the classic viewer reads.
void QueueParticleRenderables(RenderableTypeEntry& entry, PassItemQueue& queue, uint64_t view,
                              QueueItemStorage& storage, const RenderableRecord* records, uint64_t count);
// Slot 10 of the particle type: moves each renderable's system to its
// transform (blended by t with the older packet's when there is one),
// advances it by time seconds and rebuilds its sub-renderables. With an
// older packet, the entries that are not blended (copied and custom ones)
// are copied into the frame's arenas: the output record's data and count.
void WriteParticleFrameData(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t batchSize,
                            const RenderableRecordPair* pairs, GraphicsFrameData& data, double time, float t);

// Slot 13 of the particle type: clears the visible bit of every renderable
// with a system; releases those whose fading release has finished; then
// marks visible each one whose bounding sphere a camera of the frame sees.
void SyncParticleRenderables(RenderableTypeEntry& entry, GraphicsFrame& state, void* const* renderables,
                             uint32_t count);
// Whether the camera sees the sphere: outside only when the centre lies
// farther than the radius behind a plane of its frustum.
bool CameraSeesSphere(const CameraSceneInfo& camera, const Math::Vector3<float>& centre, float radius);

// ---- Renderable lists ----

// A run of entries of one key: the first entry's index and the count.
struct RenderableRun
{
    uint64_t first = 0;
    uint64_t count = 0;
};

// Clears runs, sorts the entries stably by (type, key) and appends one run
// per stretch of equal type.
void GroupByFirstKey(Vector<RenderableRecord>& entries, Vector<RenderableRun>& runs);
// The frame's records grouped into one span per type, (type, key) ascending;
// with unique, later records whose key was already seen are removed first.
void SortAndGroup(GraphicsFrameData& data, bool unique);
// The span of that type's records, or null.
const RenderableSpan* FindRun(const GraphicsFrameData& data, uint8_t type);
// Empties the frame's records, spans and buffers for a new frame.
void ResetFrameBuffers(GraphicsFrame& frame);

// ---- Parameter blocks ----

// One parameter of a block: while building, data holds the offset into the
// block's data area; once copied, the address of the data.
struct ParameterDescriptor
{
    // Element types and their sizes (ParameterTypeSize).
    static constexpr uint8_t TYPE_SCALAR = 0;
    static constexpr uint8_t TYPE_VECTOR4 = 1;
    static constexpr uint8_t TYPE_MATRIX4 = 3;
    static constexpr uint8_t TYPE_TRANSFORM = 5;
    // Modes: blended between frames, copied as is, custom (blended per type
    // when a previous value exists, else copied).
    static constexpr uint8_t MODE_INTERPOLATED = 0;
    static constexpr uint8_t MODE_COPIED = 1;
    static constexpr uint8_t MODE_CUSTOM = 2;
    // The extra byte of the engine's own entries.
    static constexpr uint8_t ENGINE_EXTRA = 255;

    uint32_t name = 0;
    uint64_t data = 0;
    uint16_t count = 0;
    uint8_t type = 0;
    uint8_t mode = 0;
    uint8_t extra = ENGINE_EXTRA;

    const uint8_t* GetData() const noexcept { return reinterpret_cast<const uint8_t*>(data); }
};

// 4, 16, 64 and 40 bytes for types 0, 1, 3 and 5; 0 for any other.
uint32_t ParameterTypeSize(uint8_t type);
// The first descriptor with the name, or null.
const ParameterDescriptor* FindParameter(const ParameterDescriptor* descriptors, uint32_t count,
                                         uint32_t name);

// A parameter block being built: up to 256 descriptors and 16 KiB of data.
class ParameterBlock
{
public:
    static constexpr uint32_t MAX_DESCRIPTORS = 256;
    static constexpr uint32_t MAX_DATA = 16384;

    ParameterBlock();

    void Clear();
    // False (nothing added) when the block has no room for it.
    bool Add(uint32_t name, uint8_t type, uint8_t mode, uint8_t extra, const void* values, uint16_t count);
    uint32_t GetCount() const noexcept { return static_cast<uint32_t>(m_descriptors.size()); }
    uint32_t GetDataSize() const noexcept { return static_cast<uint32_t>(m_data.size()); }
    // Copies the descriptors (their data fields made addresses) and the data
    // into the frame's record area; the copied descriptors, or null when the
    // area has no room.
    const ParameterDescriptor* CopyTo(GraphicsFrame& frame) const;

private:
    Vector<ParameterDescriptor> m_descriptors;
    Vector<uint8_t> m_data;
};
} // namespace Varn
