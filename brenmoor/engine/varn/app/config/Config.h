#pragma once
// The store of named settings of the whole program, and its files.
//
// Every value is text; the typed getters convert it on every read. A Config
// holds a value tree (keys are tree paths: "." nests), a table of change
// callbacks (any number per key, called after that key is set, in the order
// they were registered; each is removed by the handle its registration
// gave, so one watcher never drops another's) and an ordered list
// of proxies that may answer a key before the tree is consulted (the command
// line and the developer file are proxies).
//
// Threads: any thread may read and write values. Each Config guards its tree
// and its proxy list with a reader-writer lock of its own; no proxy and no
// callback is ever called while that lock is held. One process-wide lock
// guards the callback tables of all Configs; a change callback runs while
// that lock is held, so it must not call Set, RegisterCallback or
// UnregisterCallback on any Config.
//
// File format (Load and Save): one entry per line, lines end at LF or CR,
// empty lines do not count. Words are separated by blanks and tabs; a word
// that starts with a double quote runs to the closing quote and may hold
// blanks; inside it two double quotes in a row stand for one literal quote.
//   set <key> <value>      stores value under key
//   bind <key name> <cmd>  binds a console command line to a key
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"

#include <boost/function/function1.hpp>

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <type_traits>

namespace Varn
{
// An object that may answer reads before the value tree, and sees every write.
class ConfigProxyInterface : public RefCounter
{
public:
    ~ConfigProxyInterface() override = default;

    // Called on every write before the value is stored, with the key and
    // value as the caller passed them and the working copies that will be
    // stored. The result is not used. By default the copies are made unchanged.
    virtual bool FilterSet(const UtfString& key, const UtfString& value, UtfString& outKey,
                           UtfString& outValue);
    // Called on every read. May rewrite the working key (later proxies and the
    // tree lookup use it); when the proxy knows the key it writes the value to
    // outValue and answers true, otherwise it leaves outValue alone. By
    // default it knows no key.
    virtual bool Get(const UtfString& key, UtfString& workingKey, UtfString& outValue);
};

class Config : public RefCounter
{
public:
    using ChangeCallback = boost::function<void(const UtfString&)>;
    // Names one registered change callback, unique in the process.
    using CallbackHandle = uint64_t;
    static constexpr CallbackHandle INVALID_CALLBACK = 0;
    // Applies the word list of one file line; false when the line is not a
    // valid entry for its keyword (reported like an unknown keyword).
    using LineHandler = boost::function<bool(const Vector<UtfString>&)>;

    Config();
    // A copy holds the other's values; callbacks and proxies stay with the
    // original (the copy is a plain value store, as the save base is).
    Config(const Config& other);
    // The same as CopyValues.
    Config& operator=(const Config& other);
    ~Config() override;

    // ---- Reads ----
    // Proxies first (every proxy is asked; the last one that answers wins),
    // then the value tree. out receives the value, or def when nothing knows
    // the key; the result tells whether something knew it.
    bool GetString(const UtfString& key, UtfString& out, const UtfString& def) const;
    bool GetString(const char* key, UtfString& out, const UtfString& def) const;
    bool GetString(const std::string& key, UtfString& out, const UtfString& def) const;

    // Typed reads for int32_t, int64_t, float and bool. A found key reports
    // true whatever its text holds:
    // - integers: an optional "+" or "-" and decimal digits, nothing else; any
    //   other text, and a number outside the type's range, reads as 0;
    // - float: the C library's atof rules (blanks skipped, longest numeric
    //   prefix, 0 when there is none);
    // - bool: true exactly when the text ends with the digit one.
    template <typename T>
    bool GetValue(const UtfString& key, T& out, const typename std::common_type<T>::type& def) const;
    template <typename T>
    bool GetValue(const char* key, T& out, const typename std::common_type<T>::type& def) const
    {
        return GetValue<T>(UtfString(key), out, def);
    }
    template <typename T>
    bool GetValue(const std::string& key, T& out, const typename std::common_type<T>::type& def) const
    {
        return GetValue<T>(UtfString(key.data(), key.size()), out, def);
    }
    bool GetFloat(const UtfString& key, float& out, float def) const;
    bool GetFloat(const char* key, float& out, float def) const;
    bool GetFloat(const std::string& key, float& out, float def) const;
    // The float conversion of the typed reads.
    static float ParseFloat(const UtfString& text);

    // True when the value tree holds the key; proxies are not asked.
    bool HasValue(const UtfString& key) const;
    // Appends the keys of the value tree's top-level entries, in tree order.
    void GetTopLevelKeys(Vector<UtfString>& out) const;
    // A copy of the whole value tree (proxies are not asked).
    void GetValues(PTree& out) const;

