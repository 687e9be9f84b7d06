#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxObject.h"

namespace Varn
{
void PhysicsPhysx::SetVisualization(bool on)
{
    LockWrite();
    m_visualization = on;
    m_debugLines.SetOn(on);
    for (const auto& entry : m_objects)
    {
        Bullet::Actor* actor = static_cast<PhysxObject*>(entry.first)->GetActor();
        actor->SetActorFlag(Bullet::ACTOR_VISUALIZATION, on);
        for (size_t i = 0; i < actor->GetShapeCount(); ++i)
        {
            Bullet::ShapeRecord* shape = actor->GetShape(i);
            shape->flags = on ? (shape->flags | Bullet::SHAPE_VISUALIZATION)
                              : (shape->flags & ~Bullet::SHAPE_VISUALIZATION);
        }
    }
    UnlockWrite();
}

size_t PhysicsPhysx::GetDebugLines(Math::Vector3<float>* vertices, size_t maxVertices)
{
    return m_debugLines.Copy(vertices, maxVertices);
}

void PhysicsPhysx::CollectDebugLines()
{
    if (m_scene != nullptr)
        m_debugLines.Collect(*m_scene->GetWorld());
}
} // namespace Varn
