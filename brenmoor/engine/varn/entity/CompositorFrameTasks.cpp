// A frame's update of its compositor entries: the nodes are prepared on the
// graphics executor and the frame waits for them. Kept apart from
// CompositorFrame.cpp so that only this source compiles boost's futures.
#include "varn/entity/CompositorFrame.h"

#include "varn/entity/GraphicsFrame.h"

#include <boost/thread/future.hpp>

#include <algorithm>

namespace Varn
{
namespace
{
// The name ids of the node's sub-nodes (theirs first), then the node's own.
void CollectNames(const CompositorNode& node, SmallVector<uint32_t, 4>& out)
{
    for (const IntrusivePtr<CompositorNode>& sub : node.GetSubNodes())
        CollectNames(*sub, out);
    out.push_back(node.GetName().GetValue());
}
} // namespace

void CompositorFrame::Update(const GraphicsFrameData& data)
{
    SmallVector<uint32_t, 4> names;
    if (m_graph != nullptr)
        m_graph->ForEachNode([&names](CompositorNode& node) { CollectNames(node, names); });
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        if (std::find(names.begin(), names.end(), it->first) == names.end())
            it = m_entries.erase(it);
        else
            ++it;
    }
    for (const uint32_t name : names)
        m_entries[name].Reset();

    Vector<boost::future<void>> futures;
    if (m_graph != nullptr)
        m_graph->ForEachNode([this, &data, &futures](CompositorNode& node) { Prepare(node, data, futures); });
    for (boost::future<void>& future : futures)
        future.wait();
    futures.clear();
}

void CompositorFrame::Prepare(CompositorNode& node, const GraphicsFrameData& data,
                              Vector<boost::future<void>>& futures)
{
    CompositorNodeEntry& entry = m_entries[node.GetName().GetValue()];
    CompositorNode* prepared = &node;
    futures.push_back(node.Prepare(entry, data)
                          .then(GraphicsFrame::GetExecutor(),
                                [prepared, &entry](boost::future<void> /*ready*/)
                                { prepared->Finish(entry); }));
    for (const IntrusivePtr<CompositorNode>& sub : node.GetSubNodes())
        Prepare(*sub, data, futures);
}
} // namespace Varn
