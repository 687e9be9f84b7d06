#pragma once
// The services gameplay scripts reach as Lua globals, and the sound server.
// The routed ones are router nodes; the animation, weapon, sound and log
// services and the aim and damage services only serve calls.
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class GuiScene;
class SoundLibrary;
class SoundManager;
} // namespace Varn

namespace Tarvik
{
class Mission;
class World;

// The teams an entity can belong to: single bits, so masks combine them.
enum class TeamMask : uint32_t
{
    UNKNOWN = 0,
    NEUTRAL = 1,
    PLAYER = 2,
    ENEMY = 4,
};

// What a player's spaceship is doing.
enum class PlayerModeType : int32_t
{
    UNKNOWN = 0,
    FIGHTER = 1,
    BUILD = 2,
};

// The medal a mission is finished with.
enum class MEDAL : int32_t
{
    NONE = 0,
    BRONZE = 1,
    SILVER = 2,
    GOLD = 3,
};

class WorldService : public Varn::RefCounter
{
public:
    explicit WorldService(World* world) : m_world(world) {}
    World* GetWorld() const noexcept { return m_world; }

private:
    World* m_world;
};

class RoutedWorldService : public Varn::Cms::Node
{
public:
    explicit RoutedWorldService(World* world) : m_world(world) {}
    World* GetWorld() const noexcept { return m_world; }

private:
    World* m_world;
};

#define TARVIK_SERVICE(Name, Base)                                                                           \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };
#define TARVIK_ROUTED_SERVICE(Name)                                                                          \
    class Name : public RoutedWorldService                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        using RoutedWorldService::RoutedWorldService;                                                        \
    };

TARVIK_SERVICE(AnimationService, WorldService)
TARVIK_SERVICE(WeaponService, WorldService)
#define TARVIK_TRACED_SERVICE(Name, Base)                                                                    \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(World* world) : Base(world) { GameplayCallTrace::Record(#Name); }                      \
        ~Name() override { GameplayCallTrace::Record("~" #Name); }                                           \
    };
// The world's own services report their construction and destruction.
TARVIK_TRACED_SERVICE(AimService, WorldService)
TARVIK_TRACED_SERVICE(DamageService, WorldService)
TARVIK_TRACED_SERVICE(EffectService, RoutedWorldService)
TARVIK_ROUTED_SERVICE(BehaviorService)
TARVIK_ROUTED_SERVICE(EntityService)
TARVIK_ROUTED_SERVICE(FindService)
TARVIK_ROUTED_SERVICE(TeamService)
TARVIK_ROUTED_SERVICE(BossMovementService)
TARVIK_ROUTED_SERVICE(PlayerService)
TARVIK_ROUTED_SERVICE(MoveService)
#undef TARVIK_SERVICE
#undef TARVIK_ROUTED_SERVICE
#undef TARVIK_TRACED_SERVICE

class CameraManager;
class CameraService : public RoutedWorldService
{
public:
    using RoutedWorldService::RoutedWorldService;
    void SetCameraManager(CameraManager* cameras) noexcept { m_cameras = cameras; }
    CameraManager* GetCameraManager() const noexcept { return m_cameras; }

private:
    CameraManager* m_cameras = nullptr;
};

class MissionService : public RoutedWorldService
{
public:
    explicit MissionService(World* world) : RoutedWorldService(world)
    {
        GameplayCallTrace::Record("MissionService");
    }
    ~MissionService() override { GameplayCallTrace::Record("~MissionService"); }
    // Not owned: the logic stage owns the mission.
    void SetMission(Mission* mission) noexcept { m_mission = mission; }
    Mission* GetMission() const noexcept { return m_mission; }

private:
    Mission* m_mission = nullptr;
};

// Keeps its own reference to the entities state.
class StateService
{
public:
    explicit StateService(Varn::EntitiesState* state);
    ~StateService();
    StateService(const StateService&) = delete;
    StateService& operator=(const StateService&) = delete;
    Varn::EntitiesState* GetEntitiesState() const noexcept { return m_state.get(); }

private:
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
};

// The server side of game sounds: a play message gives its entity the sound
// in its sound component, which the entity sound system then plays.
class SoundServer : public Varn::Cms::Node, public StateService
{
public:
    VARN_SELF_AWARE_TYPE("SoundServer")

    // Defined with the game's sound client (tarvik/sound).
    SoundServer(Varn::EntitiesState* state, Varn::SoundLibrary* library);
    Varn::SoundLibrary* GetSoundLibrary() const noexcept { return m_library; }

private:
    Varn::SoundLibrary* m_library;
};

class SoundService : public Varn::RefCounter, public StateService
{
public:
    SoundService(Varn::EntitiesState* state, SoundServer* server, Varn::SoundManager* sounds)
        : StateService(state), m_server(server), m_sounds(sounds)
    {
    }
    SoundServer* GetSoundServer() const noexcept { return m_server; }
    Varn::SoundManager* GetSoundManager() const noexcept { return m_sounds; }

private:
    SoundServer* m_server;
    Varn::SoundManager* m_sounds;
};

class LogService : public Varn::RefCounter, public StateService
{
public:
    using StateService::StateService;
};

class GuiService : public Varn::Cms::Node, public StateService
{
public:
    GuiService(Varn::EntitiesState* state, Varn::GuiScene* scene) : StateService(state), m_scene(scene) {}
    Varn::GuiScene* GetScene() const noexcept { return m_scene; }

private:
    Varn::GuiScene* m_scene;
};
} // namespace Tarvik
