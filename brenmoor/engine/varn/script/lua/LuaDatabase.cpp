#include "varn/script/lua/LuaDatabase.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<LuaDatabase>()
{
    TypeDesc* type = Get().GetOrRegister<LuaDatabase>();
    type->AddField("Integers", &LuaDatabase::m_integers);
    type->AddField("Floats", &LuaDatabase::m_floats);
    type->AddField("Strings", &LuaDatabase::m_strings);
    type->AddField("RandomStrings", &LuaDatabase::m_randomStrings);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<LuaDatabase::IntData>()
{
    TypeDesc* type = Get().GetOrRegister<LuaDatabase::IntData>();
    type->AddField("key", &LuaDatabase::IntData::m_key);
    type->AddField("value", &LuaDatabase::IntData::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<LuaDatabase::FloatData>()
{
    TypeDesc* type = Get().GetOrRegister<LuaDatabase::FloatData>();
    type->AddField("key", &LuaDatabase::FloatData::m_key);
    type->AddField("value", &LuaDatabase::FloatData::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<LuaDatabase::StringData>()
{
    TypeDesc* type = Get().GetOrRegister<LuaDatabase::StringData>();
    type->AddField("key", &LuaDatabase::StringData::m_key);
    type->AddField("value", &LuaDatabase::StringData::m_value);
    type->UpdateCompoundFlag();
}
} // namespace Varn
