#pragma once
// Marks an entity as an obstacle of the navigation graph. The node culler
// system finds the navigation nodes the entity covers and records them here,
// together with the navigation cost types that apply to them.
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
// The most navigation nodes one object culls.
constexpr uint32_t CULLER_MAX_SIZE = 900;

struct NodeCullerComp
{
    VARN_TYPE_NAME("NodeCullerComp")

    // The number of node entries a new component holds.
    static constexpr uint32_t DEFAULT_NODE_COUNT = 100;
    // An empty node entry; the first one ends the list.
    static constexpr int32_t NO_NODE = -1;

    // DEFAULT_NODE_COUNT empty entries on the default allocator core.
    NodeCullerComp();

    // Empties every entry and keeps the list's length.
    void ClearNodes();

    // Indices of the culled navigation nodes.
    Vector<int32_t> m_nodes;
    // Bit i: navigation cost type id i applies to the culled nodes.
    uint32_t m_costTypes = 0;
    uint16_t m_size = 0;
    // Culling state: the node culler system culls at 1 and moves on to 2.
    int32_t m_cullType = 0;
    // The node culler system's periodic pass leaves the entity alone.
    bool m_manual = false;
    // Building stays allowed on the culled nodes.
    bool m_canBuild = false;
    bool m_isBigChunk = false;
    bool m_isCreateOn = false;
    // Run-time only: never serialised.
    float m_elapsed = 0.0f;
    float m_period = 0.0f;
    float m_multiplayer = 1.0f;
};
} // namespace Varn
