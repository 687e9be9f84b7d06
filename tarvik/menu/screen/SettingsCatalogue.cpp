#include "tarvik/menu/screen/SettingsCatalogue.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/data/PTreeReaderKvp.h"

#include <algorithm>
#include <cstring>

namespace Tarvik
{
const OptionList SETTINGS_TABS = {"gameplay", "graphics", "advance_graphics", "sound"};
const OptionList SETTINGS_TAB_TEXT_IDS = {"gui/menu/settings_tab_gameplay", "gui/menu/settings_tab_graphics",
                                          "gui/menu/settings_tab_graphics_advanced",
                                          "gui/menu/settings_tab_sound"};

namespace
{
SettingsListEntry CatalogueListEntry(const char* textId, const OptionList& values, const OptionList& labels,
                                     const char* defaultValue, bool external = false)
{
    SettingsListEntry entry;
    entry.m_textId = textId;
    entry.m_values = values;
    entry.m_labelIds = labels;
    entry.m_defaultValue = defaultValue;
    entry.m_externalValue = external;
    return entry;
}

SettingsListEntry CatalogueSwitchEntry(const char* textId, const char* defaultValue, bool external = false)
{
    return CatalogueListEntry(textId, SWITCH_VALUES, SWITCH_LABELS, defaultValue, external);
}

SettingsListTable MakeCatalogueListEntries()
{
    SettingsListTable table;
    table["full_screen"] = CatalogueListEntry("gui/menu/settings_launcher_fullscreen", WINDOW_MODE_VALUES,
                                              WINDOW_MODE_LABELS, "1");
    table["video_mode"] =
        CatalogueListEntry("gui/menu/settings_video_mode", OptionList(), OptionList(), "1920x1080:32");
    table["vsync"] = CatalogueSwitchEntry("gui/menu/settings_launcher_vsync", "1");
    table["g_show_hud"] = CatalogueSwitchEntry("gui/menu/settings_show_hud", "1");
    table["g_shadowplay"] = CatalogueSwitchEntry("gui/menu/settings_shadowplay", "1");
    table["r_ambient_occlusion"] = CatalogueListEntry(
        "gui/menu/settings_ambient_occlusion", AMBIENT_OCCLUSION_OPTIONS, AMBIENT_OCCLUSION_OPTIONS, "hbao");
    table["r_anti_aliasing"] = CatalogueListEntry("gui/menu/settings_anti_aliasing", ANTI_ALIASING_OPTIONS,
                                                  ANTI_ALIASING_OPTIONS, "none");
    table["r_shadow_quality"] = CatalogueListEntry("gui/menu/settings_shadow_quality", QUALITY_NAMES_FOUR,
                                                   QUALITY_LABELS_FOUR, "high");
    table["r_textures_quality"] = CatalogueListEntry("gui/menu/settings_texture_quality", QUALITY_NAMES_THREE,
                                                     QUALITY_LABELS_THREE, "high");
    table["r_textures_filtering"] = CatalogueListEntry(
        "gui/menu/settings_texture_filtering", TEXTURE_FILTERING_OPTIONS, TEXTURE_FILTERING_OPTIONS, "x16");
    table["g_parts_density"] = CatalogueListEntry("gui/menu/settings_parts_density", QUALITY_NAMES_THREE,
                                                  QUALITY_LABELS_THREE, "high");
    table["g_effects_density"] = CatalogueListEntry("gui/menu/settings_effects_density", QUALITY_NAMES_THREE,
                                                    QUALITY_LABELS_THREE, "high");
    table["g_water_simulation"] = CatalogueSwitchEntry("gui/menu/settings/water_simulation", "1");
    table["r_water_reflections"] = CatalogueSwitchEntry("gui/menu/settings/water_reflections", "0");
    table["graphic_preset"] =
        CatalogueListEntry("gui/menu/settings_preset", PRESET_NAMES, PRESET_LABELS, "high", true);
    table["vibrations"] = CatalogueSwitchEntry("gui/menu/settings_vibration", "1");
    table["camera_shake"] = CatalogueSwitchEntry("gui/menu/settings_camera_shake", "1", true);
    table["healthbar_player"] = CatalogueSwitchEntry("gui/menu/settings_healthbar_player", "1", true);
    table["healthbar_units"] = CatalogueSwitchEntry("gui/menu/settings_healthbar_units", "1", true);
    table["healthbar_towers"] = CatalogueSwitchEntry("gui/menu/settings_healthbar_towers", "1", true);
    table["healthbar_bosses"] = CatalogueSwitchEntry("gui/menu/settings_healthbar_bosses", "1", true);
    table["laser_autoaim"] = CatalogueSwitchEntry("gui/menu/settings_laser_autoaim", "1", true);
    return table;
}

SettingsSliderEntry CatalogueSliderEntry(const char* textId, float minimum, float maximum, float step,
                                         bool external)
{
    SettingsSliderEntry entry;
    entry.m_textId = textId;
    entry.m_minimum = minimum;
    entry.m_maximum = maximum;
    entry.m_step = step;
    entry.m_defaultValue = 1.0f;
    entry.m_externalValue = external;
    return entry;
}

SettingsSliderTable MakeCatalogueSliderEntries()
{
    SettingsSliderTable table;
    table["volume_music"] = CatalogueSliderEntry("gui/menu/settings_music", 0.0f, 1.0f, 0.1f, false);
    table["volume_sfx"] = CatalogueSliderEntry("gui/menu/settings_sound_fx", 0.0f, 1.0f, 0.1f, false);
    table["volume_dialog"] = CatalogueSliderEntry("gui/menu/settings_speech", 0.0f, 1.0f, 0.1f, false);
    table["mouse_sensitivity"] =
        CatalogueSliderEntry("gui/menu/settings_mouse_sensitivity", 0.01f, 8.0f, 0.2f, true);
    return table;
}

SettingsButtonTable MakeCatalogueButtonEntries()
{
    SettingsButtonTable table;
    table["r_gamma"] = SettingsButtonEntry{"gui/menu/settings_gamma", "gui/menu/gamma"};
    table["r_screen_size"] = SettingsButtonEntry{"gui/menu/settings_screen_size", "gui/menu/screen_size"};
    return table;
}

const char* const CATALOGUE_CHINA_LANGUAGES[] = {"CHINESE_SP", "CHINESE_TR"};
const char* const CATALOGUE_LANGUAGE_LABEL = "gui/menu/settings_language";
const char* const CATALOGUE_NO_PRESET_VALUE = "error";
} // namespace

SettingsListTable SETTINGS_LIST_ENTRIES;
const SettingsSliderTable SETTINGS_SLIDER_ENTRIES = MakeCatalogueSliderEntries();
const SettingsButtonTable SETTINGS_BUTTON_ENTRIES = MakeCatalogueButtonEntries();
const char* const GRAPHIC_PRESETS_FILE = "scripts/config/graphic_presets.dat";

std::mutex& SettingsCatalogueLock()
{
    static std::mutex lock;
    return lock;
}

namespace
{
// The list table with its fixed entries. The shared option lists it copies
// are globals of another source, so it is filled at its first use rather
// than before main. The caller holds the catalogue's lock.
SettingsListTable& CatalogueListTable()
{
    static bool filled = false;
    if (!filled)
    {
        SettingsListTable fixed = MakeCatalogueListEntries();
        for (auto& entry : fixed)
            SETTINGS_LIST_ENTRIES.emplace(entry.first, entry.second);
        filled = true;
    }
    return SETTINGS_LIST_ENTRIES;
}
} // namespace

void ForEachSettingsListEntry(
    const boost::function<void(const Varn::UtfString&, const SettingsListEntry&)>& visit)
{
    SettingsListTable copy;
    {
        std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
        copy = CatalogueListTable();
    }
    for (const auto& entry : copy)
        visit(entry.first, entry.second);
}

bool FindSettingsListEntry(const Varn::UtfString& key, SettingsListEntry& out)
{
    std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
    const SettingsListTable::const_iterator found = CatalogueListTable().find(key);
    if (found == CatalogueListTable().end())
        return false;
    out = found->second;
    return true;
}

void CompleteDifficultyEntry(const OptionList& names, const OptionList& localizations,
                             const Varn::UtfString& current)
{
    std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
    const bool existed = CatalogueListTable().find("difficulty") != CatalogueListTable().end();
    SettingsListEntry& entry = CatalogueListTable()["difficulty"];
    if (!existed)
    {
        entry.m_textId = "COMMON_Change_Difficulty";
        entry.m_restartMission = true;
        entry.m_externalValue = true;
    }
    entry.m_values = names;
    entry.m_labelIds = localizations;
    entry.m_defaultValue = current;
}

void CompleteLanguagesEntry(const OptionList& languages, const Varn::UtfString& current, bool china)
{
    std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
    const bool existed = CatalogueListTable().find("languages") != CatalogueListTable().end();
    SettingsListEntry& entry = CatalogueListTable()["languages"];
    if (!existed)
        entry.m_textId = "gui/menu/settings_languages";
    entry.m_values.clear();
    if (china)
        entry.m_values.assign(std::begin(CATALOGUE_CHINA_LANGUAGES), std::end(CATALOGUE_CHINA_LANGUAGES));
    else
        entry.m_values = languages;
    entry.m_labelIds.assign(entry.m_values.size(), Varn::UtfString(CATALOGUE_LANGUAGE_LABEL));
    entry.m_defaultValue = current;
}

void SetLanguagesDefault(const Varn::UtfString& current)
{
    std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
    SettingsListEntry& entry = CatalogueListTable()["languages"];
    if (entry.m_textId.empty())
        entry.m_textId = "gui/menu/settings_languages";
    entry.m_defaultValue = current;
}

OptionList CollectVideoModes(const Varn::Vector<Varn::ScreenMode>& modes)
{
    OptionList values;
    for (const Varn::ScreenMode& mode : modes)
    {
        if (mode.bytesPerPixel != 4 || mode.width < 1024 || mode.height < 720)
            continue;
        // The display lists a size once per refresh rate; the setting names sizes.
        const Varn::UtfString value = Varn::UtfString::Format("%dx%d:32", mode.width, mode.height);
        if (std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(value);
    }
    std::sort(values.begin(), values.end(),
              [](const Varn::UtfString& a, const Varn::UtfString& b)
              { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return values;
}

void CompleteVideoModeEntry(const Varn::Vector<Varn::ScreenMode>& modes)
{
    const OptionList values = CollectVideoModes(modes);
    std::lock_guard<std::mutex> lock(SettingsCatalogueLock());
    const SettingsListTable::iterator found = CatalogueListTable().find("video_mode");
    if (found == CatalogueListTable().end())
        return;
    found->second.m_values = values;
    found->second.m_labelIds = values;
}

GraphicPresets ReadGraphicPresets(Varn::SeekableStream* stream)
{
    GraphicPresets presets;
    if (stream == nullptr)
        return presets;
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    if (!reader.Read(*stream))
    {
        Varn::Log((Varn::UtfString("Error: ") + GRAPHIC_PRESETS_FILE + " could not be read").c_str(),
                  VARN_SOURCE, __LINE__);
        return presets;
    }
    for (const auto& block : tree)
    {
        PresetPairs pairs;
        for (const auto& pair : block.second)
            pairs.emplace_back(pair.first, pair.second.Value());
        presets[block.first] = pairs;
    }
    return presets;
}

Varn::UtfString DetectGraphicPreset(const GraphicPresets& presets, const Varn::Config& config)
{
    for (const auto& preset : presets)
    {
        bool matches = true;
        for (const auto& pair : preset.second)
        {
            // A confirm writes only the values that differ from a setting's
            // default, so an absent setting reads as its default here;
            // otherwise a preset that keeps one default would never be
            // found again once chosen.
            SettingsListEntry entry;
            const Varn::UtfString absent = FindSettingsListEntry(pair.first, entry)
                                               ? entry.m_defaultValue
                                               : Varn::UtfString(CATALOGUE_NO_PRESET_VALUE);
            Varn::UtfString value;
            config.GetString(pair.first, value, absent);
            if (value != pair.second)
            {
                matches = false;
                break;
            }
        }
        if (matches)
            return preset.first;
    }
    return PRESET_NAMES.back();
}
} // namespace Tarvik
