#pragma once
// The compositor's graph: its nodes (each with sub-nodes), known by name id.
// Once per rendered frame every node prepares its entry in the compositor
// frame (the per-frame data of its passes) and then runs its second stage on
// that entry.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UniquePtr.h"

#include <boost/thread/future.hpp>

namespace Varn
{
struct GraphicsFrameData;

// One pass of a compositor node; its per-frame data lives in the frame's entry.
class CompositorPass
{
public:
    virtual ~CompositorPass() = default;
};

// The per-frame records of one node: one per pass, ascending by the pass's address.
class CompositorNodeEntry
{
public:
    struct PassRecord
    {
        const CompositorPass* pass;
        void* data;
    };

    // Records the pass's data for this frame, replacing what the pass had.
    void SetPassData(const CompositorPass* pass, void* data);
    // The pass's data, or null when the entry has no record for it.
    void* FindPassData(const CompositorPass* pass) const;
    // Empties the records for the next frame (their storage stays).
    void Reset() { m_records.clear(); }
    const Vector<PassRecord>& GetRecords() const noexcept { return m_records; }

private:
    Vector<PassRecord> m_records;
};

class CompositorNode
{
public:
    explicit CompositorNode(IdString name) : m_name(name) {}
    virtual ~CompositorNode() = default;
    CompositorNode(const CompositorNode&) = delete;
    CompositorNode& operator=(const CompositorNode&) = delete;

    IdString GetName() const noexcept { return m_name; }
    // Takes the sub-node over; it is prepared after this node.
    CompositorNode* AddSubNode(UniquePtr<CompositorNode> node);
    const Vector<UniquePtr<CompositorNode>>& GetSubNodes() const noexcept { return m_subNodes; }

    // Fills the node's entry for a frame; the future is ready when it is done.
    virtual boost::future<void> Prepare(CompositorNodeEntry& entry, const GraphicsFrameData& data);
    // Runs once Prepare's future is ready.
    virtual void Finish(CompositorNodeEntry& entry);

private:
    IdString m_name;
    Vector<UniquePtr<CompositorNode>> m_subNodes;
};

class CompositorGraph
{
public:
    // What the graph tells the objects that watch its frames. Every
    // notification does nothing unless overridden.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // On the render thread, before the frame's work starts, with the time
        // the frame is rendered with, in seconds.
        virtual void OnFrameStart(const IdString& /*graph*/, float /*seconds*/) {}
        virtual void OnContextsLaunched(const IdString& /*graph*/) {}
        virtual void OnContextsPending(const IdString& /*graph*/) {}
        virtual void OnFrameEnd(const IdString& /*graph*/) {}
        virtual void OnContextBegin(const IdString& /*context*/) {}
        virtual void OnContextEnd(const IdString& /*context*/) {}
    };

    CompositorGraph() = default;
    CompositorGraph(const CompositorGraph&) = delete;
    CompositorGraph& operator=(const CompositorGraph&) = delete;

    // Takes the node over and appends it to the graph's order.
    CompositorNode* AddNode(UniquePtr<CompositorNode> node);
    const Vector<UniquePtr<CompositorNode>>& GetNodes() const noexcept { return m_nodes; }

private:
    Vector<UniquePtr<CompositorNode>> m_nodes;
};
} // namespace Varn
