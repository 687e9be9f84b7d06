#pragma once
// The GUI's dictionary: the localisation tables (one text per language for
// every text id), the language list and the current language, the fonts of
// each language, the text variables that texts show as "${name}" and the
// text items subscribed to them, and the ids of the loading-screen tooltips.
//
// Threads: every table is guarded by one recursive lock, and results are
// copies. Setting a variable does not touch the subscribed items (they belong
// to their scene's thread): it marks them, and each scene rebuilds its marked
// items at its next update (RebuildMarkedItems).
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Varn
{
class Font;
class GuiItem;
class GuiScene;

class Dictionary
{
public:
    static void CreateInstance();
    static void DestroyInstance();
    // Null before CreateInstance and after DestroyInstance.
    static Dictionary* Instance();

    Dictionary() = default;
    // Drops the "languages" callback, so a later change of the key finds no
    // dictionary.
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // The first call reads "gui/locale.kvp", picks the language (the
    // platform's, or the configuration key "languages") and follows later
    // changes of that key; later calls do nothing.
    void Load();
    // Load's steps with the platform's language code given: the codes of
    // the locale file (null: the file is missing, logged), then the language
    // of the code or of the configuration, which is followed from then on.
    void SelectLanguage(SeekableStream* localeFile, const UtfString& platformCode);
    // Reads a localisation table: lines of fields split at any of the
    // separator characters, the first line naming the language columns.
    // 0, or -1 when the header has fewer than two fields.
    int32_t LoadCsv(SeekableStream& stream, const UtfString& separators, const UtfString& source);
    // True when the id has a text in the current language. Otherwise (and
    // for an empty text when falling back) the output is the id itself.
    bool Translate(const UtfString& id, UtfString& out, bool fallBack) const;
    bool SetLanguage(const UtfString& name);
    bool FindLanguage(const UtfString& name, uint32_t& index) const;
    // The font of that name for the current language (a font name that is
    // also a text id names one font per language); null when not loaded.
    IntrusivePtr<Font> GetLocalizedFont(IdString font);
    // A tooltip id chosen at random; empty when there are none.
    UtfString GetRandomTooltip() const;

    Vector<UtfString> GetLanguages() const;
    uint32_t GetCurrentLanguage() const { return m_currentLanguage.load(); }

    // Text variables.
    bool AddVariable(const UtfString& name, const UtfString& value);
    bool SetVariable(const UtfString& name, const UtfString& value);
    void SetOrAddVariable(const UtfString& name, const UtfString& value);
    // The value; for an undeclared name (logged) the name itself.
    UtfString GetVariable(const UtfString& name) const;
    bool HasVariable(const UtfString& name) const;
    void AddVariableItem(const UtfString& name, GuiItem* item);
    void RemoveVariableItem(const UtfString& name, GuiItem* item);

    // Rebuilds (and re-places) the items of the scene that a variable change
    // marked, in the order they were marked. The scene calls it on its own
    // thread at every update; items of other scenes stay marked.
    void RebuildMarkedItems(const GuiScene* scene);
    // Whether the item waits for a rebuild.
    bool IsMarked(const GuiItem* item) const;

private:
    void RegisterTextVariables(const UtfString& text);
    void AddText(const UtfString& id, Vector<UtfString>&& texts);
    // Marks the items subscribed to the variable for their scene's update.
    void RefreshVariableItems(const UtfString& name);
    void ApplyLanguage(const UtfString& name);

    Map<UtfString, Vector<UtfString>> m_texts;
    mutable std::recursive_mutex m_lock;
    Vector<UtfString> m_languages;
    std::atomic<uint32_t> m_currentLanguage{0};
    Map<UtfString, UtfString> m_variables;
    Map<UtfString, UtfString> m_languageCodes;
    Map<UtfString, Vector<GuiItem*>> m_subscriptions;
    Vector<UtfString> m_tooltips;
    std::atomic<bool> m_languagesInitialised{false};
    // The language key's watcher; INVALID_CALLBACK while none is registered.
    uint64_t m_languageCallback = 0;
    Map<IdString, Vector<IdString>> m_fontCache;
    Vector<GuiItem*> m_marked;
};
} // namespace Varn
