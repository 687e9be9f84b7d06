#pragma once
// The small key/value store that scripts keep named integers, floats, strings
// and sets of alternative strings in. A plain value, held by the records that
// own a script, read from data through its registered fields and changed by
// game code and scripts through the operations below.
//
// Nothing keeps keys unique: data may list a key twice, and lookups and
// updates use the first entry with the key. In the random strings, the
// entries that share a key are that key's alternatives. Keys match byte for
// byte.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/script/lua/LuaCountedRef.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

#include <luabind/lua_state_fwd.hpp>

#include <cstdint>

namespace Varn
{
class LuaDatabase;

// What a script holds of a database (LuaDatabase::GetScriptHandle). Counted,
// as the machines and timers scripts get are: a script may keep it long
// after the database's owner (an entity's script record, a mission block)
// went. The database empties the handle when it goes, and every later use
// from Lua is then the script's Lua error, never the freed database.
class LuaDatabaseHandle : public RefCounter
{
public:
    explicit LuaDatabaseHandle(LuaDatabase* database) noexcept : m_database(database) {}
    // Null once the database is gone.
    LuaDatabase* Get() const noexcept { return m_database; }

private:
    friend class LuaDatabase;
    LuaDatabase* m_database;
};

class LuaDatabase
{
public:
    VARN_TYPE_NAME("LuaDatabase")

    LuaDatabase() = default;
    // Copies and moves carry the values only: a script's handle stays with
    // the database it was given for.
    LuaDatabase(const LuaDatabase& other);
    LuaDatabase(LuaDatabase&& other);
    LuaDatabase& operator=(const LuaDatabase& other);
    LuaDatabase& operator=(LuaDatabase&& other);
    ~LuaDatabase();

    // The handle scripts get of this database: one for its whole life, made
    // at the first request.
    IntrusivePtr<LuaDatabaseHandle> GetScriptHandle();

    struct IntData
    {
        VARN_TYPE_NAME("IntData")

        UtfString m_key;
        int32_t m_value = 0;
    };

    struct FloatData
    {
        VARN_TYPE_NAME("FloatData")

        UtfString m_key;
        float m_value = 0.0f;
    };

    struct StringData
    {
        VARN_TYPE_NAME("StringData")

        UtfString m_key;
        UtfString m_value;
    };

    // The value of the first entry with the key; with none, 0 (0.0, "")
    // and one log line.
    int32_t GetInt(const UtfString& key) const;
    float GetFloat(const UtfString& key) const;
    UtfString GetString(const UtfString& key) const;
    // One of the key's alternatives, each entry as likely as the others (a
    // value listed twice is twice as likely); with none, "" and one log line.
    // A single alternative is returned without a draw.
    UtfString GetRandomString(const UtfString& key) const;
    // The key's alternatives, each distinct value once, in the order of its
    // first entry.
    Vector<UtfString> GetRandomStringList(const UtfString& key) const;

    // The first entry with the key gets the value; with none, one is appended.
    void SetInt(const UtfString& key, int32_t value);
    void SetFloat(const UtfString& key, float value);
    void SetString(const UtfString& key, const UtfString& value);
    // Appends one more alternative, even one already there.
    void SetRandomString(const UtfString& key, const UtfString& value);

    bool HasInt(const UtfString& key) const;
    bool HasFloat(const UtfString& key) const;
    bool HasString(const UtfString& key) const;
    bool HasRandomString(const UtfString& key) const;

    // The class "LuaDatabase" in the state's global table: scripts hold
    // handles (GetScriptHandle) and cannot make a database of their own.
    static void RegisterLua(lua_State* state);

    Vector<IntData> m_integers;
    Vector<FloatData> m_floats;
    Vector<StringData> m_strings;
    Vector<StringData> m_randomStrings;

private:
    IntrusivePtr<LuaDatabaseHandle> m_scriptHandle;
};

// What a script holds of the database (null stays null: nil), as ScriptRef
// (LuaCountedRef.h) gives machines and timers.
inline IntrusivePtr<LuaDatabaseHandle> ScriptRef(LuaDatabase* database)
{
    return database != nullptr ? database->GetScriptHandle() : IntrusivePtr<LuaDatabaseHandle>();
}

template <>
void TypeRegistry::RegisterFields<LuaDatabase>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::IntData>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::FloatData>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::StringData>();
} // namespace Varn
