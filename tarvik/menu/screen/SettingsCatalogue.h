#pragma once
// What the settings screen can show: for every setting its key, the text id
// of its row, the kind of row, the values it takes with their labels, its
// default and where its value is kept. The tables are built before main and
// shared by the front end's and the mission's settings screens; the
// entries that depend on the running game (difficulties, languages, video
// modes) are added or refreshed when a screen is built, under the
// catalogue's lock, and stay for the rest of the run.
#include "tarvik/app/OptionTables.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <boost/function/function2.hpp>

#include <mutex>
#include <utility>

namespace Varn
{
class Config;
class SeekableStream;
struct ScreenMode;
} // namespace Varn

namespace Tarvik
{
// A row whose value is one of a list of options; {"1","0"} is a switch.
struct SettingsListEntry
{
    Varn::UtfString m_textId;
    // Stored values in display order; each also names its option button.
    OptionList m_values;
    OptionList m_labelIds;
    Varn::UtfString m_defaultValue;
    // A confirmed change restarts the running mission.
    bool m_restartMission = false;
    // Kept elsewhere than under its key (player record, difficulty,
    // detected preset); the screen supplies the current value.
    bool m_externalValue = false;
};

struct SettingsSliderEntry
{
    Varn::UtfString m_textId;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_step = 0.1f;
    float m_defaultValue = 1.0f;
    bool m_restartMission = false;
    bool m_externalValue = false;
};

// A row that opens another screen.
struct SettingsButtonEntry
{
    Varn::UtfString m_textId;
    Varn::UtfString m_screenName;
};

using SettingsListTable = Varn::Map<Varn::UtfString, SettingsListEntry>;
using SettingsSliderTable = Varn::Map<Varn::UtfString, SettingsSliderEntry>;
using SettingsButtonTable = Varn::Map<Varn::UtfString, SettingsButtonEntry>;

// The tab names (also their buttons' names) and their buttons' text ids.
extern const OptionList SETTINGS_TABS;
extern const OptionList SETTINGS_TAB_TEXT_IDS;

// Reached only through the functions below, under SettingsCatalogueLock
// (screens add the entries of the running game on their menus' threads).
extern SettingsListTable SETTINGS_LIST_ENTRIES;
extern const SettingsSliderTable SETTINGS_SLIDER_ENTRIES;
extern const SettingsButtonTable SETTINGS_BUTTON_ENTRIES;
std::mutex& SettingsCatalogueLock();

// A copy of the list entry of the key; false when there is none.
bool FindSettingsListEntry(const Varn::UtfString& key, SettingsListEntry& out);
// Every list entry, from a copy taken under the lock, in key order.
void ForEachSettingsListEntry(
    const boost::function<void(const Varn::UtfString&, const SettingsListEntry&)>& visit);

// The catalogue's entries of the running game.
// "difficulty": the difficulty definitions' names in order, their
// localisation keys as labels, the current difficulty as default.
void CompleteDifficultyEntry(const OptionList& names, const OptionList& localizations,
                             const Varn::UtfString& current);
// "languages": the given languages ("CHINESE_SP" and "CHINESE_TR" in the
// "china" variant), each labelled "gui/menu/settings_language", the current
// language as default.
void CompleteLanguagesEntry(const OptionList& languages, const Varn::UtfString& current, bool china);
// The default of "languages" (created when missing).
void SetLanguagesDefault(const Varn::UtfString& current);
// "video_mode": the display's 32-bit modes of at least 1024 by 720 as
// "%dx%d:32", each size once, in byte-wise order; labelled by themselves.
void CompleteVideoModeEntry(const Varn::Vector<Varn::ScreenMode>& modes);
OptionList CollectVideoModes(const Varn::Vector<Varn::ScreenMode>& modes);

// The graphics presets: preset name -> (setting key, value) pairs in file order.
using PresetPairs = Varn::Vector<std::pair<Varn::UtfString, Varn::UtfString>>;
using GraphicPresets = Varn::Map<Varn::UtfString, PresetPairs>;
extern const char* const GRAPHIC_PRESETS_FILE;
// Each top-level block of the KVP text is a preset; a later block of a name
// replaces the earlier one. No stream, or text that does not read, gives
// no presets (logged).
GraphicPresets ReadGraphicPresets(Varn::SeekableStream* stream);
// The first preset, in name order, whose every pair the configuration holds
// (an absent setting reads as its default, a key that is no setting as
// "error"); "custom" when none matches.
Varn::UtfString DetectGraphicPreset(const GraphicPresets& presets, const Varn::Config& config);
} // namespace Tarvik
