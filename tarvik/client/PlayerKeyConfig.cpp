#include "tarvik/client/PlayerKeyConfig.h"

#include "varn/app/config/Config.h"
#include "varn/base/Tokenize.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Tarvik
{
namespace
{
// A configuration value's piece as a number: an optional sign and the
// leading digits; no digits read as 0. Out-of-range values stop at the
// limits of a 32-bit integer.
int32_t ReadKeyNumber(const Varn::UtfString& piece)
{
    const char* text = piece.c_str();
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

Varn::KeyCode TranslateKey(int32_t number)
{
    const Varn::KeyCode code = static_cast<Varn::KeyCode>(number);
    if (const Varn::InputContextWin32* context = Varn::InputContextWin32::Instance())
        return context->TranslateKeyCode(code, true);
    return code;
}

bool IsStick(Varn::KeyCode key)
{
    return key == PAD_LEFT_THUMB || key == PAD_RIGHT_THUMB;
}

struct Binding
{
    const char* suffix;
    GameInputCode code;
};

// The buttons of every preset after its movement and aim, in reading order.
constexpr Binding BUTTON_BINDINGS[] = {
    {"shoot", INPUT_SHOOT},
    {"charge", INPUT_CHARGE},
    {"special", INPUT_SPECIAL},
    {"build", INPUT_BUILD},
    {"cancel", INPUT_CANCEL},
    {"switch", INPUT_SWITCH},
    {"wave", INPUT_WAVE},
    {"pause", INPUT_PAUSE},
    {"weapon1", INPUT_WEAPON_1},
    {"weapon2", INPUT_WEAPON_2},
    {"weapon3", INPUT_WEAPON_3},
    {"weapon4", INPUT_WEAPON_4},
    {"previous_weapon", INPUT_PREV_WEAPON},
    {"next_weapon", INPUT_NEXT_WEAPON},
    {"connector", INPUT_CONNECTOR},
    {"rewind", INPUT_REWIND},
};

void ReadPrefixed(const char* prefix, const char* suffix, GameInputCode code, PlayerKeyConfig::KeyMap& map)
{
    char key[64];
    std::snprintf(key, sizeof(key), "%s%s", prefix, suffix);
    PlayerKeyConfig::ReadBinding(key, code, map);
}

PlayerKeyConfig::KeyMap BuildPadPreset(const char* prefix)
{
    PlayerKeyConfig::KeyMap map;
    for (GameInputCode code : {INPUT_MOVE_LEFT, INPUT_MOVE_RIGHT, INPUT_MOVE_UP, INPUT_MOVE_DOWN})
        ReadPrefixed(prefix, "move", code, map);
    ReadPrefixed(prefix, "aim", INPUT_AIM_X, map);
    ReadPrefixed(prefix, "aim", INPUT_AIM_Y, map);
    for (const Binding& binding : BUTTON_BINDINGS)
        ReadPrefixed(prefix, binding.suffix, binding.code, map);
    return map;
}

PlayerKeyConfig::KeyMap BuildKeyboardPreset()
{
    const char* prefix = "default_keyboard_";
    PlayerKeyConfig::KeyMap map;
    ReadPrefixed(prefix, "move_left", INPUT_MOVE_LEFT, map);
    ReadPrefixed(prefix, "move_right", INPUT_MOVE_RIGHT, map);
    ReadPrefixed(prefix, "move_up", INPUT_MOVE_UP, map);
    ReadPrefixed(prefix, "move_down", INPUT_MOVE_DOWN, map);
    map[KEY_CODE_AIM_X].push_back(INPUT_AIM_X);
    map[KEY_CODE_AIM_Y].push_back(INPUT_AIM_Y);
    for (const Binding& binding : BUTTON_BINDINGS)
        ReadPrefixed(prefix, binding.suffix, binding.code, map);
    return map;
}

const PlayerKeyConfig::CodeList& EmptyCodes()
{
    static const PlayerKeyConfig::CodeList empty;
    return empty;
}
} // namespace

ControllerPreset ChoosePreset(const Varn::Vector<Varn::ControllerId>& devices, bool leading)
{
    const bool hasPad =
        std::any_of(devices.begin(), devices.end(),
                    [](const Varn::ControllerId& device) { return device.type == Varn::CONTROLLER_PAD; });
    if (hasPad)
        return leading ? PAD1 : PAD2;
    return leading ? KEYBOARD : KEYBOARD2;
}

PlayerKeyConfig::PlayerKeyConfig()
{
    SetDefaults();
}

void PlayerKeyConfig::SetDefaults()
{
    PresetMap built;
    built[PAD1] = BuildPadPreset("default_pad1_");
    built[PAD2] = BuildPadPreset("default_pad2_");
    built[KEYBOARD] = BuildKeyboardPreset();
    built[KEYBOARD2] = BuildKeyboardPreset();
    presets.swap(built);
}

const PlayerKeyConfig& PlayerKeyConfig::GetDefault()
{
    static const PlayerKeyConfig defaults;
    return defaults;
}

void PlayerKeyConfig::ReadBinding(const char* key, GameInputCode code, KeyMap& map)
{
    Varn::UtfString value;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString(key, value, Varn::UtfString());
    for (const Varn::UtfString& piece : Varn::Tokenize(value, " ", false))
        map[TranslateKey(ReadKeyNumber(piece))].push_back(code);
}

const PlayerKeyConfig::CodeList& PlayerKeyConfig::GetGameInputCodes(ControllerPreset preset,
                                                                    Varn::KeyCode key) const
{
    auto found = presets.find(preset);
    if (found == presets.end())
    {
        const PresetMap& defaults = GetDefault().presets;
        found = defaults.find(preset);
        if (found == defaults.end())
            return EmptyCodes();
    }
    const auto codes = found->second.find(key);
    return codes != found->second.end() ? codes->second : EmptyCodes();
}

Varn::Vector<Varn::KeyCode> PlayerKeyConfig::GetKeysForCode(ControllerPreset preset, GameInputCode code,
                                                            bool noFallback) const
{
    Varn::Vector<Varn::KeyCode> keys;
    const auto found = presets.find(preset);
    if (found == presets.end())
    {
        if (!noFallback && this != &GetDefault())
            return GetDefault().GetKeysForCode(preset, code, true);
        return keys;
    }
    for (const auto& entry : found->second)
    {
        for (GameInputCode bound : entry.second)
        {
            if (bound == code)
                keys.push_back(entry.first);
        }
    }
    return keys;
}

void PlayerKeyConfig::BindCodeToKey(ControllerPreset preset, GameInputCode code, Varn::KeyCode key)
{
    const auto found = presets.find(preset);
    if (found == presets.end())
        return;
    KeyMap& map = found->second;
    // A key that has the code already keeps it, and so does every other key.
    const auto own = map.find(key);
    if (own != map.end() && std::find(own->second.begin(), own->second.end(), code) != own->second.end())
        return;
    for (auto& entry : map)
    {
        CodeList& codes = entry.second;
        const auto held = std::find(codes.begin(), codes.end(), code);
        if (held == codes.end())
            continue;
        if (IsStick(entry.first) == IsStick(key))
        {
            codes.erase(held);
            break;
        }
    }
    CodeList& target = map[key];
    if (std::find(target.begin(), target.end(), code) == target.end())
        target.push_back(code);
}

void RegisterPlayerKeyConfigType()
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<PlayerKeyConfig>();
    if (!type->m_fields.empty())
        return;
    type->AddField("presets", &PlayerKeyConfig::presets);
    type->UpdateCompoundFlag();
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterPlayerKeyConfigType)
