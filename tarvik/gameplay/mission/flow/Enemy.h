#pragma once
// The two small records every wave holds in lists: one enemy entry (so many
// groups of one blueprint, in one formation, towards one end point, with its
// own delays and the spawn clocks it keeps while its wave runs), and one
// candidate spawn point of a survival wave.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
class EntityManager;
}

namespace Tarvik
{
class World;

class SpawnPoint
{
public:
    VARN_TYPE_NAME("SpawnPoint")

    SpawnPoint() : m_spawnPoint("no_spawn_point") {}
    explicit SpawnPoint(const Varn::UtfString& name) : m_spawnPoint(name) {}

    const Varn::UtfString& GetName() const noexcept { return m_spawnPoint; }
    void SetName(const Varn::UtfString& name) { m_spawnPoint = name; }

    // The IdComp name of the level entity where a survival wave may spawn.
    Varn::UtfString m_spawnPoint;
};

// The last entity named `name` among the named entities that have a scene
// node; every named entity without a node is logged with noNodeLine (when
// logs are on). An invalid entity when none matches.
Varn::Entity FindNamedEntityWithNode(World* world, const Varn::UtfString& name, const char* noNodeLine);

class Enemy
{
public:
    VARN_TYPE_NAME("Enemy")

    // What the file gives when an entry has no "formation": single units.
    static constexpr const char* NO_FORMATION_NAME = "formation_error";

    Enemy();
    // The values of a script's wave parameters; an empty end point is "error".
    Enemy(float delay, const Varn::UtfString& blueprint, const Varn::UtfString& endPoint,
          const Varn::UtfString& initialState, int32_t count, float delayGroup,
          const Varn::UtfString& formation);
    Enemy(const Enemy&) = default;
    Enemy& operator=(const Enemy&) = default;

    // Ready to spawn from the start: clocks and counters from the file's
    // values, the end point found among the level's named entities (the last
    // match wins; none keeps what was found before), the blueprint checked.
    void Prepare(World* world);
    // The entry's clocks; the group timer runs only once the start delay is reached.
    void Advance(float dt);
    bool IsStarted() const noexcept { return m_elapsed >= m_startDelay; }
    bool IsIntervalElapsed() const noexcept { return m_groupTimer >= m_interval; }
    // One group spawned.
    void Spawned();
    // Takes unit size and speed from the blueprint's movement component (its
    // own or a parent's); an unknown blueprint is logged and changes nothing.
    void CheckBlueprint(Varn::IdString blueprint, World* world);

    bool HasFormation() const { return m_formation != NO_FORMATION_NAME; }
    const Varn::UtfString& GetFormation() const noexcept { return m_formation; }
    const Varn::UtfString& GetInitialState() const noexcept { return m_initialState; }
    Varn::IdString GetBlueprint() const noexcept { return m_blueprint; }
    Varn::Entity GetEndPointEntity() const noexcept { return m_endPointEntity; }
    int32_t GetSpawnsLeft() const noexcept { return m_spawnsLeft; }
    int32_t GetSpawnsDone() const noexcept { return m_spawnsDone; }
    int32_t GetUnitSize() const noexcept { return m_unitSize; }
    float GetUnitSpeed() const noexcept { return m_unitSpeed; }
    float GetGroupTimer() const noexcept { return m_groupTimer; }
    float GetElapsed() const noexcept { return m_elapsed; }
    // The spawns still due are not going to happen (skip mode, a spawn point
    // that is gone): the entry is done.
    void DropSpawnsLeft() noexcept { m_spawnsLeft = 0; }

    // The file's keys.
    float m_delay = 1.0f;
    float m_delayGroup = 0.0f;
    Varn::IdString m_blueprint;
    int32_t m_count = 1;
    Varn::UtfString m_formation;
    Varn::UtfString m_endPoint;
    Varn::UtfString m_initialState;

private:
    float m_unitSpeed = 5.0f;
    int32_t m_spawnsLeft = 1;
    float m_groupTimer = 0.0f;
    float m_interval = 1.0f;
    float m_elapsed = 0.0f;
    float m_startDelay = 0.0f;
    int32_t m_spawnsDone = 0;
    Varn::Entity m_endPointEntity;
    Varn::EntityManager* m_entityManager = nullptr;
    World* m_world = nullptr;
    int32_t m_unitSize = 5;
};
} // namespace Tarvik

namespace Varn
{
// "delay", "delay_group", "count", "blueprint", "formation", "end_point",
// "initial_state".
template <>
void TypeRegistry::RegisterFields<Tarvik::Enemy>();
// "spawn_point".
template <>
void TypeRegistry::RegisterFields<Tarvik::SpawnPoint>();
} // namespace Varn
