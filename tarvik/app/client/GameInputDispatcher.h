#pragma once
// The input dispatchers of a mission. The local server feeds both with every
// device event and drains their queues on its own thread, the thread that
// owns the world and the players' controllers; neither takes a lock of its
// own.
//
// The game input dispatcher turns keys, buttons, sticks, triggers and the
// mouse into game input codes through each player's key configuration and
// writes them straight into that player's controller (movement, aim, input
// flags). The cut-scene dispatcher watches only the rewind input and turns
// it, once per tick, into rewind speeds and the cut-scene HUD's indicator.
//
// A device that no player owns is given to the leading player by its first
// button; sticks, triggers and mouse movement never take a device.
#include "tarvik/client/PlayerKeyConfig.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/input/InputListener.h"
#include "varn/math/Vector.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Tarvik
{
class HudCutscene;
class InputDispatcher;
class Player;
class PlayerInfo;
class PlayerInfoCollection;
class World;

// One game input on its way through the dispatcher: the code, its value (1
// pressed, 0 released, a position for an axis) and the key, button or axis
// that produced it.
struct GameInputState
{
    GameInputCode code;
    float value;
    Varn::KeyCode key;
};

// Greatest value first; a multiset keeps states of equal value in the order
// they were inserted.
struct GameInputStateGreater
{
    bool operator()(const GameInputState& a, const GameInputState& b) const { return a.value > b.value; }
};
using GameInputStateSet = Varn::MultiSet<GameInputState, GameInputStateGreater>;

// The button path of one kind of device: it finds the player that owns the
// device (giving an unowned device to the leading player first) and hands
// every code the key is bound to in the player's preset to the dispatcher.
class GameInputPlugin
{
public:
    GameInputPlugin(InputDispatcher& dispatcher, World* world) : m_dispatcher(dispatcher), m_world(world) {}
    virtual ~GameInputPlugin() = default;
    GameInputPlugin(const GameInputPlugin&) = delete;
    GameInputPlugin& operator=(const GameInputPlugin&) = delete;

    // value: 1 for down, 0 for up.
    virtual void OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value) = 0;

protected:
    // The owner of the device; an unowned device is attached to the leading
    // player first. Null when there is nobody to give it to.
    Player* FindOrAttach(const Varn::ControllerId& device);
    // HandleGameInput for every code bound to the key in the preset, in order.
    void SendCodes(const Varn::ControllerId& device, const Player& player, ControllerPreset preset,
                   Varn::KeyCode key, float value);

    InputDispatcher& m_dispatcher;
    World* m_world;
};

class GameKeyboardPlugin : public GameInputPlugin
{
public:
    using GameInputPlugin::GameInputPlugin;
    // Looked up in the player's keyboard preset (2 unless the player uses 3).
    void OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value) override;
};

class GameMousePlugin : public GameInputPlugin
{
public:
    using GameInputPlugin::GameInputPlugin;
    // Always looked up in preset 2. An unowned mouse takes the keyboard
    // with it.
    void OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value) override;
};

class GamePadPlugin : public GameInputPlugin
{
public:
    // Sticks and triggers: a deflection must be strictly greater than the
    // dead zone; above it a movement stick scales over the live range.
    static constexpr float STICK_DEAD_ZONE = 0.4f;
    static constexpr float STICK_LIVE_RANGE = 0.6f;
    static constexpr Varn::KeyCode RIGHT_TRIGGER = 281;
    static constexpr Varn::KeyCode LEFT_TRIGGER = 282;

    using GameInputPlugin::GameInputPlugin;
    // Looked up in the player's pad preset (0 unless the player uses 1).
    void OnButton(const Varn::ControllerId& device, Varn::KeyCode key, float value) override;
    // A stick bound to move left moves the ship; any other stick aims and fires.
    void OnStick(const Varn::ControllerId& device, int32_t stick, float x, float y);
    // A trigger is a button that is down as soon as it leaves its rest.
    void OnTrigger(const Varn::ControllerId& device, int32_t trigger, float value);

private:
    // The owner of the pad, never attaching it; null when none.
    Player* FindOwner(const Varn::ControllerId& device) const;
    void SendMoveAxis(const Varn::ControllerId& device, Varn::KeyCode key, float deflection,
                      GameInputCode positive, GameInputCode negative);
};

// Both dispatchers: an input listener of the application and a routed node of
// the local server's router.
class InputDispatcher : public Varn::InputListener, public Varn::Cms::Node
{
public:
    // Room for this many queued events.
    static constexpr size_t EVENT_QUEUE_CAPACITY = 512;

    // Neither is owned; both outlive the dispatcher.
    InputDispatcher(World* world, PlayerInfoCollection* playerInfos);
    ~InputDispatcher() override;

    // Applies one game input of the device.
    virtual void HandleGameInput(const Varn::ControllerId& device, GameInputCode code, float value,
                                 Varn::KeyCode key) = 0;
    // Makes the device the leading player's and answers the world's leading
    // player (null when there is none).
    virtual Player* AttachDeviceToLeadPlayer(const Varn::ControllerId& device) = 0;

    World* GetWorld() const noexcept { return m_world; }
    PlayerInfoCollection* GetPlayerInfos() const noexcept { return m_playerInfos; }

protected:
    // The plug-in of the device's kind; null for any other kind.
    GameInputPlugin* GetPlugin(uint8_t deviceKind) const;
    // The button through the plug-in of its device's kind.
    void RouteButton(const Varn::ControllerId& device, Varn::KeyCode key, float value);
    // Gives the device (with its partner: the mouse to the keyboard and the
    // keyboard to the mouse) to the info as its only devices, and lets the
    // info choose its preset.
    static void GiveDevice(PlayerInfo& info, const Varn::ControllerId& device);
    // Tells every node of the router about the player's preset, from the
    // world's node.
    void AnnounceControllerChange(uint64_t playerId, ControllerPreset preset) const;

