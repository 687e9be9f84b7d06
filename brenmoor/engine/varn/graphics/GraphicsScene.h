#pragma once
// The render side's scene of one world: the region it covers. The render
// thread's frames, packets and scene objects join it as the renderer grows;
// for now the world makes it with its box and the proxies name it.
#include "varn/RefCounter.h"
#include "varn/math/Aabb.h"

namespace Varn
{
class GraphicsScene : public RefCounter
{
public:
    explicit GraphicsScene(const Math::Aabb<float>& worldBox) : m_worldBox(worldBox) {}
    GraphicsScene(const GraphicsScene&) = delete;
    GraphicsScene& operator=(const GraphicsScene&) = delete;

    // Centre and half-extents, as the world's creator gave them.
    const Math::Aabb<float>& GetWorldBox() const noexcept { return m_worldBox; }

private:
    Math::Aabb<float> m_worldBox;
};
} // namespace Varn
