#pragma once
// The physics scene as lines, for development: Bullet draws the collision
// shapes and joint frames of a world into this collector, and joints get two
// lines more, from each body's centre of mass through the joint's anchor.
//
// The lines are drawn inside the step job, while it has the world to itself,
// into a frame of their own; the frame becomes the one readers see only when
// it is complete. Readers copy from that frame at any time, never from the
// world, so drawing never races with a step.
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <LinearMath/btIDebugDraw.h>
#include <LinearMath/btVector3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class btDiscreteDynamicsWorld;

namespace Varn
{
namespace Bullet
{
class DebugLineCollector : public btIDebugDraw
{
public:
    // What Bullet draws while the collector is on: shapes, joint frames and limits.
    static constexpr int DRAW_MODE = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;

    // Off: Collect draws nothing; switching off also empties what readers see.
    void SetOn(bool on);
    bool IsOn() const noexcept { return m_on.load(std::memory_order_acquire); }

    // Draws the world's lines and joint lines into a new frame and publishes
    // it. Only while the caller has the world to itself.
    void Collect(btDiscreteDynamicsWorld& world);

    // Copies the next window of the published lines into vertices (two per
    // line, at most maxVertices), continuing where the last call ended and
    // starting again at the first line once all were shown; then, when all of
    // them still fit, two lines per joint. Answers the vertices written
    // (always even). The line copy is spread over the task pool.
    size_t Copy(Math::Vector3<float>* vertices, size_t maxVertices);

    // Starts a frame; publishing makes it the one readers see. Collect does
    // both around the world's drawing.
    void BeginFrame();
    void PublishFrame();

    // btIDebugDraw: drawLine appends to the frame being drawn.
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return IsOn() ? DRAW_MODE : DBG_NoDebug; }

    // A joint of the frame being drawn: the centre of mass of its first body,
    // its anchor and the centre of mass of its second body. A joint without
    // both bodies, or broken, is counted but drawn as nothing (valid false).
    void AddJoint(bool valid, const btVector3& first, const btVector3& anchor, const btVector3& second);

private:
    struct Frame
    {
        // Two end points per line.
        Vector<btVector3> lines;
        // Four points per drawn joint: first, anchor, anchor, second.
        Vector<btVector3> joints;
        size_t jointCount = 0;
    };

    void AddJoints(btDiscreteDynamicsWorld& world);

    std::atomic<bool> m_on{false};
    // Drawn by the step job alone.
    Frame m_drawing;
    // Guards the published frame and the cursor.
    std::mutex m_mutex;
    Frame m_published;
    // The vertex index in the published lines at which the next copy continues.
    uint64_t m_cursor = 0;
};
} // namespace Bullet
} // namespace Varn
