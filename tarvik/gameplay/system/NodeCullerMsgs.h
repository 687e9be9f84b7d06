#pragma once
// Routed messages to the node culler.
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
// The entity's culled nodes are released at the culler's next forced merge
// (its NodeCullerComp waits in state 3).
class AddToForceMergeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AddToForceMergeMsg")
    explicit AddToForceMergeMsg(uint32_t entityId) : m_entityId(entityId) {}

    uint32_t m_entityId;
};
} // namespace Tarvik
