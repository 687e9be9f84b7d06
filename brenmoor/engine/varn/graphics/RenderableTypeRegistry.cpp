#include "varn/graphics/RenderableTypeRegistry.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/MeshRenderRecord.h"
#include "varn/graphics/MeshRenderable.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/particle/ParticleRenderable.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/particle/ParticleKit.h"

#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgreQuaternion.h>
#include <OgreTechnique.h>
#include <OgreVertexIndexData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace Varn
{
namespace
{
const FlatRenderableViewer& GetMeshViewer()
{
    return MeshRenderableViewer::GetInstance();
}

const FlatRenderableViewer& GetClassicViewer()
{
    return OldRenderableViewer::GetInstance();
}

const FlatRenderableViewer* ViewerOf(const RenderableTypeEntry& entry)
{
    return entry.viewer != nullptr ? &entry.viewer() : nullptr;
}

// The world transform of the entity's node: identity without one.
Math::Transform GetEntityTransform(const ProxyWriteContext& context, Entity entity)
{
    const Node* node = context.nodes != nullptr ? context.nodes->GetNode(entity) : nullptr;
    return node != nullptr ? node->GetDerivedTransform() : Math::Transform();
}

// The proxy's state brought up to date before it is written for the frame.
void SyncProxy(RenderableProxy& proxy)
{
    proxy.Sync();
    if (proxy.GetSyncCallback())
        proxy.GetSyncCallback()(proxy);
}

// A transform as a parameter value: orientation (w, x, y, z), position, scale.
struct TransformValue
{
    float values[10];

    explicit TransformValue(const Math::Transform& transform)
        : values{transform.orientation.w, transform.orientation.x, transform.orientation.y,
                 transform.orientation.z, transform.position.x,    transform.position.y,
                 transform.position.z,    transform.scale.x,       transform.scale.y,
                 transform.scale.z}
    {
    }
};
static_assert(sizeof(TransformValue) == 40, "transform parameters are 40 bytes");

TransformValue ReadTransform(const ParameterDescriptor& descriptor, uint16_t index)
{
    TransformValue value(Math::Transform{});
    std::memcpy(value.values, descriptor.GetData() + size_t(index) * sizeof(TransformValue), sizeof(value));
    return value;
}

// Position and scale linearly, orientation spherically (the shorter way).
TransformValue BlendTransforms(const TransformValue& a, const TransformValue& b, float t)
{
    TransformValue out = b;
    const Ogre::Quaternion qa(a.values[0], a.values[1], a.values[2], a.values[3]);
    const Ogre::Quaternion qb(b.values[0], b.values[1], b.values[2], b.values[3]);
    Ogre::Quaternion q = Ogre::Quaternion::Slerp(t, qa, qb, true);
    q.normalise();
    out.values[0] = q.w;
    out.values[1] = q.x;
    out.values[2] = q.y;
    out.values[3] = q.z;
    for (int i = 4; i < 10; ++i)
        out.values[i] = a.values[i] + (b.values[i] - a.values[i]) * t;
    return out;
}

struct CopiedParameters
{
    ParameterDescriptor* descriptors = nullptr;
    uint8_t count = 0;
};

// The entries of a block that are not blended (copied and custom ones),
// with their data, in the frame's second and third arenas, in block order.
CopiedParameters CopyUnblendedParameters(const ParameterDescriptor* block, uint32_t count,
                                         GraphicsFrameData& data)
{
    CopiedParameters copied;
    uint32_t entries = 0;
    size_t bytes = 0;
    for (uint32_t e = 0; e < count; ++e)
        if (block[e].mode != ParameterDescriptor::MODE_INTERPOLATED)
        {
            ++entries;
            bytes += size_t(ParameterTypeSize(block[e].type)) * block[e].count;
        }
    if (entries == 0)
        return copied;
    auto* descriptors =
        static_cast<ParameterDescriptor*>(data.arenas[1].Allocate(entries * sizeof(ParameterDescriptor)));
    auto* values = bytes != 0 ? static_cast<uint8_t*>(data.arenas[2].Allocate(bytes)) : nullptr;
    if (descriptors == nullptr || (bytes != 0 && values == nullptr))
    {
        Log("The frame's arenas are full: a particle system's parameters were not copied", VARN_SOURCE,
            __LINE__);
        return copied;
    }
    for (uint32_t e = 0; e < count; ++e)
    {
        const ParameterDescriptor& entry = block[e];
        if (entry.mode == ParameterDescriptor::MODE_INTERPOLATED)
            continue;
        const size_t size = size_t(ParameterTypeSize(entry.type)) * entry.count;
        ParameterDescriptor& target = descriptors[copied.count++];
        target = entry;
        target.data = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(values));
        if (size != 0 && entry.GetData() != nullptr)
            std::memcpy(values, entry.GetData(), size);
        if (values != nullptr)
            values += size;
    }
    copied.descriptors = descriptors;
    return copied;
}

// The particle renderable a frame record stands for (its key).
ParticleRenderable* ParticleRenderableOf(const RenderableRecord& record)
{
    auto* renderable = reinterpret_cast<SynchronizableRenderable*>(static_cast<uintptr_t>(record.key));
    if (renderable == nullptr || renderable->GetTypeIndex() != ParticleRenderable::TYPE_INDEX)
        return nullptr;
    return static_cast<ParticleRenderable*>(renderable);
}

// The dynamic renderable a frame record stands for (its key).
DynamicRenderable* DynamicRenderableOf(const RenderableRecord& record)
{
    return reinterpret_cast<DynamicRenderable*>(static_cast<uintptr_t>(record.key));
}

// A transform as a 4 x 4 matrix: rotation scaled per axis, translation in
// the fourth column, last row 0 0 0 1.
Ogre::Matrix4 TransformMatrix(const TransformValue& value)
{
    Ogre::Matrix4 matrix;
    matrix.makeTransform(
        Ogre::Vector3(value.values[4], value.values[5], value.values[6]),
        Ogre::Vector3(value.values[7], value.values[8], value.values[9]),
        Ogre::Quaternion(value.values[0], value.values[1], value.values[2], value.values[3]));
    return matrix;
}

// A sub-renderable's group: its own, or its material's when it keeps the
// default and the material's script sets one.
uint8_t ParticleGroup(const ParticleSubRenderable& sub)
{
    const uint8_t group = sub.GetOwnQueueGroup();
    if (group != Renderable::DEFAULT_QUEUE_GROUP || sub.material == nullptr)
        return group;
    const MaterialValues values = GetMaterialValues(*sub.material);
    return values.renderGroupSet ? values.renderGroup : group;
}

// The group a sub-mesh entry is queued under: its own, or its material's
// when it keeps the default and the material sets one.
uint8_t EntryGroup(const MeshRenderRecord::SubMeshMaterial& material)
{
    if (material.queueGroup == Renderable::DEFAULT_QUEUE_GROUP && material.hasMaterialQueueGroup)
        return material.materialQueueGroup;
    return material.queueGroup;
}

// The scene-library mesh whose sub-meshes the render side draws for the
// renderable: that of its loaded mesh resource when it has one sub-mesh per
// sub-renderable, else null (meshes made in code carry none; their records
// are queued but draw nothing). A loaded mesh's sub-meshes stay as they are
// until the resource is unloaded, which waits for the packets that name it.
const Ogre::Mesh* DrawableOgreMesh(const MeshRenderable& renderable)
{
    const IntrusivePtr<Mesh>& mesh = renderable.GetMesh();
    if (mesh == nullptr || !mesh->IsLoaded())
        return nullptr;
    const Ogre::Mesh* ogre = mesh->GetOgreResource().get();
    if (ogre == nullptr || !ogre->isLoaded())
        return nullptr;
    if (ogre->getNumSubMeshes() != renderable.GetSubRenderables().size())
    {
        Log(("Mesh " + std::string(mesh->GetName().c_str()) + " has " +
             std::to_string(ogre->getNumSubMeshes()) + " sub-meshes but its renderable " +
             std::to_string(renderable.GetSubRenderables().size()) + "; it is not drawn")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return ogre;
}

bool IsQueued(const PassItemQueue& queue, uint8_t group)
{
    return group != Renderable::NO_QUEUE_GROUP && queue.HasGroup(group);
}

// Queues a run in two rounds of forEachItem (which calls its visitor once per
// item, always with the same items): the first counts, then one reservation
// holds the whole run and the second round fills each item (fill sets all
// but the pass resolution, which the queue's visitor does; queued then sees
// the finished item). A run that does not fit is not queued (logged with
// what).
template <class ForEachItem, class Fill, class Queued>
void QueueRun(PassItemQueue& queue, QueueItemStorage& storage, const char* what, ForEachItem&& forEachItem,
              Fill&& fill, Queued&& queued)
{
    uint32_t total = 0;
    forEachItem([&total](auto&&...) { ++total; });
    if (total == 0)
        return;
    QueueItem* items = storage.Reserve(total);
    if (items == nullptr)
    {
        Log((std::string("The frame's queue items are full: ") + what + " not queued").c_str(), VARN_SOURCE,
            __LINE__);
        return;
    }
    uint32_t written = 0;
    forEachItem(
        [&](auto&&... arguments)
        {
            if (written == total)
                return;
            QueueItem& item = items[written++];
            fill(item, arguments...);
            if (QueueRenderableVisitor* visitor = queue.GetVisitor())
                visitor->ResolvePasses(&item, 1);
            queued(item, arguments...);
        });
    queue.Add(items, written);
}

template <class ForEachItem, class Fill>
void QueueRun(PassItemQueue& queue, QueueItemStorage& storage, const char* what, ForEachItem&& forEachItem,
              Fill&& fill)
{
    QueueRun(queue, storage, what, forEachItem, fill, [](const QueueItem&, auto&&...) {});
}
} // namespace

// ---- Queue storage ----

QueueItem* QueueItemStorage::Reserve(uint32_t count)
{
    const uint32_t capacity = static_cast<uint32_t>(m_items.size());
    if (count == 0 || count > capacity)
        return nullptr;
    const uint32_t start = m_used.fetch_add(count, std::memory_order_relaxed);
    if (start > capacity - count)
        return nullptr;
    return m_items.data() + start;
}

uint32_t QueueItemStorage::GetUsed() const noexcept
{
    return std::min<uint32_t>(m_used.load(std::memory_order_relaxed), static_cast<uint32_t>(m_items.size()));
}

void PassItemQueue::Add(const QueueItem* items, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < count; ++i)
        m_items.push_back(items + i);
}

// ---- The registry ----

RenderableTypeRegistry& RenderableTypeRegistry::Instance()
{
    static RenderableTypeRegistry registry;
    return registry;
}

RenderableTypeRegistry::RenderableTypeRegistry()
{
    const RenderableTypeEntry::DrawCallback draw =
        ChooseDraw(RenderSystemSupportsConstantRanges(), Config::GetInstance());
    for (const uint8_t type : {MESH_TYPE, PARTICLE_TYPE, DYNAMIC_TYPE})
        m_entries[type] = MakeDefaultEntry(type, draw);
}

bool RenderableTypeRegistry::RenderSystemSupportsConstantRanges()
{
    // Our GL render system fills each program's parameters per draw; it does
    // not bind ranges of one uniform buffer.
    return false;
}

RenderableTypeEntry::DrawCallback RenderableTypeRegistry::ChooseDraw(bool rangesSupported,
                                                                     const Config* config)
{
    float disabled = 0.0f;
    if (config != nullptr)
        config->GetFloat("r_disable_constant_offset", disabled, 0.0f);
    return rangesSupported && disabled == 0.0f ? &DrawItemsWithConstantOffsets
                                               : &DrawItemsWithConstantBuffers;
}

RenderableTypeEntry RenderableTypeRegistry::MakeDefaultEntry(uint8_t type,
                                                             RenderableTypeEntry::DrawCallback draw)
{
    RenderableTypeEntry entry;
    entry.draw = draw;
    switch (type)
    {
    case MESH_TYPE:
        entry.queue = &QueueMeshRenderables;
        entry.batch = &WriteMeshFrameData;
        entry.writeProxies = &WriteMeshProxies;
        entry.viewer = &GetMeshViewer;
        break;
    case PARTICLE_TYPE:
        entry.queue = &QueueParticleRenderables;
        entry.batch = &WriteParticleFrameData;
        entry.begin = &AdvanceParticleSystems;
        entry.end = &FinishParticleSystems;
        entry.sync = &SyncParticleRenderables;
        entry.writeProxies = &WriteParameterBlocks;
        entry.viewer = &GetClassicViewer;
        break;
    case DYNAMIC_TYPE:
        entry.queue = &QueueDynamicRenderables;
        entry.batch = &WriteDynamicFrameData;
        entry.writeProxies = &WriteParameterBlocks;
        entry.sync = &SyncDynamicRenderables;
        entry.viewer = &GetClassicViewer;
        break;
    default:
        break;
    }
    return entry;
}

// ---- Particle systems ----

void AdvanceParticleSystems(RenderableTypeEntry& /*entry*/, RenderableRecord* /*out*/, uint64_t /*count*/)
{
    ParticleKit* kit = ParticleKit::GetInstance();
    if (kit == nullptr)
        return;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point previous;
    static bool started = false;
    const Clock::time_point now = Clock::now();
    const float seconds = started ? std::chrono::duration<float>(now - previous).count() : 0.0f;
    previous = now;
    started = true;
    kit->Update(seconds);
}

void FinishParticleSystems(RenderableRecord* records, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        if (ParticleRenderable* renderable = ParticleRenderableOf(records[i]))
            renderable->UploadRenderData();
    if (ParticleKit* kit = ParticleKit::GetInstance())
        kit->EndFrame();
}

void QueueParticleRenderables(RenderableTypeEntry& /*entry*/, PassItemQueue& queue, uint64_t /*view*/,
                              QueueItemStorage& storage, const RenderableRecord* records, uint64_t count)
{
    static constexpr uint32_t MAX_PASSES = 8;
    const auto forEachItem = [&](auto&& visit)
    {
        ParticleSubRenderable::PassEntry passes[MAX_PASSES];
        for (uint64_t r = 0; r < count; ++r)
        {
            ParticleRenderable* renderable = ParticleRenderableOf(records[r]);
            Vector<ParticleSubRenderable>* subs =
                renderable != nullptr ? renderable->GetSubRenderables() : nullptr;
            if (subs == nullptr)
                continue;
            for (const ParticleSubRenderable& sub : *subs)
            {
                const uint8_t group = ParticleGroup(sub);
                if (!IsQueued(queue, group))
                    continue;
                const uint32_t passCount = sub.GetPasses(passes, MAX_PASSES);
                for (uint32_t p = 0; p < passCount; ++p)
                    visit(records[r], *renderable, sub, passes[p].pass, group);
            }
        }
    };

    QueueRun(
        queue, storage, "particle items were", forEachItem,
        [](QueueItem& item, const RenderableRecord& source, ParticleRenderable& renderable,
           const ParticleSubRenderable& sub, const Ogre::Pass* pass, uint8_t group)
        {
            item.part = sub.source;
            item.record = &source;
            item.pass = pass;
            item.type = RenderableTypeRegistry::PARTICLE_TYPE;
            item.renderGroup = group;
            const float* position = renderable.GetPosition();
            item.position = Math::Vector3<float>(position[0], position[1], position[2]);
        },
        [](const QueueItem& item, const RenderableRecord&, ParticleRenderable& renderable,
           const ParticleSubRenderable& sub, const Ogre::Pass*, uint8_t group)
        {
            if (enable_logs && item.pass != nullptr && sub.vertexData != nullptr &&
                sub.vertexData->vertexCount > 0 && renderable.TakeFirstQueued())
                Log(UtfString::Format(
                        "Particle system %s queued for drawing: %u points, render-queue group %u",
                        renderable.GetSystem()->GetName().c_str(),
                        static_cast<unsigned>(sub.vertexData->vertexCount), static_cast<unsigned>(group))
                        .c_str(),
                    VARN_SOURCE, __LINE__);
        });
}

void WriteParticleFrameData(RenderableTypeEntry& /*entry*/, RenderableRecord* out, uint64_t batchSize,
                            const RenderableRecordPair* pairs, GraphicsFrameData& data, double time, float t)
{
    for (uint64_t i = 0; i < batchSize; ++i)
    {
        out[i].data = nullptr;
        out[i].count = 0;
        const RenderableRecord& current = *pairs[i].second;
        ParticleRenderable* renderable = ParticleRenderableOf(current);
        if (renderable == nullptr)
            continue;
        const auto* block = static_cast<const ParameterDescriptor*>(current.data);
        const uint32_t blockCount = block != nullptr ? current.count : 0;
        const RenderableRecord* older = pairs[i].first != pairs[i].second ? pairs[i].first : nullptr;
        const auto* previous =
            older != nullptr ? static_cast<const ParameterDescriptor*>(older->data) : nullptr;
        const uint32_t previousCount = previous != nullptr ? older->count : 0;

        if (previous != nullptr)
        {
            const CopiedParameters copied = CopyUnblendedParameters(block, blockCount, data);
            out[i].data = copied.descriptors;
            out[i].count = copied.count;
        }
        for (uint32_t e = 0; e < blockCount; ++e)
        {
            const ParameterDescriptor& entry = block[e];
            if (entry.mode != ParameterDescriptor::MODE_INTERPOLATED ||
                entry.type != ParameterDescriptor::TYPE_TRANSFORM || entry.GetData() == nullptr)
                continue;
            const ParameterDescriptor* before =
                previous != nullptr ? FindParameter(previous, previousCount, entry.name) : nullptr;
            if (before != nullptr && (before->type != entry.type || before->GetData() == nullptr))
                before = nullptr;
            for (uint16_t k = 0; k < entry.count; ++k)
            {
                TransformValue value = ReadTransform(entry, k);
                if (before != nullptr && k < before->count)
                    value = BlendTransforms(ReadTransform(*before, k), value, t);
                renderable->SyncTransform(value.values + 4, value.values);
            }
        }
        renderable->Update(static_cast<float>(time));
        renderable->RebuildSubRenderables();
    }
}

bool CameraSeesSphere(const CameraSceneInfo& camera, const Math::Vector3<float>& centre, float radius)
{
    // The centre in the camera's frame: it looks along -z, y up.
    const Math::Vector3<float> offset(centre.x - camera.GetPosition().x, centre.y - camera.GetPosition().y,
                                      centre.z - camera.GetPosition().z);
    const Math::Vector3<float> local = camera.GetOrientation().Conjugate() * offset;
    const float depth = -local.z;
    if (depth < camera.GetNearClipDistance() - radius)
        return false;
    const float far = camera.GetFarClipDistance();
    if (far > 0.0f && depth > far + radius)
        return false;
    const float aspect = camera.GetAspectRatio() > 0.0f ? camera.GetAspectRatio() : 1.0f;
    if (camera.GetProjectionType() == 1)
    {
        const float halfHeight = 0.5f * camera.GetOrthoWindowHeight();
        return std::fabs(local.y) <= halfHeight + radius &&
               std::fabs(local.x) <= halfHeight * aspect + radius;
    }
    const float tanY = std::tan(0.5f * camera.GetFovY());
    const float tanX = tanY * aspect;
    // Distances to the side planes through the eye, positive inside.
    const float side = (tanX * depth - std::fabs(local.x)) / std::sqrt(1.0f + tanX * tanX);
    const float top = (tanY * depth - std::fabs(local.y)) / std::sqrt(1.0f + tanY * tanY);
    return side >= -radius && top >= -radius;
}

void SyncParticleRenderables(RenderableTypeEntry& /*entry*/, GraphicsFrame& state, void* const* renderables,
                             uint32_t count)
{
    thread_local Vector<ParticleRenderable*> finished;
    finished.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* renderable = static_cast<ParticleRenderable*>(renderables[i]);
        if (renderable == nullptr || renderable->GetSystem() == nullptr)
            continue;
        renderable->SetVisible(false);
        if (renderable->IsReleasing() && renderable->GetSystem()->IsStopped())
            finished.push_back(renderable);
    }
    for (ParticleRenderable* renderable : finished)
        renderable->ReleaseNow();
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* renderable = static_cast<ParticleRenderable*>(renderables[i]);
        if (renderable == nullptr || renderable->GetSystem() == nullptr)
            continue;
        const float* position = renderable->GetPosition();
        const Math::Vector3<float> centre(position[0], position[1], position[2]);
        for (auto& named : state.GetCameras())
        {
            const CameraSceneInfo& camera = named.second;
            if (CameraSeesSphere(camera, centre, renderable->GetBoundingRadius()))
            {
                renderable->SetVisible(true);
                break;
            }
        }
    }
}

