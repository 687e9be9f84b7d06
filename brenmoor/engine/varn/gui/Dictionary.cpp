#include "varn/gui/Dictionary.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiUtils.h"
#include "varn/math/Random.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/user/steam/SignInSteam.h"

#include <algorithm>

namespace Varn
{
namespace
{
Dictionary* g_dictionary = nullptr;

const char* const LANGUAGES_KEY = "languages";
const char* const LOCALE_FILE = "gui/locale.kvp";

// The fields of a line split at every separator character; a separator at
// the very end makes no further field.
Vector<UtfString> SplitFields(const UtfString& line, const UtfString& separators)
{
    Vector<UtfString> fields;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (separators.find(UtfString(1, line[i])) == UtfString::npos)
            continue;
        fields.push_back(line.substr(start, i - start));
        start = i + 1;
    }
    if (start < line.size() || fields.empty())
        fields.push_back(line.substr(start));
    return fields;
}

// Every backslash followed by "n" becomes a line break.
void ReplaceLineBreaks(UtfString& text)
{
    for (size_t at = text.find("\\n"); at != UtfString::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
}

// The whole stream, from its current position.
UtfString ReadAll(SeekableStream& stream)
{
    UtfString bytes;
    char buffer[4096];
    for (;;)
    {
        const int32_t got = stream.Read(buffer, static_cast<int32_t>(sizeof(buffer)));
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

// The next line (without its "\n", every "\r" dropped); false at the end.
bool NextLine(const UtfString& bytes, size_t& at, UtfString& line)
{
    if (at >= bytes.size())
        return false;
    line.clear();
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n')
    {
        if (bytes[end] != '\r')
            line.push_back(bytes[end]);
        ++end;
    }
    at = end + 1;
    return true;
}
} // namespace

void Dictionary::CreateInstance()
{
    if (g_dictionary == nullptr)
        g_dictionary = new Dictionary();
}

void Dictionary::DestroyInstance()
{
    delete g_dictionary;
    g_dictionary = nullptr;
}

Dictionary* Dictionary::Instance()
{
    return g_dictionary;
}

Dictionary::~Dictionary()
{
    // The configuration outlives the GUI: its callback must not reach us.
    if (m_languageCallback != Config::INVALID_CALLBACK)
    {
        if (Config* config = Config::GetInstance())
            config->UnregisterCallback(m_languageCallback);
    }
}

void Dictionary::Load()
{
    if (m_languagesInitialised)
        return;
    IntrusivePtr<OgreDataStream> stream = OpenResourceStream(LOCALE_FILE);
    LocaleSteam locale;
    SelectLanguage(stream.get(), locale.language);
}

void Dictionary::SelectLanguage(SeekableStream* localeFile, const UtfString& platformCode)
{
    if (m_languagesInitialised.exchange(true))
        return;

    if (localeFile == nullptr)
        Log((UtfString("Missing file: ") + LOCALE_FILE).c_str(), VARN_SOURCE, __LINE__);
    else
    {
        PTree tree;
        PTreeReaderKvp(tree).Read(*localeFile);
        for (const PTree::Child& block : tree)
        {
            for (const PTree::Child& entry : block.second)
                m_languageCodes[entry.first] = block.first;
        }
    }

    const UtfString code = platformCode.empty() ? UtfString("english") : platformCode;
    UtfString detected("ENGLISH");
    auto exact = m_languageCodes.find(code);
    if (exact != m_languageCodes.end())
        detected = exact->second;
    else
    {
        auto bound = m_languageCodes.lower_bound(code.substr(0, 2));
        if (bound != m_languageCodes.end())
            detected = bound->second;
    }

    UtfString configured = detected;
    Config* config = Config::GetInstance();
    if (config != nullptr)
        config->GetString(LANGUAGES_KEY, configured, detected);
    ApplyLanguage(configured);
    if (config != nullptr)
    {
        config->UnregisterCallback(m_languageCallback);
        m_languageCallback =
            config->RegisterCallback(LANGUAGES_KEY, [this](const UtfString& value) { ApplyLanguage(value); });
    }
}

void Dictionary::ApplyLanguage(const UtfString& name)
{
    uint32_t index = 0;
    if (FindLanguage(name, index))
        m_currentLanguage.store(index);
}

bool Dictionary::SetLanguage(const UtfString& name)
{
    uint32_t index = 0;
    if (!FindLanguage(name, index))
        return false;
    m_currentLanguage.store(index);
    return true;
}

bool Dictionary::FindLanguage(const UtfString& name, uint32_t& index) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = std::find(m_languages.begin(), m_languages.end(), name);
    if (found == m_languages.end())
        return false;
    index = static_cast<uint32_t>(found - m_languages.begin());
    return true;
}

Vector<UtfString> Dictionary::GetLanguages() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_languages;
}

int32_t Dictionary::LoadCsv(SeekableStream& stream, const UtfString& separators, const UtfString& source)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const UtfString bytes = ReadAll(stream);
    size_t at = 0;
    UtfString line;
    NextLine(bytes, at, line);
    Vector<UtfString> header = SplitFields(line, separators);
    if (header.size() < 2)
        return -1;
    header.erase(header.begin());

