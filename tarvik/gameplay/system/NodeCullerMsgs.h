#pragma once
// The routed messages the node culler handles: each names one entity.
// (ClearChunkBuilderMsg lives with the path planner's messages.)
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
#define TARVIK_CULLER_ENTITY_MSG(Name)                                                                       \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        VARN_SELF_AWARE_TYPE(#Name)                                                                          \
        explicit Name(uint32_t entityId) : m_entityId(entityId) {}                                           \
                                                                                                             \
        uint32_t m_entityId;                                                                                 \
    };

// The physics contact callback reports a touch; only logged.
TARVIK_CULLER_ENTITY_MSG(ResolveTouchMsg)
// A building part was rebuilt: record the graph nodes lying on it again.
TARVIK_CULLER_ENTITY_MSG(UpdateChunkBuilderMsg)
// Lets go of a manual object's nodes without rebuilding their regions.
TARVIK_CULLER_ENTITY_MSG(ManualNavMeshReleaseMsg)
// Watch a chunk until it comes to rest.
TARVIK_CULLER_ENTITY_MSG(AddChunkToCheckPoolMsg)
// The object's culling waits for a forced merge (a tower about to move).
TARVIK_CULLER_ENTITY_MSG(AddToForceMergeMsg)
#undef TARVIK_CULLER_ENTITY_MSG
} // namespace Tarvik
