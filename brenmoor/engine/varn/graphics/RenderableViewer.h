#pragma once
// How the draw code reads the renderables behind queue items without a
// virtual call per renderable class: each renderable type hands out one
// process-wide viewer (slot 14 of its type table) that knows its records.
// The mesh viewer reads mesh render records of the frame, the classic viewer
// forwards to the scene library's renderable interface, and the null viewer
// reads nothing.
#include "varn/graphics/RenderQueue.h"

#include <cstdint>

namespace Ogre
{
class RenderOperation;
}

namespace Varn
{
// Where a viewer hands the world matrices of an item (row-major 4 x 4
// floats); valid until the sink's next call.
class WorldMatrixSink
{
public:
    virtual void SetWorldMatrices(const float (*matrices)[16], uint32_t count) = 0;

protected:
    ~WorldMatrixSink() = default;
};

// Viewers are never destroyed through this interface: one instance of each
// lives as long as the process.
class FlatRenderableViewer
{
public:
    // The item's world matrices, one or the bones a skinned part draws with.
    virtual void GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const = 0;
    // Copies the data stored under the key (a parameter name id) to
    // destination; false when the item has none.
    virtual bool CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const = 0;
    // 0 plain, 1 skinned: which generated technique the item draws with.
    virtual uint32_t GetVariant(const QueueItem& item) const = 0;
    virtual void GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const = 0;

protected:
    ~FlatRenderableViewer() = default;
};

// Items of mesh renderables: the part is a sub-mesh entry of the frame's
// mesh render record, and the record is the frame's entry of the renderable
// (RenderableRecord) whose data is that record.
class MeshRenderableViewer final : public FlatRenderableViewer
{
public:
    static const MeshRenderableViewer& GetInstance();

    // The record's single world matrix below 2 bones; else the bones the
    // sub-mesh's index map lists (all bones, in order, when the entry has no
    // scene-library sub-mesh), gathered in a scratch of the calling thread.
    // Nothing is handed over for a record the gathering refuses.
    void GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const override;
    // The sub-mesh's own parameter, else the shared one.
    bool CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const override;
    uint32_t GetVariant(const QueueItem& item) const override;
    // The sub-mesh's operation at level of detail 0; left alone without one.
    void GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const override;
};

// Items whose part is a scene-library renderable (particle systems and
// dynamic geometry).
class OldRenderableViewer final : public FlatRenderableViewer
{
public:
    static const OldRenderableViewer& GetInstance();

    void GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const override;
    // The renderable's custom parameter of that index (four floats).
    bool CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const override;
    uint32_t GetVariant(const QueueItem& item) const override;
    void GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const override;
};

// Reads nothing; no renderable type uses it.
class NullRenderableViewer final : public FlatRenderableViewer
{
public:
    static const NullRenderableViewer& GetInstance();

    void GetWorldMatrices(const QueueItem&, WorldMatrixSink&) const override {}
    bool CopyInstanceData(const QueueItem&, void*, uint32_t) const override { return true; }
    uint32_t GetVariant(const QueueItem&) const override { return 0; }
    void GetRenderOperation(const QueueItem&, Ogre::RenderOperation&) const override {}
};
} // namespace Varn