    // Where each column of this file goes in the language list. The first
    // file names the languages; a later file may order its columns
    // differently or carry languages the game does not know.
    if (m_languages.empty())
        m_languages = header;
    Vector<int32_t> columnLanguage;
    for (const UtfString& name : header)
    {
        uint32_t index = 0;
        if (FindLanguage(name, index))
            columnLanguage.push_back(static_cast<int32_t>(index));
        else
        {
            columnLanguage.push_back(-1);
            Log(("Localization " + source + ": unknown language column " + name + " is dropped").c_str(),
                VARN_SOURCE, __LINE__);
        }
    }

    while (NextLine(bytes, at, line))
    {
        if (line.empty())
        {
            if (at < bytes.size())
                GuiUtils::LogOptional("Localization " + source + " ends at its first empty line", VARN_SOURCE,
                                      __LINE__);
            break;
        }
        Vector<UtfString> fields = SplitFields(line, separators);
        if (fields.size() < 2)
            continue;
        const UtfString id = fields.front();
        Vector<UtfString> texts(m_languages.size());
        for (size_t column = 0; column < header.size() && column + 1 < fields.size(); ++column)
        {
            if (columnLanguage[column] < 0)
                continue;
            UtfString& text = texts[static_cast<size_t>(columnLanguage[column])];
            text = fields[column + 1];
            ReplaceLineBreaks(text);
        }
        for (const UtfString& text : texts)
            RegisterTextVariables(text);
        AddText(id, std::move(texts));
        if (id.find("TOOLTIP/") != UtfString::npos)
            m_tooltips.push_back(id);
    }
    return 0;
}

void Dictionary::AddText(const UtfString& id, Vector<UtfString>&& texts)
{
    m_texts[id] = std::move(texts);
}

void Dictionary::RegisterTextVariables(const UtfString& text)
{
    size_t open = text.find("${");
    while (open != UtfString::npos)
    {
        const size_t close = text.find("}", open);
        if (close == UtfString::npos)
            break;
        const UtfString name = text.substr(open + 2, close - open - 2);
        if (!HasVariable(name))
            AddVariable(name, UtfString());
        open = text.find("${", close);
    }
}

bool Dictionary::Translate(const UtfString& id, UtfString& out, bool fallBack) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_texts.find(id);
    const uint32_t language = m_currentLanguage.load();
    if (found != m_texts.end() && language < found->second.size())
    {
        const UtfString& text = found->second[language];
        out = (text.empty() && fallBack) ? id : text;
        return true;
    }
    if (fallBack)
        out = id;
    return false;
}

IntrusivePtr<Font> Dictionary::GetLocalizedFont(IdString font)
{
    IdString chosen = font;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto cached = m_fontCache.find(font);
        if (cached == m_fontCache.end())
        {
            Vector<IdString> perLanguage;
            auto text = m_texts.find(UtfString(font.GetString()));
            if (text != m_texts.end())
            {
                for (const UtfString& name : text->second)
                    perLanguage.push_back(name.empty() ? font : IdString(name));
            }
            else
                perLanguage.assign(m_languages.size(), font);
            cached = m_fontCache.emplace(font, std::move(perLanguage)).first;
        }
        const uint32_t language = m_currentLanguage.load();
        if (language < cached->second.size())
            chosen = cached->second[language];
    }
    FontManager* manager = FontManager::GetInstance();
    if (manager == nullptr)
        return IntrusivePtr<Font>();
    return manager->FindAs<Font>(chosen.GetValue());
}

