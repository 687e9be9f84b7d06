#include "varn/app/config/Config.h"
#include "varn/container/Map.h"

#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/StreamUtils.h"
#include "varn/data/StreamLines.h"
#include "varn/input/InputEvent.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace Varn
{
namespace
{
// Guards the callback tables of every Config. Not recursive: a change
// callback runs under it and must not register, unregister or set.
std::mutex g_callbackLock;

// The main configuration. The pointer mirror lets Instance read it without
// the lock; the counted reference keeps it alive and is dropped by Release
// or, failing that, when the program exits.
std::mutex g_mainLock;
IntrusivePtr<Config> g_main;
std::atomic<Config*> g_mainPointer{nullptr};

const char* const BLANKS = " \t";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The callback entry of key in a table sorted by key, or end.
template <class Table>
auto FindCallback(Table& table, const UtfString& key)
{
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const UtfString& k) { return entry.m_key < k; });
    return it != table.end() && it->m_key == key ? it : table.end();
}

// A decimal integer of type T: an optional sign and at least one digit, and
// nothing else. Any other text, and a value outside T's range, gives 0.
template <class T>
T ParseInteger(const UtfString& text)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        return 0;
    // Accumulate towards the sign so that the type's minimum fits.
    T value = 0;
    for (; pos < text.size(); ++pos)
    {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return 0;
        const T digit = static_cast<T>(c - '0');
        if (negative)
        {
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return 0;
            value = static_cast<T>(value * 10 - digit);
        }
        else
        {
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return 0;
            value = static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

// A key as a set line writes it: bare, unless it would not read back as one
// word (empty, or holding a blank, a tab or a leading quote).
UtfString KeyWord(const UtfString& key)
{
    if (key.empty() || key.find_first_of(BLANKS) != UtfString::npos || key[0] == '"')
        return Config::QuoteWord(key);
    return key;
}
} // namespace

// ---- ConfigProxyInterface ----

bool ConfigProxyInterface::FilterSet(const UtfString& key, const UtfString& value, UtfString& outKey,
                                     UtfString& outValue)
{
    outKey = key;
    outValue = value;
    return false;
}

bool ConfigProxyInterface::Get(const UtfString&, UtfString&, UtfString&)
{
    return false;
}

// ---- Config ----

Config::Config() = default;

Config::Config(const Config& other) : RefCounter(other)
{
    other.GetValues(m_tree);
}

Config& Config::operator=(const Config& other)
{
    CopyValues(other);
    return *this;
}

Config::~Config() = default;

void Config::TakeProxies(ProxySnapshot& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    out.assign(m_proxies.begin(), m_proxies.end());
}

bool Config::GetTreeValue(const UtfString& key, UtfString& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    const PTree* node = m_tree.FindChild(key);
    if (node == nullptr)
        return false;
    out = node->Value();
    return true;
}

bool Config::GetString(const UtfString& key, UtfString& out, const UtfString& def) const
{
    UtfString workingKey(key);
    ProxySnapshot proxies;
    TakeProxies(proxies);
    // Every proxy is asked; each one that answers overwrites the text, so the
    // one added last wins.
    bool answered = false;
    for (const IntrusivePtr<ConfigProxyInterface>& proxy : proxies)
    {
        if (proxy->Get(key, workingKey, out))
            answered = true;
    }
    if (answered)
        return true;
    if (GetTreeValue(workingKey, out))
        return true;
    out = def;
    return false;
}

bool Config::GetString(const char* key, UtfString& out, const UtfString& def) const
{
    return GetString(UtfString(key), out, def);
}

bool Config::GetString(const std::string& key, UtfString& out, const UtfString& def) const
{
    return GetString(UtfString(key.data(), key.size()), out, def);
}

template <>
bool Config::GetValue<int32_t>(const UtfString& key, int32_t& out, const int32_t& def) const
{
    UtfString text;
    if (!GetString(key, text, UtfString()))
    {
        out = def;
        return false;
    }
    out = ParseInteger<int32_t>(text);
    return true;
}

template <>
bool Config::GetValue<int64_t>(const UtfString& key, int64_t& out, const int64_t& def) const
{
    UtfString text;
    if (!GetString(key, text, UtfString()))
    {
        out = def;
        return false;
    }
    out = ParseInteger<int64_t>(text);
    return true;
}

template <>
bool Config::GetValue<float>(const UtfString& key, float& out, const float& def) const
{
    UtfString text;
    if (!GetString(key, text, UtfString()))
    {
        out = def;
        return false;
    }
    out = ParseFloat(text);
    return true;
}

template <>
bool Config::GetValue<bool>(const UtfString& key, bool& out, const bool& def) const
{
    UtfString text;
    if (!GetString(key, text, UtfString()))
    {
        out = def;
        return false;
    }
    out = !text.empty() && text.back() == '1';
    return true;
}

bool Config::GetFloat(const UtfString& key, float& out, float def) const
{
    return GetValue<float>(key, out, def);
}

bool Config::GetFloat(const char* key, float& out, float def) const
{
    return GetValue<float>(UtfString(key), out, def);
}

bool Config::GetFloat(const std::string& key, float& out, float def) const
{
    return GetValue<float>(key, out, def);
}

float Config::ParseFloat(const UtfString& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

bool Config::HasValue(const UtfString& key) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_tree.FindChild(key) != nullptr;
}

void Config::GetTopLevelKeys(Vector<UtfString>& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const PTree::Child& entry : m_tree)
        out.push_back(entry.first);
}

