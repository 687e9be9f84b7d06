#include "varn/graphics/RenderableViewer.h"

#include "varn/graphics/FrameData.h"
#include "varn/graphics/MeshRenderRecord.h"

#include <OgreRenderable.h>
#include <OgreSubMesh.h>

#include <cstring>
#include <vector>

namespace Varn
{
namespace
{
// The frame's render-ready mesh record of the item, or null.
const uint8_t* MeshRecordOf(const QueueItem& item)
{
    const auto* entry = static_cast<const RenderableRecord*>(item.record);
    return entry != nullptr ? static_cast<const uint8_t*>(entry->data) : nullptr;
}
} // namespace

const MeshRenderableViewer& MeshRenderableViewer::GetInstance()
{
    static const MeshRenderableViewer viewer;
    return viewer;
}

void MeshRenderableViewer::GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const
{
    const uint8_t* record = MeshRecordOf(item);
    if (record == nullptr)
        return;
    const uint32_t bones = MeshRenderRecord::GetBoneCount(record);
    if (bones < 2)
    {
        // A record without a skeleton holds its world matrix as its one bone.
        float matrix[1][16];
        MeshRenderRecord::GetBoneMatrix(record, 0, matrix[0]);
        sink.SetWorldMatrices(matrix, 1);
        return;
    }
    const auto* subMesh = static_cast<const Ogre::SubMesh*>(
        item.part != nullptr ? MeshRenderRecord::GetEntrySubMesh(static_cast<const uint8_t*>(item.part))
                             : nullptr);
    const float(*matrices)[16] = nullptr;
    uint32_t count = 0;
    if (subMesh != nullptr && !subMesh->blendIndexToBoneIndexMap.empty())
    {
        count = static_cast<uint32_t>(subMesh->blendIndexToBoneIndexMap.size());
        matrices =
            MeshRenderRecord::GatherBoneMatrices(record, subMesh->blendIndexToBoneIndexMap.data(), count);
    }
    else
    {
        uint16_t identity[MeshRenderRecord::MAX_BONE_MAP_ENTRIES];
        count = bones;
        for (uint32_t i = 0; i < count; ++i)
            identity[i] = static_cast<uint16_t>(i);
        matrices = MeshRenderRecord::GatherBoneMatrices(record, identity, count);
    }
    if (matrices != nullptr)
        sink.SetWorldMatrices(matrices, count);
}

bool MeshRenderableViewer::CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const
{
    if (item.part == nullptr)
        return false;
    const uint8_t* descriptor = MeshRenderRecord::FindParameter(static_cast<const uint8_t*>(item.part), key);
    if (descriptor == nullptr)
        return false;
    std::memcpy(destination, MeshRenderRecord::GetParameterData(descriptor),
                MeshRenderRecord::GetParameterSize(descriptor));
    return true;
}

uint32_t MeshRenderableViewer::GetVariant(const QueueItem& item) const
{
    const uint8_t* record = MeshRecordOf(item);
    return record != nullptr && MeshRenderRecord::GetBoneCount(record) >= 2 ? 1 : 0;
}

void MeshRenderableViewer::GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const
{
    if (item.part == nullptr)
        return;
    auto* subMesh = static_cast<Ogre::SubMesh*>(
        const_cast<void*>(MeshRenderRecord::GetEntrySubMesh(static_cast<const uint8_t*>(item.part))));
    if (subMesh != nullptr)
        subMesh->_getRenderOperation(operation, 0);
}

const OldRenderableViewer& OldRenderableViewer::GetInstance()
{
    static const OldRenderableViewer viewer;
    return viewer;
}

namespace
{
const Ogre::Renderable* OgreRenderableOf(const QueueItem& item)
{
    return static_cast<const Ogre::Renderable*>(item.part);
}
} // namespace

void OldRenderableViewer::GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const
{
    const Ogre::Renderable* renderable = OgreRenderableOf(item);
    if (renderable == nullptr)
        return;
    // Per thread: items are drawn on the threads of the compositor contexts.
    thread_local std::vector<Ogre::Matrix4> matrices;
    const uint16_t count = renderable->getNumWorldTransforms();
    if (count == 0)
        return;
    matrices.resize(count);
    renderable->getWorldTransforms(matrices.data());
    static_assert(sizeof(Ogre::Matrix4) == sizeof(float[16]), "scene-library matrices are 16 floats");
    sink.SetWorldMatrices(reinterpret_cast<const float(*)[16]>(matrices.data()), count);
}

bool OldRenderableViewer::CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const
{
    const Ogre::Renderable* renderable = OgreRenderableOf(item);
    if (renderable == nullptr || !renderable->hasCustomParameter(key))
        return false;
    const Ogre::Vector4& value = renderable->getCustomParameter(key);
    std::memcpy(destination, value.ptr(), sizeof(float) * 4);
    return true;
}

uint32_t OldRenderableViewer::GetVariant(const QueueItem&) const
{
    return 0;
}

void OldRenderableViewer::GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const
{
    if (item.part != nullptr)
        const_cast<Ogre::Renderable*>(OgreRenderableOf(item))->getRenderOperation(operation);
}

const NullRenderableViewer& NullRenderableViewer::GetInstance()
{
    static const NullRenderableViewer viewer;
    return viewer;
}
} // namespace Varn
