#pragma once
// The game's world for targets that make it once and keep it for every
// input: a 100-unit box with the physics materials, over the slot's
// blueprint registry.
#include "FuzzBlueprints.h"
#include "tarvik/gameplay/World.h"
#include "varn/physics/Physics.h"

#include <sanitizer/lsan_interface.h>

namespace VarnFuzz
{
inline Tarvik::World* MakeKeptWorld(BlueprintSlot& blueprints)
{
    Varn::WorldSetup setup;
    setup.blueprints = blueprints.Get();
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f),
                                             Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
    Tarvik::SceneParams params;
    params.m_boundingBox = setup.worldBox;
    // Kept to the end of the process: nothing of the engine is torn down
    // under it at exit. What the world's Lua state holds is reachable only
    // through memory the leak checker does not scan.
    const __lsan::ScopedDisabler keptForGood;
    Tarvik::World* world = Varn::IntrusivePtr<Tarvik::World>(new Tarvik::World(setup, params)).Detach();
    world->Init();
    Varn::Physics::CreateMaterials(world->GetPhysics());
    return world;
}
} // namespace VarnFuzz