// ---- Draws ----

void DrawItemsWithConstantOffsets(RenderableTypeEntry& entry, ConstantDrawContext& context,
                                  uint32_t /*constant*/, const QueueItem* items, uint32_t count)
{
    DrawWithConstantOffsets(context, items, count, ViewerOf(entry));
}

void DrawItemsWithConstantBuffers(RenderableTypeEntry& entry, ConstantDrawContext& context,
                                  uint32_t /*constant*/, const QueueItem* items, uint32_t count)
{
    DrawWithConstantBuffers(context, items, count, ViewerOf(entry));
}

// ---- Queueing ----

void QueueMeshRenderables(RenderableTypeEntry& /*entry*/, PassItemQueue& queue, uint64_t /*view*/,
                          QueueItemStorage& storage, const RenderableRecord* records, uint64_t count)
{
    const auto forEachItem = [&](auto&& visit)
    {
        for (uint64_t r = 0; r < count; ++r)
        {
            const uint8_t* record = static_cast<const uint8_t*>(records[r].data);
            if (record == nullptr)
                continue;
            const uint16_t subMeshes = MeshRenderRecord::GetSubMeshCount(record);
            for (uint32_t i = 0; i < subMeshes; ++i)
            {
                const uint8_t* subEntry = MeshRenderRecord::GetSubMeshEntry(record, i);
                const MeshRenderRecord::SubMeshMaterial* material =
                    MeshRenderRecord::GetEntryMaterial(subEntry);
                if (material == nullptr)
                    continue;
                const uint8_t group = EntryGroup(*material);
                if (!IsQueued(queue, group))
                    continue;
                const uint32_t passes =
                    std::min<uint32_t>(material->passCount, MeshRenderRecord::SubMeshMaterial::MAX_PASSES);
                for (uint32_t p = 0; p < passes; ++p)
                    visit(records[r], record, subEntry, material->passes[p], group);
            }
        }
    };

    QueueRun(queue, storage, "mesh items were", forEachItem,
             [](QueueItem& item, const RenderableRecord& source, const uint8_t* record,
                const uint8_t* subEntry, const void* pass, uint8_t group)
             {
                 item.part = subEntry;
                 item.record = &source;
                 item.pass = pass;
                 item.type = RenderableTypeRegistry::MESH_TYPE;
                 item.renderGroup = group;
                 item.position = MeshRenderRecord::GetTransform(record).position;
             });
}

