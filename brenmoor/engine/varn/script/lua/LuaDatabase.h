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
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

#include <luabind/lua_state_fwd.hpp>

#include <cstdint>

namespace Varn
{
class LuaDatabase
{
public:
    VARN_TYPE_NAME("LuaDatabase")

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

    // The class "LuaDatabase" in the state's global table. Scripts cannot
    // make one: they get a reference to one that its owner keeps.
    static void RegisterLua(lua_State* state);

    Vector<IntData> m_integers;
    Vector<FloatData> m_floats;
    Vector<StringData> m_strings;
    Vector<StringData> m_randomStrings;
};

template <>
void TypeRegistry::RegisterFields<LuaDatabase>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::IntData>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::FloatData>();
template <>
void TypeRegistry::RegisterFields<LuaDatabase::StringData>();
} // namespace Varn
