#pragma once
// A game world of 200 x 100 x 200 for the benches, its contact callback
// attached.
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/sound/SoundLibrary.h"

namespace GameBench
{
inline Varn::IntrusivePtr<Tarvik::World> MakeBenchWorld(Varn::EntityBlueprints* blueprints,
                                                        Varn::SoundLibrary* library,
                                                        Tarvik::TarvikContactNotify* contacts)
{
    Varn::WorldSetup setup;
    setup.blueprints = blueprints;
    setup.soundLibrary = library;
    setup.contactCallback = contacts;
    setup.worldBox =
        Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(200, 100, 200));
    Varn::IntrusivePtr<Tarvik::World> world(new Tarvik::World(setup, Tarvik::SceneParams()));
    world->Init();
    contacts->Attach(world.get());
    return world;
}
} // namespace GameBench