// ---- Proxy writers (game side) ----

void WriteMeshProxies(RenderableTypeEntry& /*entry*/, RenderableRecord* records, uint64_t count,
                      GraphicsFrame& frame, const ProxyWriteContext& context)
{
    Vector<MeshRenderRecord::Parameter> parameters;
    for (uint64_t r = 0; r < count; ++r)
    {
        RenderableRecord& record = records[r];
        auto* proxy = static_cast<MeshRenderableProxy*>(record.data);
        record.data = nullptr;
        record.count = 0;
        if (proxy == nullptr || proxy->GetRenderable() == nullptr)
            continue;
        SyncProxy(*proxy);
        const MeshRenderable& renderable = *proxy->GetRenderable();

        MeshRenderRecord::Writer writer;
        // The sub-renderables' materials travel with the packet, so the
        // render side reads them as they were when the record was written.
        const Vector<MeshRenderable::SubRenderable>& subs = renderable.GetSubRenderables();
        MeshRenderRecord::SubMeshMaterial* materials = nullptr;
        if (!subs.empty())
        {
            materials = static_cast<MeshRenderRecord::SubMeshMaterial*>(
                frame.GetRecordArea().Reserve(subs.size() * sizeof(MeshRenderRecord::SubMeshMaterial)));
            if (materials == nullptr)
            {
                Log("The packet's record area is full: a mesh was not written", VARN_SOURCE, __LINE__);
                continue;
            }
            for (size_t i = 0; i < subs.size(); ++i)
            {
                MeshRenderRecord::SubMeshMaterial& material =
                    *new (materials + i) MeshRenderRecord::SubMeshMaterial();
                material.material = subs[i].material;
                material.queueGroup = subs[i].queueGroup;
                material.hasMaterialQueueGroup = subs[i].materialTraits.hasQueueGroup;
                material.materialQueueGroup = subs[i].materialTraits.queueGroup;
                material.passCount = subs[i].pass != nullptr ? 1 : 0;
                material.passes[0] = subs[i].pass;
            }
        }
        writer.mesh = DrawableOgreMesh(renderable);
        writer.subMeshCount = static_cast<uint32_t>(subs.size());
        writer.materials = materials;

        const CustomParamBlock& custom = proxy->GetCustomParams();
        parameters.clear();
        for (const CustomParamBlock::Entry& param : custom.GetEntries())
        {
            MeshRenderRecord::Parameter out;
            out.key = param.name;
            out.subMesh = static_cast<uint8_t>(param.subPart);
            out.offset = param.offset;
            out.count = param.count;
            parameters.push_back(out);
        }
        writer.parameters = parameters.data();
        writer.parameterCount = static_cast<uint32_t>(parameters.size());
        writer.parameterData = custom.GetValues().data();
        writer.parameterDataCount = static_cast<uint32_t>(custom.GetValues().size());
        writer.changed = proxy->IsDirty();

        const SkeletonInstance* skeleton =
            context.skeletons != nullptr ? context.skeletons->GetSkeleton(proxy->GetEntity()) : nullptr;
        MeshRenderRecord::SetSkeleton(writer, skeleton);
        MeshRenderRecord::SetTransform(writer, GetEntityTransform(context, proxy->GetEntity()));
        record.data = MeshRenderRecord::WriteToArea(writer, frame.GetRecordArea());
        if (record.data == nullptr)
        {
            Log("The packet's record area is full: a mesh was not written", VARN_SOURCE, __LINE__);
            continue;
        }
        proxy->ClearDirty();
    }
}

