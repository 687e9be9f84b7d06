// Settings values from a hand-edited configuration and graphics presets
// from a damaged presets file. The input is lines "<key index> <value>"
// (the index picks a setting of the catalogue), then a line "%%" and the
// presets file. The catalogue answers every key, a detected preset is one
// of the file's or "custom", and every value table answers with one of its
// rows (the setting's default for a value it lacks).
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "tarvik/app/OptionLevelTables.h"
#include "tarvik/app/OptionTables.h"
#include "tarvik/menu/screen/SettingsCatalogue.h"
#include "varn/app/config/Config.h"

namespace
{
template <class Value>
bool IsRow(const Tarvik::LevelTable<Value>& table, const Value& value,
           bool (*same)(const Value&, const Value&))
{
    for (const auto& row : table)
        if (same(row.second, value))
            return true;
    return false;
}

bool SameNumber(const uint64_t& a, const uint64_t& b)
{
    return a == b;
}
bool SameLimit(const int32_t& a, const int32_t& b)
{
    return a == b;
}
bool SameShadow(const Tarvik::TextureSizeSetting& a, const Tarvik::TextureSizeSetting& b)
{
    return a.width == b.width && a.height == b.height && a.slopeBias == b.slopeBias &&
           a.constBias == b.constBias;
}
bool SameParts(const Tarvik::QualitySetting& a, const Tarvik::QualitySetting& b)
{
    return a.maxNumber == b.maxNumber && a.effectChance == b.effectChance && a.lifetime == b.lifetime;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VarnFuzz::Quiet();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    const std::string values = input.substr(0, split);
    const std::string presetText = split == std::string::npos ? std::string() : input.substr(split + 4);

    Varn::Vector<Varn::UtfString> keys;
    Tarvik::ForEachSettingsListEntry(
        [&keys](const Varn::UtfString& key, const Tarvik::SettingsListEntry& entry)
        {
            keys.push_back(key);
            if (entry.m_values.size() != entry.m_labelIds.size())
                std::abort();
        });
    for (const auto& slider : Tarvik::SETTINGS_SLIDER_ENTRIES)
        keys.push_back(slider.first);
    if (keys.empty())
        std::abort();

    Varn::Config config;
    for (size_t at = 0; at < values.size();)
    {
        size_t end = values.find('\n', at);
        if (end == std::string::npos)
            end = values.size();
        const std::string line = values.substr(at, end - at);
        at = end + 1;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0)
            continue;
        const size_t index = static_cast<size_t>(std::strtoul(line.substr(0, blank).c_str(), nullptr, 10));
        config.Set(keys[index % keys.size()], Varn::UtfString(line.substr(blank + 1).c_str()));
    }

    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(presetText.data()), presetText.size()))
        return 0;
    const Tarvik::GraphicPresets presets = Tarvik::ReadGraphicPresets(&stream);
    const Varn::UtfString detected = Tarvik::DetectGraphicPreset(presets, config);
    if (detected != "custom" && presets.find(detected) == presets.end())
        std::abort();

    // The level readers fall back to a row; "custom" (byte for byte) takes
    // the per-key numbers instead.
    if (!IsRow(Tarvik::TEXTURE_FILTERING_ANISOTROPY, Tarvik::ReadTextureAnisotropy(config), &SameNumber))
        std::abort();
    const auto checkLevel = [&config](const char* key)
    {
        Varn::UtfString value;
        config.GetString(key, value, Varn::UtfString("high"));
        return value != Tarvik::CUSTOM_LEVEL;
    };
    if (checkLevel("r_textures_quality") &&
        !IsRow(Tarvik::TEXTURE_QUALITY_MIP_SKIP, Tarvik::ReadTextureMipSkip(config), &SameNumber))
        std::abort();
    if (checkLevel("r_shadow_quality") &&
        !IsRow(Tarvik::SHADOW_QUALITY_SETTINGS, Tarvik::ReadShadowQuality(config), &SameShadow))
        std::abort();
    if (checkLevel("g_effects_density") &&
        !IsRow(Tarvik::EFFECTS_DENSITY_LIMITS, Tarvik::ReadEffectsLimit(config), &SameLimit))
        std::abort();
    if (checkLevel("g_parts_density") &&
        !IsRow(Tarvik::PARTS_DENSITY_SETTINGS, Tarvik::ReadPartsDensity(config), &SameParts))
        std::abort();
    return 0;
}
