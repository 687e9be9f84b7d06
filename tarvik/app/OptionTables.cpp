#include "tarvik/app/OptionTables.h"

#include "tarvik/app/OptionLevelTables.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
const OptionList AMBIENT_OCCLUSION_OPTIONS = {"none", "hbao", "hbao+"};
const OptionList ANTI_ALIASING_OPTIONS = {"none", "fxaa"};
const OptionList QUALITY_NAMES_FOUR = {"low", "medium", "high", "ultra"};
const OptionList QUALITY_LABELS_FOUR = {"COMMON_settings_low", "COMMON_settings_medium",
                                        "COMMON_settings_high", "COMMON_settings_ultra"};
const OptionList QUALITY_NAMES_THREE = {"low", "medium", "high"};
const OptionList QUALITY_LABELS_THREE = {"COMMON_settings_low", "COMMON_settings_medium",
                                         "COMMON_settings_high"};
const OptionList PRESET_NAMES = {"low", "medium", "high", "custom"};
const OptionList PRESET_LABELS = {"COMMON_settings_low", "COMMON_settings_medium", "COMMON_settings_high",
                                  "COMMON_settings_custom"};
const OptionList WINDOW_MODE_VALUES = {"0", "1", "2"};
const OptionList WINDOW_MODE_LABELS = {"COMMON_settings_window", "COMMON_settings_fullscreen",
                                       "COMMON_settings_borderless"};
const OptionList SWITCH_VALUES = {"1", "0"};
const OptionList SWITCH_LABELS = {"COMMON_settings_on", "COMMON_settings_off"};
const OptionList TEXTURE_FILTERING_OPTIONS = {"x2", "x4", "x8", "x16"};

const LevelTable<uint64_t> TEXTURE_QUALITY_MIP_SKIP = {{"low", 2}, {"medium", 1}, {"high", 0}};
const LevelTable<uint64_t> TEXTURE_FILTERING_ANISOTROPY = {{"x2", 2}, {"x4", 4}, {"x8", 8}, {"x16", 16}};
const LevelTable<TextureSizeSetting> SHADOW_QUALITY_SETTINGS = {{"low", {1.0f, 0.0f, 1024, 1024}},
                                                                {"medium", {2.0f, 0.0f, 1536, 1536}},
                                                                {"high", {3.0f, 0.0f, 2048, 2048}},
                                                                {"ultra", {4.0f, 0.0f, 4096, 4096}}};
const LevelTable<int32_t> EFFECTS_DENSITY_LIMITS = {{"low", 30}, {"medium", 100}, {"high", 300}};
const LevelTable<QualitySetting> PARTS_DENSITY_SETTINGS = {
    {"low", {0.5f, 10, 5.0f}}, {"medium", {0.75f, 300, 15.0f}}, {"high", {1.0f, 600, 600.0f}}};
const LevelTable<Varn::UtfString> WATER_MATERIALS = {{"1", "base/unlit_water_ssr"}, {"0", "base/unlit_water"}};

const char* const CUSTOM_LEVEL = "custom";

template <class Value>
const Value& LookUpLevel(const LevelTable<Value>& table, const char* setting, const Varn::UtfString& level,
                         const char* fallbackLevel)
{
    typename LevelTable<Value>::const_iterator found = table.find(level);
    if (found != table.end())
        return found->second;
    Varn::Log(Varn::UtfString::Format("Error: unknown level \"%s\" of %s; using \"%s\"", level.c_str(),
                                      setting, fallbackLevel)
                  .c_str(),
              VARN_SOURCE, __LINE__);
    return table.find(Varn::UtfString(fallbackLevel))->second;
}

template const uint64_t& LookUpLevel(const LevelTable<uint64_t>&, const char*, const Varn::UtfString&,
                                     const char*);
template const TextureSizeSetting& LookUpLevel(const LevelTable<TextureSizeSetting>&, const char*,
                                               const Varn::UtfString&, const char*);
template const int32_t& LookUpLevel(const LevelTable<int32_t>&, const char*, const Varn::UtfString&,
                                    const char*);
template const QualitySetting& LookUpLevel(const LevelTable<QualitySetting>&, const char*,
                                           const Varn::UtfString&, const char*);

namespace
{
// The setting's value, and whether it is exactly the custom marker.
bool ReadLevel(const Varn::Config& config, const char* setting, const char* defaultLevel,
               Varn::UtfString& level)
{
    config.GetString(setting, level, Varn::UtfString(defaultLevel));
    return level == CUSTOM_LEVEL;
}
} // namespace

uint64_t ReadTextureMipSkip(const Varn::Config& config)
{
    Varn::UtfString level;
    if (ReadLevel(config, "r_textures_quality", "high", level))
    {
        int32_t skip = 0;
        config.GetValue("r_mipmap_level", skip, 0);
        return skip > 0 ? static_cast<uint64_t>(skip) : 0;
    }
    return LookUpLevel(TEXTURE_QUALITY_MIP_SKIP, "r_textures_quality", level, "high");
}

uint64_t ReadTextureAnisotropy(const Varn::Config& config)
{
    // Filtering has no per-key form: "custom" is looked up like any name.
    Varn::UtfString level;
    ReadLevel(config, "r_textures_filtering", "x16", level);
    return LookUpLevel(TEXTURE_FILTERING_ANISOTROPY, "r_textures_filtering", level, "x16");
}

TextureSizeSetting ReadShadowQuality(const Varn::Config& config)
{
    Varn::UtfString level;
    if (ReadLevel(config, "r_shadow_quality", "high", level))
    {
        int32_t width = 1536;
        int32_t height = 1536;
        TextureSizeSetting custom = {2.5f, 2.5f, 0, 0};
        config.GetValue("shadow_texture_width", width, 1536);
        config.GetValue("shadow_texture_height", height, 1536);
        config.GetValue("shadow_const_bias", custom.constBias, 2.5f);
        config.GetValue("shadow_slope_bias", custom.slopeBias, 2.5f);
        custom.width = static_cast<uint32_t>(width);
        custom.height = static_cast<uint32_t>(height);
        return custom;
    }
    return LookUpLevel(SHADOW_QUALITY_SETTINGS, "r_shadow_quality", level, "high");
}

int32_t ReadEffectsLimit(const Varn::Config& config)
{
    Varn::UtfString level;
    if (ReadLevel(config, "g_effects_density", "high", level))
    {
        int32_t limit = 100;
        config.GetValue("effects_limits", limit, 100);
        return limit;
    }
    return LookUpLevel(EFFECTS_DENSITY_LIMITS, "g_effects_density", level, "high");
}

QualitySetting ReadPartsDensity(const Varn::Config& config)
{
    Varn::UtfString level;
    if (ReadLevel(config, "g_parts_density", "high", level))
    {
        QualitySetting custom = {0.75f, 300, 15.0f};
        config.GetValue("part_effect_chance", custom.effectChance, 0.75f);
        config.GetValue("part_max_number", custom.maxNumber, 300);
        config.GetValue("part_lifetime", custom.lifetime, 15.0f);
        return custom;
    }
    return LookUpLevel(PARTS_DENSITY_SETTINGS, "g_parts_density", level, "high");
}
} // namespace Tarvik