void WriteParameterBlocks(RenderableTypeEntry& /*entry*/, RenderableRecord* records, uint64_t count,
                          GraphicsFrame& frame, const ProxyWriteContext& context)
{
    static const IdString POSE_TRANSFORMS("pose_transforms");
    static const IdString WORLD_TRANSFORM("world_transform");
    ParameterBlock block;
    for (uint64_t r = 0; r < count; ++r)
    {
        RenderableRecord& record = records[r];
        auto* proxy = static_cast<RenderableProxy*>(record.data);
        record.data = nullptr;
        record.count = 0;
        if (proxy == nullptr)
            continue;
        SyncProxy(*proxy);
        block.Clear();
        const TransformValue transform(GetEntityTransform(context, proxy->GetEntity()));
        block.Add(POSE_TRANSFORMS.GetValue(), ParameterDescriptor::TYPE_TRANSFORM,
                  ParameterDescriptor::MODE_INTERPOLATED, ParameterDescriptor::ENGINE_EXTRA, &transform, 1);
        block.Add(WORLD_TRANSFORM.GetValue(), ParameterDescriptor::TYPE_TRANSFORM,
                  ParameterDescriptor::MODE_COPIED, ParameterDescriptor::ENGINE_EXTRA, &transform, 1);
        const CustomParamBlock& custom = proxy->GetCustomParams();
        bool complete = true;
        for (const CustomParamBlock::Entry& param : custom.GetEntries())
            complete &=
                param.count <= 0xFFFF &&
                block.Add(param.name, ParameterDescriptor::TYPE_SCALAR, ParameterDescriptor::MODE_CUSTOM,
                          static_cast<uint8_t>(param.subPart), custom.GetValues().data() + param.offset,
                          static_cast<uint16_t>(param.count));
        if (!complete)
            Log("A renderable's custom parameters exceed its parameter block; the rest were left out",
                VARN_SOURCE, __LINE__);
        const ParameterDescriptor* copied = block.CopyTo(frame);
        if (copied == nullptr)
        {
            Log("The packet's record area is full: a parameter block was not written", VARN_SOURCE, __LINE__);
            continue;
        }
        record.data = const_cast<ParameterDescriptor*>(copied);
        record.count = static_cast<uint8_t>(block.GetCount());
    }
}

