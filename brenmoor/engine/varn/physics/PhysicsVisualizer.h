#pragma once
// Draws the physics scene as lines, for development: switched on, it owns
// one entity under the root node with a dynamic line renderable and refills
// it every frame from the backend's debug lines.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <mutex>

namespace Varn
{
class DynamicRenderableProxy;
class Physics;
class World;

class PhysicsVisualizer : public RefCounter
{
public:
    // Vertices drawn per frame at most (two per line).
    static constexpr uint64_t MAX_VERTICES = 200000;
    static constexpr const char* MATERIAL = "debug/physx_lines";

    PhysicsVisualizer(Physics* physics, World* world) noexcept : m_physics(physics), m_world(world) {}

    // Switches the backend's drawing on and makes the line entity; nothing
    // when already on.
    void Enable();
    // Switches drawing off and destroys the line entity; nothing when off.
    // Answers the entity id it leaves behind, -1.
    int32_t Disable();
    // Once per frame while a frame packet is being filled: the backend's
    // lines into the renderable, drawn over the world box.
    void Update();
    // Copies the backend's lines while whoever steps the physics owns it;
    // from the first capture on, Update draws the last captured lines
    // instead of reading the backend, so that drawing never meets a running
    // step. Nothing while switched off.
    void CaptureLines();

    bool IsEnabled() const noexcept { return m_entity.IsValid(); }
    Entity GetEntity() const noexcept { return m_entity; }
    DynamicRenderableProxy* GetRenderable() const noexcept { return m_renderable; }

private:
    Physics* m_physics;
    World* m_world;
    Entity m_entity;
    DynamicRenderableProxy* m_renderable = nullptr;
    std::mutex m_capturedMutex;
    Vector<Math::Vector3<float>> m_captured;
    bool m_captures = false;
};
} // namespace Varn