    // ---- Writes ----
    // Proxies filter key and value, the value is stored (even for a key a
    // proxy answers), then the key's change callback runs with the stored value.
    void Set(const UtfString& key, const UtfString& value);
    void Set(const UtfString& key, const char* value);
    void Set(const char* key, const UtfString& value);
    void Set(const char* key, const char* value);
    void Set(const std::string& key, const UtfString& value);
    void Set(const std::string& key, const char* value);

    // Typed writes through Set: an integer in decimal, a float with nine
    // significant digits ("%.*g"), so that it reads back as the same float.
    void SetInt(const UtfString& key, int32_t value);
    void SetFloat(const UtfString& key, float value);
    // The text SetFloat writes.
    static UtfString FormatFloat(float value);
    // Adds a watcher of the key; it runs after the key's earlier watchers.
    // The handle removes it again (never INVALID_CALLBACK).
    CallbackHandle RegisterCallback(const char* key, ChangeCallback callback);
    // Removes the watcher the handle names; an unknown handle (and
    // INVALID_CALLBACK) changes nothing. Returns whether one was removed.
    bool UnregisterCallback(CallbackHandle handle);
    // How many watchers the key has.
    size_t GetCallbackCount(const char* key) const;
    // Appends a proxy; it is asked after every proxy added before it.
    void AddProxy(const IntrusivePtr<ConfigProxyInterface>& proxy);

    // Empties the value tree; callbacks and proxies stay; no callback runs.
    void Clear();
    // The value tree becomes a copy of the other's; no callback runs.
    void CopyValues(const Config& other);

    // Empties out's value tree, then sets in out every leaf key of this tree
    // whose text differs from base's (a missing key reads as the empty text;
    // proxies are not asked). Meant for a fresh Config. Returns out.
    Config& GetDifference(const Config& base, Config& out) const;
    // out becomes one entry per top-level key of the value tree, in order,
    // each read as GetString reads it (proxies first, default empty). Returns out.
    PTree& GetEffectiveValues(PTree& out) const;

    // ---- The main configuration ----
    // Creates it on first use.
    static IntrusivePtr<Config> Acquire();
    // Null before the first Acquire and after Release.
    static Config* Instance();
    static Config* GetInstance();
    // Drops the global reference.
    static void Release();

    // ---- Files ----
    // Applies every line of the stream: set lines go to config, bind lines to
    // the console's binder. Bad lines are logged (while enable_logs is on)
    // and skipped.
    static void Load(Config& config, IOStream& stream);
    // Writes the set lines (only keys that differ from base when one is
    // given), then the binder's bind lines, each ended by LF. False when the
    // stream did not take every byte.
    static bool Save(const Config& config, IOStream& stream, const Config* base = nullptr);
    // Appends one set line per top-level entry of the value tree, in order.
    static void WriteSetLines(const Config& config, Vector<UtfString>& lines);
    // A word as the file format writes a value: between double quotes, each
    // double quote inside doubled, so that it reads back unchanged.
    static UtfString QuoteWord(const UtfString& word);
    // Splits one file line into words (format above).
    static void SplitWords(const UtfString& line, Vector<UtfString>& words);
    // Appends the path of every node without children, depth first in child
    // order; a nested node's path is its parent's path, ".", and its key.
    static void CollectLeafKeys(const PTree& tree, Vector<UtfString>& out);

private:
    struct CallbackEntry
    {
        UtfString m_key;
        CallbackHandle m_handle;
        ChangeCallback m_callback;
    };
    using ProxySnapshot = SmallVector<IntrusivePtr<ConfigProxyInterface>, 4>;

    void TakeProxies(ProxySnapshot& out) const;
    // The value tree lookup alone.
    bool GetTreeValue(const UtfString& key, UtfString& out) const;

    // Guarded by the process-wide callback lock; sorted by key, a key's
    // entries in registration order.
    Vector<CallbackEntry> m_callbacks;
    // Both guarded by m_lock.
    PTree m_tree;
    Vector<IntrusivePtr<ConfigProxyInterface>> m_proxies;
    mutable std::shared_mutex m_lock;
};

template <>
bool Config::GetValue<int32_t>(const UtfString& key, int32_t& out, const int32_t& def) const;
template <>
bool Config::GetValue<int64_t>(const UtfString& key, int64_t& out, const int64_t& def) const;
template <>
bool Config::GetValue<float>(const UtfString& key, float& out, const float& def) const;
template <>
bool Config::GetValue<bool>(const UtfString& key, bool& out, const bool& def) const;
} // namespace Varn
