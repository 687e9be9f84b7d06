#pragma once
// The physics backend as the facade sees it: set-up, bodies, materials and
// the lock brackets. Its one implementation is PhysicsPhysx.
#include "varn/Containers.h"
#include "varn/SharedPtr.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Config;
class PhysicsObject;
class PhysicsShape;

// Four words of filter data. A shape's simulation filter holds its collision
// group in word0; its query filter holds 1 << group, the owning entity, the
// entity group (0xFFFFFFFF for none) and 0.
struct PhysicsFilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;

    bool operator==(const PhysicsFilterData& other) const noexcept
    {
        return word0 == other.word0 && word1 == other.word1 && word2 == other.word2 && word3 == other.word3;
    }
};

// Told about contacts between bodies; the game supplies its own.
class PhysicsContactNotifyCallback
{
public:
    virtual ~PhysicsContactNotifyCallback() = default;
};

// May change contacts before the solver sees them; the engine world sets none.
class PhysicsContactModifyCallback
{
public:
    virtual ~PhysicsContactModifyCallback() = default;
};

class PhysicsInterface
{
public:
    virtual ~PhysicsInterface() = default;

    // Brings the simulation up from the configuration.
    virtual bool Init(const Config& config, const Math::Aabb<float>& worldBounds) = 0;
    // One body of the shape (a compound gives several shapes); null on failure.
    virtual PhysicsObject* CreateObject(const SharedPtr<PhysicsShape>& shape, uint8_t createFlags,
                                        uint32_t material, const Math::Vector3<float>& position,
                                        const Math::Quaternion<float>& orientation,
                                        const Math::Vector3<float>& scale,
                                        const PhysicsFilterData& simulationFilter,
                                        const PhysicsFilterData& queryFilter) = 0;
    // Turns the body's collision off at once; the body itself stays valid
    // until the backend releases it.
    virtual void DestroyObject(PhysicsObject* object) = 0;
    // combine modes: 0 average, 1 minimum, 2 multiply, 3 maximum, 4 keep the default.
    virtual void CreateMaterial(uint32_t id, float staticFriction, float dynamicFriction, float restitution,
                                int frictionCombine, int restitutionCombine) = 0;
    // Take effect at Init.
    virtual void SetContactNotifyCallback(PhysicsContactNotifyCallback* callback) = 0;
    virtual void SetContactModifyCallback(PhysicsContactModifyCallback* callback) = 0;

    // Brackets around bulk changes and around reads; they nest on one thread.
    virtual void LockWrite() {}
    virtual void UnlockWrite() {}
    virtual void LockRead() {}
    virtual void UnlockRead() {}

    // Appends every live body, in ascending address order.
    virtual void GetObjects(Vector<PhysicsObject*>& out) const = 0;
};
} // namespace Varn
