#pragma once
// Fixed values shared by the path code and the tower tasks.
#include "varn/math/Vector.h"

namespace Tarvik
{
// The direction the path ribbon advances its texture coordinate along.
inline constexpr Varn::Math::Vector2<float> PATH_TEXTURE_DIRECTION{0.0f, -1.0f};

// The graph cells under a tower, as offsets from its position: its own cell
// first, then the diagonals, then the four sides. Reserving and releasing a
// footprint touch them in this order.
inline constexpr Varn::Math::Vector3<float> TOWER_FOOTPRINT_OFFSETS[9] = {
    {0.0f, 0.0f, 0.0f},  {4.0f, 4.0f, 0.0f},  {-4.0f, -4.0f, 0.0f}, {-4.0f, 4.0f, 0.0f}, {4.0f, -4.0f, 0.0f},
    {-4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f},  {0.0f, -4.0f, 0.0f},  {0.0f, 4.0f, 0.0f},
};
} // namespace Tarvik