void Config::GetValues(PTree& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    out = m_tree;
}

void Config::Set(const UtfString& key, const UtfString& value)
{
    UtfString workingKey(key);
    UtfString workingValue(value);
    ProxySnapshot proxies;
    TakeProxies(proxies);
    for (const IntrusivePtr<ConfigProxyInterface>& proxy : proxies)
        proxy->FilterSet(key, value, workingKey, workingValue);

    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_tree.PutValue(workingKey, workingValue);
    }

    // The value is readable before its callback runs.
    std::lock_guard<std::mutex> lock(g_callbackLock);
    for (auto it = FindCallback(m_callbacks, workingKey); it != m_callbacks.end() && it->m_key == workingKey;
         ++it)
    {
        if (it->m_callback)
            it->m_callback(workingValue);
    }
}

void Config::SetInt(const UtfString& key, int32_t value)
{
    Set(key, UtfString::Format("%d", static_cast<int>(value)));
}

UtfString Config::FormatFloat(float value)
{
    return UtfString::Format("%.*g", 9, static_cast<double>(value));
}

void Config::SetFloat(const UtfString& key, float value)
{
    Set(key, FormatFloat(value));
}

void Config::Set(const UtfString& key, const char* value)
{
    Set(key, UtfString(value));
}

void Config::Set(const char* key, const UtfString& value)
{
    Set(UtfString(key), value);
}

void Config::Set(const char* key, const char* value)
{
    Set(UtfString(key), UtfString(value));
}

void Config::Set(const std::string& key, const UtfString& value)
{
    Set(UtfString(key.data(), key.size()), value);
}

void Config::Set(const std::string& key, const char* value)
{
    Set(UtfString(key.data(), key.size()), UtfString(value));
}

Config::CallbackHandle Config::RegisterCallback(const char* key, ChangeCallback callback)
{
    static std::atomic<CallbackHandle> s_lastHandle{INVALID_CALLBACK};
    const CallbackHandle handle = ++s_lastHandle;
    const UtfString name(key);
    std::lock_guard<std::mutex> lock(g_callbackLock);
    // After the key's last entry: watchers run in registration order.
    auto it =
        std::upper_bound(m_callbacks.begin(), m_callbacks.end(), name,
                         [](const UtfString& k, const CallbackEntry& entry) { return k < entry.m_key; });
    m_callbacks.insert(it, CallbackEntry{name, handle, std::move(callback)});
    return handle;
}

bool Config::UnregisterCallback(CallbackHandle handle)
{
    if (handle == INVALID_CALLBACK)
        return false;
    ChangeCallback removed;
    {
        std::lock_guard<std::mutex> lock(g_callbackLock);
        const auto it =
            std::find_if(m_callbacks.begin(), m_callbacks.end(),
                         [handle](const CallbackEntry& entry) { return entry.m_handle == handle; });
        if (it == m_callbacks.end())
            return false;
        // Destroyed outside the lock: a function object's destructor may do anything.
        removed.swap(it->m_callback);
        m_callbacks.erase(it);
    }
    return true;
}

size_t Config::GetCallbackCount(const char* key) const
{
    const UtfString name(key);
    std::lock_guard<std::mutex> lock(g_callbackLock);
    size_t count = 0;
    for (auto it = FindCallback(m_callbacks, name); it != m_callbacks.end() && it->m_key == name; ++it)
        ++count;
    return count;
}

void Config::AddProxy(const IntrusivePtr<ConfigProxyInterface>& proxy)
{
    if (!proxy)
        return;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_proxies.push_back(proxy);
}

void Config::Clear()
{
    PTree old;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        std::swap(old, m_tree);
    }
}

void Config::CopyValues(const Config& other)
{
    if (&other == this)
        return;
    // Copied first, then swapped in: never two Config locks at once.
    PTree copy;
    other.GetValues(copy);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    std::swap(copy, m_tree);
}

void Config::CollectLeafKeys(const PTree& tree, Vector<UtfString>& out)
{
    tree.CollectLeafPaths(out, UtfString());
}