    World* m_world;
    PlayerInfoCollection* m_playerInfos;
    Varn::UniquePtr<GameKeyboardPlugin> m_keyboardPlugin;
    Varn::UniquePtr<GamePadPlugin> m_padPlugin;
    Varn::UniquePtr<GameMousePlugin> m_mousePlugin;
};

class GameInputDispatcher : public InputDispatcher
{
public:
    VARN_SELF_AWARE_TYPE("GameInputDispatcher")

    // The state sets of the leading player and of the other one.
    static constexpr size_t LEADING_SET = 0;
    static constexpr size_t OTHER_SET = 1;

    // Every state set exists from here on, empty.
    GameInputDispatcher(World* world, PlayerInfoCollection* playerInfos);
    ~GameInputDispatcher() override;

    // Ignored while the console is open.
    void OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode key) override;
    void OnButtonUp(const Varn::ControllerId& device, Varn::KeyCode key) override;
    // The mouse aims the owner's ship at the point under it and moves the
    // crosshairs.
    void OnMouseMove(float x, float y, float dx, float dy) override;
    void OnPadStick(const Varn::ControllerId& device, int32_t stick, float x, float y) override;
    void OnPadTrigger(const Varn::ControllerId& device, int32_t trigger, float value) override;

    // The pause key's release pauses (or closes an open action menu) even
    // while input is blocked; everything else waits for the unblocking.
    void HandleGameInput(const Varn::ControllerId& device, GameInputCode code, float value,
                         Varn::KeyCode key) override;
    // Stores the device in the collection's record of the leading player
    // (the world's copy follows with the collection's change message).
    Player* AttachDeviceToLeadPlayer(const Varn::ControllerId& device) override;

    // Blocking (and unblocking) also forgets every held input.
    void SetInputBlocked(bool blocked);
    bool IsInputBlocked() const noexcept { return m_inputBlocked; }
    // Forgets every held input: movement and input flags of every player go
    // to zero; the aim stays.
    void ResetInputs();

    // The states the set of the index holds for the code (for checks).
    const GameInputStateSet* FindStateSet(size_t index, GameInputCode code) const;

    // "mouse_sensitivity" as read at construction and again after every
    // confirmed settings change.
    float GetMouseSensitivity() const noexcept { return m_mouseSensitivity; }

private:
    // The pause key came up.
    void HandlePauseRelease(const Varn::ControllerId& device);
    // The state with the other keys bound to its code for this player: the
    // one with the greatest value wins.
    GameInputState Merge(const Player& player, const GameInputState& state);
    static void Apply(Player& player, const GameInputState& state);
    // The keyboard's held movement keys: releasing one lets the others act again.
    void UpdateHeldMovementKeys(Player& player, const Varn::ControllerId& device,
                                const GameInputState& state);

    std::array<Varn::Map<GameInputCode, GameInputStateSet>, 2> m_stateSets;
    bool m_inputBlocked = false;
    Varn::UnorderedMap<uint64_t, Varn::Vector<GameInputState>> m_heldMovementKeys;
    float m_mouseSensitivity = 1.0f;
};

class CutseneInputDispatcher : public InputDispatcher
{
public:
    VARN_SELF_AWARE_TYPE("CutseneInputDispatcher")

    // The rewind input counts as held from this value on.
    static constexpr float REWIND_HELD_VALUE = 0.5f;
    // The speed sent until the configuration names one.
    static constexpr float DEFAULT_REWIND_SPEED = 0.066f;

    // Takes the cut-scene element from the world's HUD (it may have none).
    CutseneInputDispatcher(World* world, PlayerInfoCollection* playerInfos);
    ~CutseneInputDispatcher() override;

    void OnButtonDown(const Varn::ControllerId& device, Varn::KeyCode key) override;
    void OnButtonUp(const Varn::ControllerId& device, Varn::KeyCode key) override;

    // Notes the rewind input; every other code is ignored.
    void HandleGameInput(const Varn::ControllerId& device, GameInputCode code, float value,
                         Varn::KeyCode key) override;
    // Edits the world's own record of the leading player (the collection is
    // not changed).
    Player* AttachDeviceToLeadPlayer(const Varn::ControllerId& device) override;

    // Once per tick: after the first rewind input, the indicator follows the
    // input and, while rewinding is enabled, the speed (held) or -1
    // (released) is posted to every node.
    void UpdateRewind();
    // A rewindable sequence starts: when the input is held already, the
    // speed goes out at once.
    void RefreshRewind();

    void SetRewindEnabled(bool enabled) noexcept { m_rewindEnabled = enabled; }
    bool IsRewindEnabled() const noexcept { return m_rewindEnabled; }
    bool IsRewinding() const noexcept { return m_rewinding; }
    float GetRewindSpeed() const noexcept { return m_rewindSpeed; }

private:
    // Reads `cutscene_rewind_speed` (the current speed by default) and posts it.
    void AnnounceRewindSpeed();
    void PostRewindSpeed(float speed) const;

    bool m_rewinding = false;
    bool m_rewindEnabled = false;
    std::atomic<bool> m_rewindInputReceived{false};
    std::atomic<float> m_rewindInputValue{0.0f};
    float m_rewindSpeed = DEFAULT_REWIND_SPEED;
    Varn::IntrusivePtr<HudCutscene> m_cutscene;
};
} // namespace Tarvik
