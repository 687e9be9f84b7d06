#include "varn/entity/CompositorFrame.h"

#include "varn/entity/GraphicsFrame.h"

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

bool NameBelow(const std::pair<std::string, CompositorFrame::Value>& entry, const std::string& name)
{
    return entry.first < name;
}
} // namespace

CompositorFrame::~CompositorFrame()
{
    m_values.clear();
}

void CompositorFrame::SetValue(const std::string& name, const Value& value)
{
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), name, NameBelow);
    const bool stored = at != m_values.end() && at->first == name;
    if (value == nullptr)
    {
        if (stored)
            m_values.erase(at);
    }
    else if (stored)
        at->second = value;
    else
        m_values.insert(at, std::make_pair(name, value));
}

CompositorFrame::Value CompositorFrame::GetValue(const std::string& name) const
{
    const auto at = std::lower_bound(m_values.begin(), m_values.end(), name, NameBelow);
    return at != m_values.end() && at->first == name ? at->second : Value();
}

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

void* CompositorFrame::Find(uint32_t node, const CompositorPass* pass) const
{
    const auto found = m_entries.find(node);
    return found != m_entries.end() ? found->second.FindPassData(pass) : nullptr;
}
} // namespace Varn
