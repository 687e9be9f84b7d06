#include "varn/graphics/CompositorGraph.h"

#include <algorithm>
#include <utility>

namespace Varn
{
namespace
{
bool PassBelow(const CompositorNodeEntry::PassRecord& record, const CompositorPass* pass)
{
    return std::less<const CompositorPass*>()(record.pass, pass);
}
} // namespace

void CompositorNodeEntry::SetPassData(const CompositorPass* pass, void* data)
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), pass, PassBelow);
    if (at != m_records.end() && at->pass == pass)
        at->data = data;
    else
        m_records.insert(at, PassRecord{pass, data});
}

void* CompositorNodeEntry::FindPassData(const CompositorPass* pass) const
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), pass, PassBelow);
    return at != m_records.end() && at->pass == pass ? at->data : nullptr;
}

CompositorNode* CompositorNode::AddSubNode(UniquePtr<CompositorNode> node)
{
    m_subNodes.push_back(std::move(node));
    return m_subNodes.back().get();
}

boost::future<void> CompositorNode::Prepare(CompositorNodeEntry& /*entry*/, const GraphicsFrameData& /*data*/)
{
    return boost::make_ready_future();
}

void CompositorNode::Finish(CompositorNodeEntry& /*entry*/) {}

CompositorNode* CompositorGraph::AddNode(UniquePtr<CompositorNode> node)
{
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}
} // namespace Varn
