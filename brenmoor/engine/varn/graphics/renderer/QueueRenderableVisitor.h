#pragma once
// A visitor that a scene or shadow pass sorts and draws its queued
// renderables through; the kinds pick the forward, G-buffer, outline or
// shadow technique of each renderable.
#include "varn/RefCounter.h"

namespace Varn
{
class QueueRenderableVisitor : public RefCounter
{
public:
    ~QueueRenderableVisitor() override = default;
};
} // namespace Varn
