#include "varn/entity/component/NodeCullerComp.h"

#include <algorithm>

namespace Varn
{
NodeCullerComp::NodeCullerComp() : m_nodes(Vector<int32_t>::allocator_type(AllocatorCore::Instance()))
{
    m_nodes.resize(DEFAULT_NODE_COUNT, NO_NODE);
}

void NodeCullerComp::ClearNodes()
{
    std::fill(m_nodes.begin(), m_nodes.end(), NO_NODE);
}
} // namespace Varn
