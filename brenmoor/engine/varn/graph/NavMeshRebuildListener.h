#pragma once
// Told by the navigation grid after every incremental rebuild of its regions
// (the node culler marks itself for a new culling pass). A repeated
// notification must do no harm.
namespace Varn
{
class NavMeshRebuildListener
{
public:
    virtual void OnNavMeshRebuilt() = 0;
    virtual ~NavMeshRebuildListener() = default;
};
} // namespace Varn
