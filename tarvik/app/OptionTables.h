#pragma once
// The values the quality settings can take, the label keys the settings
// screen shows for them, and the numbers each quality level stands for.
//
// Every table is built before main and never changes afterwards, so any
// thread reads them without a lock. The tables of numbers per level, which
// only their readers and tests look into, are in OptionLevelTables.h.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class Config;
} // namespace Varn

namespace Tarvik
{
using OptionList = Varn::Vector<Varn::UtfString>;

extern const OptionList AMBIENT_OCCLUSION_OPTIONS;
extern const OptionList ANTI_ALIASING_OPTIONS;
extern const OptionList QUALITY_NAMES_FOUR;
extern const OptionList QUALITY_LABELS_FOUR;
extern const OptionList QUALITY_NAMES_THREE;
extern const OptionList QUALITY_LABELS_THREE;
extern const OptionList PRESET_NAMES;
extern const OptionList PRESET_LABELS;
extern const OptionList WINDOW_MODE_VALUES;
extern const OptionList WINDOW_MODE_LABELS;
extern const OptionList SWITCH_VALUES;
extern const OptionList SWITCH_LABELS;
extern const OptionList TEXTURE_FILTERING_OPTIONS;

// Shadow texture size and depth biases of one shadow quality level.
struct TextureSizeSetting
{
    float slopeBias;
    float constBias;
    uint32_t height;
    uint32_t width;
};

// Debris parts of one density level.
struct QualitySetting
{
    // Chance (0..1) that a part spawns its effect.
    float effectChance;
    int32_t maxNumber;
    float lifetime;
};

// The value of a setting that makes the reader take each number from a key
// of its own; compared byte for byte ("Custom" is a level name like any other).
extern const char* const CUSTOM_LEVEL;

// The readers of the level tables: the setting's value from the
// configuration (with its default), the per-key numbers for "custom",
// otherwise the table's row.
uint64_t ReadTextureMipSkip(const Varn::Config& config);
uint64_t ReadTextureAnisotropy(const Varn::Config& config);
TextureSizeSetting ReadShadowQuality(const Varn::Config& config);
int32_t ReadEffectsLimit(const Varn::Config& config);
QualitySetting ReadPartsDensity(const Varn::Config& config);
} // namespace Tarvik
