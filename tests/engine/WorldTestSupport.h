#pragma once
// A small engine world for the tests of what lives in one: world box centre 0,
// half-extents (100, 50, 100), entity types registered.
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/math/Aabb.h"

namespace WorldTest
{
inline Varn::IntrusivePtr<Varn::World> MakeWorld()
{
    Varn::RegisterEntityTypes();
    Varn::WorldSetup setup;
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0),
                                             Varn::Math::Vector3<float>(100, 50, 100));
    return Varn::IntrusivePtr<Varn::World>(new Varn::World(setup));
}

// A root entity at the position whose bounds are the unit box above it.
inline Varn::Entity PlaceUnitBox(Varn::World& world, const Varn::Math::Vector3<float>& position)
{
    Varn::Math::Transform placed;
    placed.position = position;
    const Varn::Entity entity = world.CreateRootNodeEntity(placed);
    world.GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(
        Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(1, 1, 1)));
    return entity;
}
} // namespace WorldTest
