#pragma once
// A small engine world for the tests of what lives in one: world box centre 0,
// half-extents (100, 50, 100), entity types registered.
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
} // namespace WorldTest