// ---- Frame data (render side) ----

void WriteMeshFrameData(RenderableTypeEntry& /*entry*/, RenderableRecord* out, uint64_t batchSize,
                        const RenderableRecordPair* pairs, GraphicsFrameData& data, double /*time*/, float t)
{
    for (uint64_t i = 0; i < batchSize; ++i)
    {
        out[i].data = nullptr;
        out[i].count = 0;
        const auto* newer = static_cast<const uint8_t*>(pairs[i].second->data);
        if (newer == nullptr)
            continue;
        const auto* older = static_cast<const uint8_t*>(pairs[i].first->data);
        const uint32_t size = MeshRenderRecord::GetInterpolatedSize(newer);
        void* place = size != 0 ? data.arenas[0].Allocate(size) : nullptr;
        if (place == nullptr)
        {
            Log("The frame's arena is full: a mesh is not drawn this frame", VARN_SOURCE, __LINE__);
            continue;
        }
        MeshRenderRecord::Cursor cursor{static_cast<uint8_t*>(place), 0, size};
        out[i].data = MeshRenderRecord::WriteInterpolated(older != nullptr ? older : newer, newer, cursor, t);
    }
}

// ---- Dynamic geometry ----

void QueueDynamicRenderables(RenderableTypeEntry& /*entry*/, PassItemQueue& queue, uint64_t /*view*/,
                             QueueItemStorage& storage, const RenderableRecord* records, uint64_t count)
{
    const auto forEachItem = [&](auto&& visit)
    {
        for (uint64_t r = 0; r < count; ++r)
        {
            DynamicRenderable* renderable = DynamicRenderableOf(records[r]);
            if (renderable == nullptr || !renderable->IsInitialized())
                continue;
            for (const auto& region : renderable->GetRegions())
            {
                const uint8_t group = renderable->GetRegionQueueGroup(*region);
                if (!IsQueued(queue, group))
                    continue;
                const Ogre::MaterialPtr& material = region->getMaterial();
                Ogre::Technique* technique =
                    material && material->getNumTechniques() > 0 ? material->getTechnique(0) : nullptr;
                if (technique == nullptr)
                    continue;
                for (unsigned short p = 0; p < technique->getNumPasses(); ++p)
                    visit(records[r], *renderable, *region, technique->getPass(p), group);
            }
        }
    };

    QueueRun(queue, storage, "dynamic geometry was", forEachItem,
             [](QueueItem& item, const RenderableRecord& source, const DynamicRenderable& renderable,
                const RegionDynamicRenderable& region, const Ogre::Pass* pass, uint8_t group)
             {
                 item.part = static_cast<const Ogre::Renderable*>(&region);
                 item.record = &source;
                 item.pass = pass;
                 item.type = RenderableTypeRegistry::DYNAMIC_TYPE;
                 item.renderGroup = group;
                 const Ogre::Vector3 position = renderable.GetWorldTransform().getTrans();
                 item.position = Math::Vector3<float>(position.x, position.y, position.z);
             });
}

