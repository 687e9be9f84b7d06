// The configuration file reader on arbitrary text. Whatever it loads must
// survive a save and a second load unchanged: the user's configuration is
// written back at every exit, so anything that does not read back is lost.
// The default key configuration is then built from what was read, as the
// game builds it from its configuration files.
#include "FuzzSupport.h"
#include "tarvik/client/PlayerKeyConfig.h"
#include "varn/Containers.h"
#include "varn/app/config/Config.h"

#include <algorithm>

namespace
{
// The default bindings read from the global configuration: four presets, the
// two keyboard presets alike, only bound codes, and every binding found again
// by the look-ups in both directions.
void CheckDefaultKeyConfig()
{
    const Tarvik::PlayerKeyConfig keys;
    VarnFuzz::Require(keys.GetPresetCount() == Tarvik::CONTROLLER_PRESET_COUNT);
    VarnFuzz::Require(keys.presets.at(Tarvik::KEYBOARD) == keys.presets.at(Tarvik::KEYBOARD2));
    for (const auto& preset : keys.presets)
    {
        size_t moveLeft = 0;
        size_t moveDown = 0;
        for (const auto& entry : preset.second)
        {
            VarnFuzz::Require(&keys.GetGameInputCodes(preset.first, entry.first) == &entry.second);
            for (Tarvik::GameInputCode code : entry.second)
            {
                VarnFuzz::Require(code != Tarvik::INPUT_MINIMAP && code > 0 && code <= Tarvik::INPUT_REWIND &&
                                  (code & (code - 1)) == 0);
                const Varn::Vector<Varn::KeyCode> bound = keys.GetKeysForCode(preset.first, code, true);
                VarnFuzz::Require(std::find(bound.begin(), bound.end(), entry.first) != bound.end());
                moveLeft += code == Tarvik::INPUT_MOVE_LEFT ? 1 : 0;
                moveDown += code == Tarvik::INPUT_MOVE_DOWN ? 1 : 0;
            }
        }
        // The pad presets read one value for all four directions.
        if (preset.first == Tarvik::PAD1 || preset.first == Tarvik::PAD2)
            VarnFuzz::Require(moveLeft == moveDown);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::Config loaded;
    Varn::Config::Load(loaded, stream);

    Varn::MemoryStream saved;
    VarnFuzz::Require(Varn::Config::Save(loaded, saved));
    saved.Seek(0, 0);
    Varn::Config reloaded;
    Varn::Config::Load(reloaded, saved);

    Varn::Vector<Varn::UtfString> keys;
    loaded.GetTopLevelKeys(keys);
    for (const Varn::UtfString& key : keys)
    {
        Varn::UtfString before;
        Varn::UtfString after;
        loaded.GetString(key, before, Varn::UtfString());
        reloaded.GetString(key, after, Varn::UtfString());
        VarnFuzz::Require(before == after);
    }

    saved.Seek(0, 0);
    const Varn::IntrusivePtr<Varn::Config> global = Varn::Config::Acquire();
    global->Clear();
    Varn::Config::Load(*global, saved);
    CheckDefaultKeyConfig();
    global->Clear();
    return 0;
}
