#pragma once
// A small engine world for the tests of what lives in one: world box centre 0,
// half-extents (100, 50, 100), entity types registered.
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/MeshRenderableProxy.h"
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

// Three meshes under a directional sun shining down: a caster at the origin,
// a tall tower at x -2 that keeps the caster below the shadow camera's near
// plane, and a mesh at x 1 that casts no shadow.
struct ShadowScene
{
    Varn::MeshRenderableProxy* caster;
    Varn::MeshRenderableProxy* tower;
    Varn::MeshRenderableProxy* flat;
};

inline ShadowScene PlaceShadowScene(Varn::World& world, Varn::GraphicsProxyManager& proxies,
                                    Varn::IdString casterMesh, Varn::IdString towerMesh,
                                    Varn::IdString flatMesh)
{
    using Vec3 = Varn::Math::Vector3<float>;
    ShadowScene scene{};
    scene.caster = proxies.CreateMeshProxy(PlaceUnitBox(world, Vec3(0, 0, 0)), casterMesh);
    const Varn::Entity towerEntity = PlaceUnitBox(world, Vec3(-2, 0, 0));
    world.GetBoundsMemMgr()
        ->GetBounds(towerEntity)
        .SetLocalAabb(Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(1, 5, 1)));
    scene.tower = proxies.CreateMeshProxy(towerEntity, towerMesh);
    scene.flat = proxies.CreateMeshProxy(PlaceUnitBox(world, Vec3(1, 0, 0)), flatMesh);
    scene.flat->SetCastShadows(false);
    Varn::LightComp sun;
    sun.m_type = Varn::LightProxy::KIND_DIRECTIONAL;
    sun.m_flag = 1;
    sun.m_direction = Vec3(0, -1, 0);
    proxies.CreateLightProxy(world.CreateEntity(), sun);
    return scene;
}
} // namespace WorldTest
