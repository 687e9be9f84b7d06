#pragma once
// The small key/value store that scripts keep named integers, floats, strings
// and sets of alternative strings in. A plain value, held by the records that
// own a script; here as its reflected record (the script methods come with the
// Lua layer).
#include "varn/Containers.h"
#include "varn/UtfString.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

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
