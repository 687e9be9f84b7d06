#pragma once
// What the benches of the logic stage's tick share: the game's world over
// its own blueprints and sounds with its contacts bound, the default physics
// surface, and the stage ticked over the world (untimed ticks to settle,
// then one tick per iteration).
#include <benchmark/benchmark.h>

#include <boost/thread/future.hpp>

#include <cstdlib>
#include <string>

#include "BenchWorld.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/sound/SoundLibrary.h"

namespace GameBench
{
struct StageWorld
{
    StageWorld()
    {
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        // The HUD is built for the world's players: a mission has one at least.
        Varn::User user;
        user.id = "bench";
        world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
};

// Bullet's own surface (friction 0.5, no bounce) as the material "default" of
// the world's physics: a material named without values would be PhysX's full
// bounce. Its id.
inline uint32_t LoadDefaultSurface(Varn::Physics* physics)
{
    static const std::string materials =
        "PhysicsMaterials\n{\n\tmaterial\n\t{\n\t\tname \"default\"\n\t\tstatic_friction 0.5\n"
        "\t\tdynamic_friction 0.5\n\t\trestitution 0\n\t}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(materials.data(), static_cast<int32_t>(materials.size()));
    stream.Seek(0, 0);
    if (!Varn::PhysicsPhysx::LoadMaterials(stream))
        std::abort();
    Varn::Physics::CreateMaterials(Varn::IntrusivePtr<Varn::Physics>(physics));
    return Varn::Physics::MaterialIdFromName(Varn::UtfString("default"));
}

// The stage over the world, without a level (the mission starts empty over
// what the bench made): settle ticks, then one tick per iteration, each
// after beforeTick(). Returns once the stage is gone, which waits for the
// last tick's physics.
template <class BeforeTick>
void RunLogicStage(benchmark::State& state, StageWorld& made, float tick, int settle, BeforeTick beforeTick)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Tarvik::GameLogicStage stage(Tarvik::MissionUrl("bench"));
    router->RegisterNode(&stage);
    stage.InitSystems(made.world.get(), nullptr, &made.contacts, {}, nullptr);
    const boost::shared_future<void> noPacket;
    for (int i = 0; i < settle; ++i)
    {
        beforeTick();
        stage.Step(tick, tick, noPacket, nullptr);
    }
    for (auto _ : state)
    {
        beforeTick();
        stage.Step(tick, tick, noPacket, nullptr);
    }
}
} // namespace GameBench
