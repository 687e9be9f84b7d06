#pragma once
// What each key, button and axis of a controller preset does: the game input
// codes, the four controller presets and a player's key configuration with
// its default bindings read from the configuration.
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/input/InputEvent.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// One bit per action; also the input flags of a player's controller. The
// movement and aim codes are axes, all others buttons.
enum GameInputCode : int32_t
{
    INPUT_MOVE_LEFT = 1,
    INPUT_MOVE_RIGHT = 2,
    INPUT_MOVE_UP = 4,
    INPUT_MOVE_DOWN = 8,
    INPUT_AIM_X = 16,
    INPUT_AIM_Y = 32,
    INPUT_SHOOT = 64,
    INPUT_BUILD = 128,
    INPUT_CHARGE = 256,
    INPUT_SPECIAL = 512,
    INPUT_CANCEL = 1024,
    INPUT_SWITCH = 2048,
    INPUT_WAVE = 4096,
    INPUT_PAUSE = 8192,
    INPUT_WEAPON_1 = 0x4000,
    INPUT_WEAPON_2 = 0x8000,
    INPUT_WEAPON_3 = 0x10000,
    INPUT_WEAPON_4 = 0x20000,
    INPUT_MINIMAP = 0x40000,
    INPUT_NEXT_WEAPON = 0x80000,
    INPUT_PREV_WEAPON = 0x100000,
    INPUT_CONNECTOR = 0x200000,
    INPUT_REWIND = 0x400000,
};

enum ControllerPreset : int32_t
{
    PAD1 = 0,      // the leading player on a pad
    PAD2 = 1,      // the other player on a pad
    KEYBOARD = 2,  // the leading player on keyboard and mouse
    KEYBOARD2 = 3, // the other player on keyboard and mouse
};
constexpr uint32_t CONTROLLER_PRESET_COUNT = 4;

// A key code as a key configuration stores it. Saved records carry key codes
// as the enumeration they are in the game's data, registered as "int", so a
// preset's map is named "Map_int0Vector_int00". Converts to and from a key
// code freely; the stored bytes are the key code's.
struct BoundKey
{
    VARN_TYPE_NAME("int")

    constexpr BoundKey(Varn::KeyCode code = 0) noexcept : m_code(code) {}
    constexpr operator Varn::KeyCode() const noexcept { return m_code; }

    Varn::KeyCode m_code;
};
static_assert(sizeof(BoundKey) == sizeof(int32_t), "a bound key is stored as an int");

// The keyboard presets bind these two codes, which no device sends, to the
// aim axes: the mouse aims directly, and the controls screens show them as
// the aim controls.
constexpr Varn::KeyCode KEY_CODE_AIM_X = 0;
constexpr Varn::KeyCode KEY_CODE_AIM_Y = 1;
// The two sticks: a code bound to a stick stays on the button that has it.
constexpr Varn::KeyCode PAD_RIGHT_THUMB = 269;
constexpr Varn::KeyCode PAD_LEFT_THUMB = 274;

// The preset a player uses: a pad preset when any of the devices is a pad, a
// keyboard preset otherwise; the leading player's of each pair.
ControllerPreset ChoosePreset(const Varn::Vector<Varn::ControllerId>& devices, bool leading);

class PlayerKeyConfig
{
public:
    VARN_TYPE_NAME("PlayerKeyConfig")

    // The codes of one key, in binding order (a code may appear twice).
    using CodeList = Varn::Vector<GameInputCode>;
    using KeyMap = Varn::Map<BoundKey, CodeList>;
    using PresetMap = Varn::Map<ControllerPreset, KeyMap>;

    // The default bindings (SetDefaults).
    PlayerKeyConfig();
    struct EmptyTag
    {
    };
    // No preset at all: every look-up falls back to the default configuration.
    explicit PlayerKeyConfig(EmptyTag) {}

    // Rebuilds the four presets from the 57 "default_*" configuration keys.
    void SetDefaults();
    // The process-wide default bindings, built once on first use from the
    // configuration of that moment and never changed afterwards.
    static const PlayerKeyConfig& GetDefault();
    // Appends code to the entry of every key that the configuration value of
    // key names (blank-separated key numbers). A missing value binds nothing;
    // a piece that is not a number binds key code 0.
    static void ReadBinding(const char* key, GameInputCode code, KeyMap& map);

    // The codes bound to the key in the preset (from the default
    // configuration when this one lacks the preset); an empty list when none.
    const CodeList& GetGameInputCodes(ControllerPreset preset, Varn::KeyCode key) const;
    // The keys bound to the code in the preset, in ascending key order, a key
    // once per occurrence of the code. Without the preset: the default
    // configuration's answer, or nothing when noFallback is set.
    Varn::Vector<Varn::KeyCode> GetKeysForCode(ControllerPreset preset, GameInputCode code,
                                               bool noFallback) const;
    // Binds the code to the key in the preset: the first other button that
    // had the code loses it (a stick keeps it, and so does a button when the
    // new key is a stick). Nothing when the key has the code already, or
    // when this configuration lacks the preset.
    void BindCodeToKey(ControllerPreset preset, GameInputCode code, Varn::KeyCode key);

    const PresetMap& GetPresets() const { return presets; }
    size_t GetPresetCount() const { return presets.size(); }

    // Saved as the field "presets".
    PresetMap presets;
};

// Registers PlayerKeyConfig with the type registry (get-or-create).
void RegisterPlayerKeyConfigType();
} // namespace Tarvik
