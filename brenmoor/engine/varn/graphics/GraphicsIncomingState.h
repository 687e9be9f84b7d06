#pragma once
// One packet of the game-to-render ring of a graphics scene: the frame the
// game side writes during one game frame, with the commands it queued for
// the render side. The scene makes three of them and alone holds them.
#include "varn/entity/GraphicsFrame.h"

#include <cstdint>

namespace Varn
{
class GraphicsIncomingState : public GraphicsFrame
{
public:
    // index: the packet's slot in its scene, 0..2, fixed for its life.
    explicit GraphicsIncomingState(uint32_t index) : GraphicsFrame(index) {}
};
} // namespace Varn
