#pragma once
// The states of a player's ship (spawning, dead, four fighter states, four
// ghost states of the build mode, charging), each timed by the ship's Lua
// script through its enter, idle and exit callbacks. The spaceship compound
// listens to make the ship a ghost or solid, to handle its death and the end
// of its spawn. Runs on the simulation thread.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Tarvik
{
class LuaInstance;

// State ids: single bits so that sets of states test with masks.
enum SpaceshipStateId : uint32_t
{
    SHIP_STATE_CHARGE = 1,
    SHIP_STATE_GHOST1 = 2,
    SHIP_STATE_GHOST2 = 4,
    SHIP_STATE_GHOST3 = 8,
    SHIP_STATE_GHOST4 = 16,
    SHIP_STATE_FIGHT1 = 32,
    SHIP_STATE_FIGHT2 = 64,
    SHIP_STATE_FIGHT3 = 128,
    SHIP_STATE_FIGHT4 = 256,
    SHIP_STATE_SPAWN = 512,
    SHIP_STATE_DEAD = 1024,
};
constexpr uint32_t SHIP_GHOST_MASK = 0x1E;
constexpr uint32_t SHIP_FIGHT_MASK = 0x1E0;
constexpr uint32_t SHIP_FIGHT_OR_CHARGE_MASK = 0x1E1;
constexpr uint32_t SHIP_ALIVE_MASK = 0x1FF;

class SpaceshipStateListener
{
public:
    virtual ~SpaceshipStateListener() = default;
    // False skips the state's enter callback.
    virtual bool CanEnter(uint32_t stateId) = 0;
    // The enter phase ended, the idle phase began.
    virtual void OnEntered(uint32_t stateId) = 0;
    // False skips the state's exit callback.
    virtual bool CanExit(uint32_t stateId) = 0;
    // The exit phase ended.
    virtual void OnExited(uint32_t stateId) = 0;
};

class SpaceshipStateMachine : public Varn::RefCounter
{
public:
    enum Phase : uint32_t
    {
        PHASE_NOT_STARTED = 0,
        PHASE_ENTERING = 1,
        PHASE_IDLE = 2,
        PHASE_EXITING = 4,
    };

    class MachineState : public Varn::RefCounter
    {
    public:
        // Phase 0, no time, the callback names of the id ("OnSpawnEnter"...;
        // an unknown id gives "OnEnter", "OnIdle", "OnExit").
        explicit MachineState(uint32_t id);

        uint32_t m_id;
        uint32_t m_phase = PHASE_NOT_STARTED;
        float m_elapsed = 0.0f;
        float m_duration = 0.0f;
        Varn::UtfString m_enterName;
        Varn::UtfString m_idleName;
        Varn::UtfString m_exitName;
    };

    SpaceshipStateMachine() = default;

    // "Charge", "Ghost1".. "Fight4", "Spawn", "Dead"; empty for other ids.
    static const char* GetStateName(uint32_t id);

    // Requests the state after the delay; false when that state is already
    // pending or current and not exiting.
    bool SetState(uint32_t id, float delay);
    // Advances the phases; the script is the ship's Lua instance (null when
    // the ship has none: every callback then lasts 0 s).
    void Update(float dt, LuaInstance* script);

    void SetListener(SpaceshipStateListener* listener) { m_listener = listener; }
    // 0 when there is none.
    uint32_t GetCurrentId() const { return m_current ? m_current->m_id : 0u; }
    uint32_t GetPendingId() const { return m_pending ? m_pending->m_id : 0u; }

    Varn::IntrusivePtr<MachineState> m_current;
    Varn::IntrusivePtr<MachineState> m_pending;
    SpaceshipStateListener* m_listener = nullptr;
};
} // namespace Tarvik
