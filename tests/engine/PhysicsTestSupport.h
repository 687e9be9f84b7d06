#pragma once
// A world's physics for the physics tests: the facade brought up with the
// default configuration and a "default" material in its backend.
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxObject.h"

#include <gtest/gtest.h>

namespace PhysicsTest
{
using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

inline SharedPtr<PhysicsShape> MakeBox(float x, float y, float z, uint8_t flags = 0)
{
    SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
    box->m_x = x;
    box->m_y = y;
    box->m_z = z;
    box->m_flags = flags;
    return box;
}

inline SharedPtr<PhysicsShape> MakeSphere(float r)
{
    SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
    sphere->m_r = r;
    return sphere;
}

class PhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PhysicsPhysx::RegisterMaterial(UtfString("default"));
        physics = new Physics(nullptr);
        ASSERT_TRUE(
            physics->Init(Config(), nullptr, nullptr, Math::Aabb<float>(Vec3(0, 0, 0), Vec3(500, 500, 500))));
        Physics::CreateMaterials(physics);
        ASSERT_NE(0u, physics->GetDefaultMaterial());
    }
    void TearDown() override
    {
        physics = nullptr;
        PhysicsPhysx::UnloadMaterials();
    }

    PhysicsPhysx& Backend() const { return *static_cast<PhysicsPhysx*>(physics->GetBackend()); }
    Bullet::Actor& ActorOf(PhysicsObject* object) const
    {
        return *static_cast<PhysxObject*>(object)->GetActor();
    }

    PhysicsObject* Create(uint32_t entity, const SharedPtr<PhysicsShape>& shape, uint8_t flags,
                          const Vec3& position = Vec3(), const Vec3& scale = Vec3(1, 1, 1), uint8_t group = 3)
    {
        return physics->CreateObject(entity, shape, group, flags, physics->GetDefaultMaterial(), position,
                                     Quat(), scale, 0xFFFFFFFFu);
    }

    IntrusivePtr<Physics> physics;
};
} // namespace PhysicsTest