Config& Config::GetDifference(const Config& base, Config& out) const
{
    PTree mine;
    PTree theirs;
    GetValues(mine);
    base.GetValues(theirs);

    Vector<UtfString> keys;
    CollectLeafKeys(mine, keys);
    Vector<std::pair<UtfString, UtfString>> changed;
    const UtfString empty;
    for (const UtfString& key : keys)
    {
        const PTree* a = mine.FindChild(key);
        const PTree* b = theirs.FindChild(key);
        const UtfString& textA = a != nullptr ? a->Value() : empty;
        const UtfString& textB = b != nullptr ? b->Value() : empty;
        if (textA != textB)
            changed.emplace_back(key, textA);
    }

    out.Clear();
    for (const auto& entry : changed)
        out.Set(entry.first, entry.second);
    return out;
}

PTree& Config::GetEffectiveValues(PTree& out) const
{
    Vector<UtfString> keys;
    GetTopLevelKeys(keys);
    out.Clear();
    UtfString value;
    for (const UtfString& key : keys)
    {
        GetString(key, value, UtfString());
        out.AddChild(key, value);
    }
    return out;
}

IntrusivePtr<Config> Config::Acquire()
{
    std::lock_guard<std::mutex> lock(g_mainLock);
    if (!g_main)
    {
        g_main = new Config();
        g_mainPointer.store(g_main.get(), std::memory_order_release);
    }
    return g_main;
}

Config* Config::Instance()
{
    return g_mainPointer.load(std::memory_order_acquire);
}

Config* Config::GetInstance()
{
    return Instance();
}

void Config::Release()
{
    IntrusivePtr<Config> previous;
    {
        std::lock_guard<std::mutex> lock(g_mainLock);
        g_mainPointer.store(nullptr, std::memory_order_release);
        previous.Swap(g_main);
    }
}

// ---- Files ----

void Config::SplitWords(const UtfString& line, Vector<UtfString>& words)
{
    words.clear();
    const size_t size = line.size();
    size_t pos = 0;
    while (pos < size)
    {
        if (IsBlank(line[pos]))
        {
            ++pos;
            continue;
        }
        UtfString word;
        if (line[pos] == '"')
        {
            // A quoted word: up to the closing quote, or the end of the line
            // when there is none. Two quotes in a row inside it are one
            // literal quote; right after the opening quote a single quote
            // closes the empty word.
            ++pos;
            while (pos < size)
            {
                if (line[pos] != '"')
                {
                    word.push_back(line[pos++]);
                    continue;
                }
                if (pos + 1 < size && line[pos + 1] == '"')
                {
                    word.push_back('"');
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
        }
        else
        {
            while (pos < size && !IsBlank(line[pos]))
                word.push_back(line[pos++]);
        }
        words.push_back(std::move(word));
    }
}

UtfString Config::QuoteWord(const UtfString& word)
{
    UtfString quoted;
    quoted.reserve(word.size() + 2);
    quoted.push_back('"');
    for (char c : word)
    {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

void Config::Load(Config& config, IOStream& stream)
{
    // Keyword -> what its lines do. A set or bind line needs its two words.
    Map<UtfString, LineHandler> handlers;
    handlers[UtfString("set")] = [&config](const Vector<UtfString>& words)
    {
        if (words.size() < 3)
            return false;
        config.Set(words[1], words[2]);
        return true;
    };
    // Bind lines go to the one console binder whichever Config loads them.
    handlers[UtfString("bind")] = [](const Vector<UtfString>& words)
    {
        if (words.size() < 3)
            return false;
        Binder& binder = Console::Instance().GetBinder();
        const KeyCode code = binder.GetKeyCode(words[1]);
        if (code != KEY_UNKNOWN)
            binder.Bind(code, words[2]);
        return true;
    };

    // The whole stream first, then its non-empty lines.
    MemoryStream text;
    CopyStream(text, stream, INT32_MAX);
    text.Seek(0, 0);
    Vector<UtfString> lines;
    ReadLines(text, lines);

    Vector<UtfString> words;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SplitWords(lines[i], words);
        if (words.empty())
            continue;
        const auto handler = handlers.find(words[0]);
        if (handler != handlers.end() && handler->second(words))
            continue;
        if (enable_logs)
        {
            UtfString message("Invalid config entry in line ");
            message += UtfString::FromUInt(static_cast<uint32_t>(i + 1));
            message += ":\n";
            message += lines[i];
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
    }
}

void Config::WriteSetLines(const Config& config, Vector<UtfString>& lines)
{
    PTree values;
    config.GetValues(values);
    for (const PTree::Child& entry : values)
    {
        UtfString line("set ");
        line += KeyWord(entry.first);
        line += ' ';
        line += QuoteWord(entry.second.Value());
        lines.push_back(std::move(line));
    }
}

bool Config::Save(const Config& config, IOStream& stream, const Config* base)
{
    Vector<UtfString> lines;
    if (base != nullptr)
    {
        Config difference;
        config.GetDifference(*base, difference);
        WriteSetLines(difference, lines);
    }
    else
    {
        WriteSetLines(config, lines);
    }
    Console::Instance().GetBinder().WriteBindLines(lines);
    return WriteLines(stream, lines);
}
} // namespace Varn