void WriteDynamicFrameData(RenderableTypeEntry& /*entry*/, RenderableRecord* out, uint64_t batchSize,
                           const RenderableRecordPair* pairs, GraphicsFrameData& data, double /*time*/,
                           float /*t*/)
{
    for (uint64_t i = 0; i < batchSize; ++i)
    {
        out[i].data = nullptr;
        out[i].count = 0;
        const RenderableRecord& current = *pairs[i].second;
        DynamicRenderable* renderable = DynamicRenderableOf(current);
        const auto* block = static_cast<const ParameterDescriptor*>(current.data);
        if (renderable == nullptr || block == nullptr || current.count == 0)
            continue;
        const auto isMatrix = [](const ParameterDescriptor& entry)
        {
            return entry.type == ParameterDescriptor::TYPE_TRANSFORM &&
                   (entry.mode == ParameterDescriptor::MODE_INTERPOLATED ||
                    entry.mode == ParameterDescriptor::MODE_COPIED);
        };
        size_t bytes = 0;
        for (uint32_t e = 0; e < current.count; ++e)
            bytes += size_t(isMatrix(block[e]) ? ParameterTypeSize(ParameterDescriptor::TYPE_MATRIX4)
                                               : ParameterTypeSize(block[e].type)) *
                     block[e].count;
        auto* descriptors = static_cast<ParameterDescriptor*>(
            data.arenas[1].Allocate(current.count * sizeof(ParameterDescriptor)));
        auto* values = bytes != 0 ? static_cast<uint8_t*>(data.arenas[2].Allocate(bytes)) : nullptr;
        if (descriptors == nullptr || (bytes != 0 && values == nullptr))
        {
            Log("The frame's arenas are full: a dynamic renderable keeps its last parameters", VARN_SOURCE,
                __LINE__);
            continue;
        }
        // The current packet's values throughout: dynamic geometry is
        // written for that packet, so its transforms must not lag behind.
        for (uint32_t e = 0; e < current.count; ++e)
        {
            const ParameterDescriptor& entry = block[e];
            ParameterDescriptor& target = descriptors[e];
            target = entry;
            target.data = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(values));
            if (entry.GetData() == nullptr)
            {
                target.count = 0;
                continue;
            }
            if (isMatrix(entry))
            {
                target.type = ParameterDescriptor::TYPE_MATRIX4;
                for (uint16_t k = 0; k < entry.count; ++k)
                {
                    const Ogre::Matrix4 matrix = TransformMatrix(ReadTransform(entry, k));
                    std::memcpy(values, matrix[0], sizeof(float) * 16);
                    values += sizeof(float) * 16;
                    if (entry.mode == ParameterDescriptor::MODE_COPIED && k == 0)
                        renderable->SetWorldTransform(matrix);
                }
                continue;
            }
            const size_t size = size_t(ParameterTypeSize(entry.type)) * entry.count;
            if (size != 0)
                std::memcpy(values, entry.GetData(), size);
            if (entry.mode == ParameterDescriptor::MODE_CUSTOM &&
                entry.type == ParameterDescriptor::TYPE_SCALAR)
            {
                float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                std::memcpy(value, entry.GetData(), sizeof(float) * std::min<size_t>(entry.count, 4));
                renderable->SetSharedCustomParameter(entry.name, Ogre::Vector4(value));
            }
            values += size;
        }
        out[i].data = descriptors;
        out[i].count = current.count;
    }
}

