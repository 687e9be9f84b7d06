#pragma once
// The cube of the GL picture tests: a renderable viewer that draws one
// sub-mesh (set by the test) placed up and to the left of a camera at the
// origin looking down -z, so that it covers the upper left quarter of a
// square picture, or, for an item whose part is a CubePiece, that piece's
// sub-mesh where its world matrix puts it; and a colour with an 8-bit
// tolerance to compare pixels.
#include "varn/graphics/RenderableViewer.h"

#include <OgreRenderOperation.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VarnTest
{
struct Rgba
{
    int r, g, b, a;
};

inline void ExpectNear(const Rgba& expected, const Rgba& actual, const std::string& where)
{
    constexpr int TOLERANCE = 8;
    EXPECT_NEAR(expected.r, actual.r, TOLERANCE) << where;
    EXPECT_NEAR(expected.g, actual.g, TOLERANCE) << where;
    EXPECT_NEAR(expected.b, actual.b, TOLERANCE) << where;
}

// A sub-mesh and its world matrix (row-major), named by QueueItem::part.
struct CubePiece
{
    float world[1][16];
    Ogre::SubMesh* subMesh;
};

class CubeViewer final : public Varn::FlatRenderableViewer
{
public:
    void GetWorldMatrices(const Varn::QueueItem& item, Varn::WorldMatrixSink& sink) const override
    {
        static const float world[1][16] = {{1, 0, 0, -0.6f, 0, 1, 0, 0.6f, 0, 0, 1, -3.0f, 0, 0, 0, 1}};
        if (const CubePiece* piece = PieceOf(item))
            sink.SetWorldMatrices(piece->world, 1);
        else
            sink.SetWorldMatrices(world, 1);
    }
    // The per-draw values the test gives, by key (the first float of each,
    // or a whole array).
    bool CopyInstanceData(const Varn::QueueItem&, void* destination, uint32_t key) const override
    {
        const auto array = instanceArrays.find(key);
        if (array != instanceArrays.end())
        {
            std::copy(array->second.begin(), array->second.end(), static_cast<float*>(destination));
            return true;
        }
        const auto found = instanceData.find(key);
        if (found == instanceData.end())
            return false;
        *static_cast<float*>(destination) = found->second;
        return true;
    }
    uint32_t GetVariant(const Varn::QueueItem&) const override { return 0; }
    void GetRenderOperation(const Varn::QueueItem& item, Ogre::RenderOperation& operation) const override
    {
        const CubePiece* piece = PieceOf(item);
        (piece != nullptr ? piece->subMesh : subMesh)->_getRenderOperation(operation);
    }
    Ogre::SubMesh* subMesh = nullptr;
    std::map<uint32_t, float> instanceData;
    std::map<uint32_t, std::vector<float>> instanceArrays;

private:
    static const CubePiece* PieceOf(const Varn::QueueItem& item)
    {
        return static_cast<const CubePiece*>(item.part);
    }
};

// The process's one cube, and the viewer callback of a renderable type that draws it.
inline CubeViewer& TheCube()
{
    static CubeViewer cube;
    return cube;
}

inline const Varn::FlatRenderableViewer& GetCubeViewer()
{
    return TheCube();
}
} // namespace VarnTest
