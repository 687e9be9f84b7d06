#pragma once
// The mesh an entity shows, with its material overrides.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
class TypeDesc;

struct RenderableDescComp
{
    VARN_TYPE_NAME("RenderableDescComp")

    // Bits of m_flags.
    // The material or the mesh changed since the renderable last took them.
    static constexpr uint32_t FLAG_CHANGED = 0x2;
    static constexpr uint32_t FLAG_VISIBLE = 0x4;
    // The renderable proxy's second render flag.
    static constexpr uint32_t FLAG_ALT = 0x8;

    // The material of one sub-mesh. The renderable applies the elements in
    // order, so a later element with the same id wins: the list is a sparse
    // map from sub-mesh index to material.
    struct SubMesh
    {
        VARN_TYPE_NAME("SubMesh")

        uint32_t m_id = 0xFFFFFFFFu;
        IdString m_material;
    };

    // The descriptor's comparison: 0 when the two records show the same:
    // same mesh, material, number of sub-mesh elements, material of every
    // sub-mesh either names, and flags.
    static int Compare(const void* a, const void* b, const TypeDesc* type);

    // Store a new whole-mesh material or mesh and mark the record changed;
    // the id it already holds changes nothing. Other flag bits stay.
    void SetMaterial(IdString material);
    void SetMesh(IdString mesh);

    Vector<SubMesh> m_subMeshes;
    // The whole mesh's material; empty keeps the mesh's own materials.
    IdString m_material;
    IdString m_mesh;
    uint32_t m_flags = 14;
};
} // namespace Varn