// ---- Packet synchronisation (render side) ----

void SyncDynamicRenderables(RenderableTypeEntry& /*entry*/, GraphicsFrame& state, void* const* renderables,
                            uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        static_cast<DynamicRenderable*>(renderables[i])->SetState(state.GetIndex());
}

// ---- Renderable lists ----

namespace
{
bool TypeThenKey(const RenderableRecord& a, const RenderableRecord& b)
{
    return a.type != b.type ? a.type < b.type : a.key < b.key;
}
} // namespace

void GroupByFirstKey(Vector<RenderableRecord>& entries, Vector<RenderableRun>& runs)
{
    runs.clear();
    std::stable_sort(entries.begin(), entries.end(), TypeThenKey);
    for (uint64_t i = 0; i < entries.size(); ++i)
    {
        if (runs.empty() || entries[i].type != entries[runs.back().first].type)
            runs.push_back(RenderableRun{i, 0});
        ++runs.back().count;
    }
}

void SortAndGroup(GraphicsFrameData& data, bool unique)
{
    data.spans.clear();
    Vector<RenderableRecord>& records = data.records;
    if (records.empty())
        return;
    if (unique)
    {
        // The first record of each key stays.
        std::stable_sort(records.begin(), records.end(),
                         [](const RenderableRecord& a, const RenderableRecord& b) { return a.key < b.key; });
        records.erase(std::unique(records.begin(), records.end(),
                                  [](const RenderableRecord& a, const RenderableRecord& b)
                                  { return a.key == b.key; }),
                      records.end());
    }
    Vector<RenderableRun> runs;
    GroupByFirstKey(records, runs);
    for (const RenderableRun& run : runs)
        data.spans.push_back(RenderableSpan{records.data() + run.first, run.count});
}