UtfString Dictionary::GetRandomTooltip() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_tooltips.empty())
        return UtfString();
    const uint32_t pick = Random::UniformInt(Random::GetEngine(), static_cast<uint32_t>(m_tooltips.size()));
    return m_tooltips[pick];
}

bool Dictionary::AddVariable(const UtfString& name, const UtfString& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_variables.count(name) != 0)
    {
        GuiUtils::LogOptional("Variable with name " + name + " already exists", VARN_SOURCE, __LINE__);
        return false;
    }
    m_variables[name] = value;
    m_subscriptions[name].clear();
    return true;
}

bool Dictionary::SetVariable(const UtfString& name, const UtfString& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_variables.find(name);
    if (found == m_variables.end())
    {
        GuiUtils::LogOptional("Variable with name " + name + " doesn't exist!", VARN_SOURCE, __LINE__);
        return false;
    }
    found->second = value;
    RefreshVariableItems(name);
    return true;
}

void Dictionary::SetOrAddVariable(const UtfString& name, const UtfString& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_variables.find(name);
    if (found != m_variables.end())
    {
        found->second = value;
        RefreshVariableItems(name);
        return;
    }
    m_variables[name] = value;
    m_subscriptions[name].clear();
}

UtfString Dictionary::GetVariable(const UtfString& name) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_variables.find(name);
    if (found != m_variables.end())
        return found->second;
    GuiUtils::LogOptional("Variable with name " + name + " doesn't exist!", VARN_SOURCE, __LINE__);
    return name;
}

bool Dictionary::HasVariable(const UtfString& name) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_variables.count(name) != 0;
}

void Dictionary::AddVariableItem(const UtfString& name, GuiItem* item)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto list = m_subscriptions.find(name);
    if (list == m_subscriptions.end())
    {
        GuiUtils::LogOptional("Variable with name " + name + " doesn't exist", VARN_SOURCE, __LINE__);
        return;
    }
    if (std::find(list->second.begin(), list->second.end(), item) != list->second.end())
    {
        GuiUtils::LogOptional("Variable " + name + " already has item " + item->GetName(), VARN_SOURCE,
                              __LINE__);
        return;
    }
    list->second.push_back(item);
}

void Dictionary::RemoveVariableItem(const UtfString& name, GuiItem* item)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto list = m_subscriptions.find(name);
    if (list == m_subscriptions.end())
    {
        GuiUtils::LogOptional("Variable with name " + name + " doesn't exist", VARN_SOURCE, __LINE__);
        return;
    }
    Vector<GuiItem*>& items = list->second;
    auto kept = std::remove(items.begin(), items.end(), item);
    if (kept == items.end())
        GuiUtils::LogOptional("Variable " + name + " doesnt have item " + item->GetName(), VARN_SOURCE,
                              __LINE__);
    items.erase(kept, items.end());

    // An item that shows no variable any more (or is going away) must not
    // be rebuilt later from a stale mark.
    for (const auto& subscription : m_subscriptions)
    {
        const Vector<GuiItem*>& others = subscription.second;
        if (std::find(others.begin(), others.end(), item) != others.end())
            return;
    }
    m_marked.erase(std::remove(m_marked.begin(), m_marked.end(), item), m_marked.end());
}

void Dictionary::RefreshVariableItems(const UtfString& name)
{
    auto list = m_subscriptions.find(name);
    if (list == m_subscriptions.end())
        return;
    for (GuiItem* item : list->second)
    {
        if (std::find(m_marked.begin(), m_marked.end(), item) == m_marked.end())
            m_marked.push_back(item);
    }
}

void Dictionary::RebuildMarkedItems(const GuiScene* scene)
{
    Vector<GuiItem*> mine;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_marked.empty())
            return;
        auto others = std::stable_partition(m_marked.begin(), m_marked.end(),
                                            [scene](GuiItem* item) { return item->GetScene() != scene; });
        mine.assign(others, m_marked.end());
        m_marked.erase(others, m_marked.end());
    }
    // Outside the lock: the items belong to this thread, and a rebuild calls
    // back into the dictionary.
    for (GuiItem* item : mine)
    {
        item->RebuildGeometry();
        item->UpdateTransform();
    }
}

bool Dictionary::IsMarked(const GuiItem* item) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return std::find(m_marked.begin(), m_marked.end(), item) != m_marked.end();
}
} // namespace Varn