const RenderableSpan* FindRun(const GraphicsFrameData& data, uint8_t type)
{
    return data.FindSpan(type);
}

void ResetFrameBuffers(GraphicsFrame& frame)
{
    frame.GetData().Reset();
    frame.GetRecordArea().Reset();
}

// ---- Parameter blocks ----

uint32_t ParameterTypeSize(uint8_t type)
{
    switch (type)
    {
    case ParameterDescriptor::TYPE_SCALAR:
        return 4;
    case ParameterDescriptor::TYPE_VECTOR4:
        return 16;
    case ParameterDescriptor::TYPE_MATRIX4:
        return 64;
    case ParameterDescriptor::TYPE_TRANSFORM:
        return 40;
    default:
        return 0;
    }
}

const ParameterDescriptor* FindParameter(const ParameterDescriptor* descriptors, uint32_t count,
                                         uint32_t name)
{
    for (uint32_t i = 0; i < count; ++i)
        if (descriptors[i].name == name)
            return descriptors + i;
    return nullptr;
}

ParameterBlock::ParameterBlock()
{
    m_descriptors.reserve(8);
    m_data.reserve(256);
}

void ParameterBlock::Clear()
{
    m_descriptors.clear();
    m_data.clear();
}

bool ParameterBlock::Add(uint32_t name, uint8_t type, uint8_t mode, uint8_t extra, const void* values,
                         uint16_t count)
{
    // A record's descriptor count is one byte: 255 descriptors at most.
    const uint32_t bytes = ParameterTypeSize(type) * count;
    if (m_descriptors.size() >= MAX_DESCRIPTORS - 1 || bytes > MAX_DATA - m_data.size())
        return false;
    ParameterDescriptor descriptor;
    descriptor.name = name;
    descriptor.data = m_data.size();
    descriptor.count = count;
    descriptor.type = type;
    descriptor.mode = mode;
    descriptor.extra = extra;
    m_descriptors.push_back(descriptor);
    const auto* source = static_cast<const uint8_t*>(values);
    m_data.insert(m_data.end(), source, source + bytes);
    return true;
}

const ParameterDescriptor* ParameterBlock::CopyTo(GraphicsFrame& frame) const
{
    const size_t descriptorBytes = m_descriptors.size() * sizeof(ParameterDescriptor);
    auto* place = static_cast<uint8_t*>(frame.GetRecordArea().Reserve(descriptorBytes + m_data.size()));
    if (place == nullptr)
        return nullptr;
    uint8_t* data = place + descriptorBytes;
    if (!m_data.empty())
        std::memcpy(data, m_data.data(), m_data.size());
    auto* descriptors = reinterpret_cast<ParameterDescriptor*>(place);
    for (size_t i = 0; i < m_descriptors.size(); ++i)
    {
        descriptors[i] = m_descriptors[i];
        descriptors[i].data =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data + m_descriptors[i].data));
    }
    return descriptors;
}
} // namespace Varn
