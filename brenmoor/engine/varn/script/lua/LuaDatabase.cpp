#include "varn/script/lua/LuaDatabase.h"

#include "varn/base/Errors.h"
#include "varn/math/Random.h"
#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaCountedRef.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

LuaDatabase::LuaDatabase(const LuaDatabase& other)
    : m_integers(other.m_integers), m_floats(other.m_floats), m_strings(other.m_strings),
      m_randomStrings(other.m_randomStrings)
{
}

LuaDatabase::LuaDatabase(LuaDatabase&& other)
    : m_integers(std::move(other.m_integers)), m_floats(std::move(other.m_floats)),
      m_strings(std::move(other.m_strings)), m_randomStrings(std::move(other.m_randomStrings))
{
}

LuaDatabase& LuaDatabase::operator=(const LuaDatabase& other)
{
    m_integers = other.m_integers;
    m_floats = other.m_floats;
    m_strings = other.m_strings;
    m_randomStrings = other.m_randomStrings;
    return *this;
}

LuaDatabase& LuaDatabase::operator=(LuaDatabase&& other)
{
    m_integers = std::move(other.m_integers);
    m_floats = std::move(other.m_floats);
    m_strings = std::move(other.m_strings);
    m_randomStrings = std::move(other.m_randomStrings);
    return *this;
}

LuaDatabase::~LuaDatabase()
{
    if (m_scriptHandle)
        m_scriptHandle->m_database = nullptr;
}

IntrusivePtr<LuaDatabaseHandle> LuaDatabase::GetScriptHandle()
{
    if (!m_scriptHandle)
        m_scriptHandle = IntrusivePtr<LuaDatabaseHandle>(new LuaDatabaseHandle(this));
    return m_scriptHandle;
}

namespace
{
constexpr const char* DATABASE_SOURCE = "engine/varn/script/lua/LuaDatabase";

void LogMissingKey(const UtfString& key)
{
    if (!enable_logs)
        return;
    UtfString text("Error : There is no such key ( ");
    text.append(key);
    text.append(" ) in LuaDatabase");
    Log(text.c_str(), DATABASE_SOURCE, 24);
}

template <class Entry>
const Entry* FindFirst(const Vector<Entry>& list, const UtfString& key)
{
    for (const Entry& entry : list)
    {
        if (entry.m_key == key)
            return &entry;
    }
    return nullptr;
}

template <class Value, class Entry>
Value GetFirst(const Vector<Entry>& list, const UtfString& key, const Value& missing)
{
    const Entry* entry = FindFirst(list, key);
    if (entry != nullptr)
        return entry->m_value;
    LogMissingKey(key);
    return missing;
}

template <class Entry, class Value>
void SetFirst(Vector<Entry>& list, const UtfString& key, const Value& value)
{
    Entry* entry = const_cast<Entry*>(FindFirst(list, key));
    if (entry != nullptr)
    {
        entry->m_value = value;
        return;
    }
    Entry added;
    added.m_key = key;
    added.m_value = value;
    list.push_back(added);
}
} // namespace

int32_t LuaDatabase::GetInt(const UtfString& key) const
{
    return GetFirst<int32_t>(m_integers, key, 0);
}

float LuaDatabase::GetFloat(const UtfString& key) const
{
    return GetFirst<float>(m_floats, key, 0.0f);
}

UtfString LuaDatabase::GetString(const UtfString& key) const
{
    return GetFirst<UtfString>(m_strings, key, UtfString());
}

UtfString LuaDatabase::GetRandomString(const UtfString& key) const
{
    // The candidates of every call go into one list that keeps its storage:
    // lookups are frequent and the lists short. One per thread, so that
    // databases of different threads never share it.
    thread_local Vector<const UtfString*> candidates;
    candidates.clear();
    for (const StringData& entry : m_randomStrings)
    {
        if (entry.m_key == key)
            candidates.push_back(&entry.m_value);
    }
    if (candidates.empty())
    {
        LogMissingKey(key);
        return UtfString();
    }
    if (candidates.size() == 1)
        return *candidates.front();
    const uint32_t count = static_cast<uint32_t>(candidates.size());
    return *candidates[Random::UniformInt(Random::GetEngine(), count)];
}

Vector<UtfString> LuaDatabase::GetRandomStringList(const UtfString& key) const
{
    Vector<UtfString> values;
    for (const StringData& entry : m_randomStrings)
    {
        if (entry.m_key == key && std::find(values.begin(), values.end(), entry.m_value) == values.end())
            values.push_back(entry.m_value);
    }
    return values;
}

void LuaDatabase::SetInt(const UtfString& key, int32_t value)
{
    SetFirst(m_integers, key, value);
}

void LuaDatabase::SetFloat(const UtfString& key, float value)
{
    SetFirst(m_floats, key, value);
}

void LuaDatabase::SetString(const UtfString& key, const UtfString& value)
{
    SetFirst(m_strings, key, value);
}

void LuaDatabase::SetRandomString(const UtfString& key, const UtfString& value)
{
    StringData added;
    added.m_key = key;
    added.m_value = value;
    m_randomStrings.push_back(added);
}

bool LuaDatabase::HasInt(const UtfString& key) const
{
    return FindFirst(m_integers, key) != nullptr;
}

bool LuaDatabase::HasFloat(const UtfString& key) const
{
    return FindFirst(m_floats, key) != nullptr;
}

bool LuaDatabase::HasString(const UtfString& key) const
{
    return FindFirst(m_strings, key) != nullptr;
}

bool LuaDatabase::HasRandomString(const UtfString& key) const
{
    return FindFirst(m_randomStrings, key) != nullptr;
}

namespace
{
// The database behind a script's handle. A handle that outlived its
// database is the calling script's Lua error (the binding turns the
// exception into one).
LuaDatabase& Live(const LuaDatabaseHandle& handle)
{
    LuaDatabase* database = handle.Get();
    if (database == nullptr)
        throw std::logic_error("LuaDatabase used after its owner was destroyed");
    return *database;
}

// A method of the database called through a script's handle.
template <class Method, Method M>
struct Through;

template <class R, class... Args, R (LuaDatabase::*M)(Args...) const>
struct Through<R (LuaDatabase::*)(Args...) const, M>
{
    static R Call(const LuaDatabaseHandle& handle, Args... args) { return (Live(handle).*M)(args...); }
};

template <class R, class... Args, R (LuaDatabase::*M)(Args...)>
struct Through<R (LuaDatabase::*)(Args...), M>
{
    static R Call(const LuaDatabaseHandle& handle, Args... args) { return (Live(handle).*M)(args...); }
};

#define VARN_DATABASE_METHOD(name) &Through<decltype(&LuaDatabase::name), &LuaDatabase::name>::Call

UtfString DatabaseText(const LuaDatabaseHandle& handle)
{
    return ScriptObjectText("class Varn::LuaDatabase", &Live(handle));
}

// In Lua the alternatives come as a new sequence.
luabind::object RandomStringTable(const LuaDatabaseHandle& handle, const UtfString& key, lua_State* state)
{
    const Vector<UtfString> values = Live(handle).GetRandomStringList(key);
    luabind::object table = luabind::newtable(state);
    int index = 1;
    for (const UtfString& value : values)
        table[index++] = value;
    return table;
}
} // namespace

void LuaDatabase::RegisterLua(lua_State* state)
{
    luabind::module(state)[(luabind::class_<LuaDatabaseHandle>("LuaDatabase")
                                .def("__tostring", &DatabaseText)
                                .def("GetInt", VARN_DATABASE_METHOD(GetInt))
                                .def("GetFloat", VARN_DATABASE_METHOD(GetFloat))
                                .def("GetString", VARN_DATABASE_METHOD(GetString))
                                .def("GetRandomString", VARN_DATABASE_METHOD(GetRandomString))
                                .def("GetRandomStringList", &RandomStringTable)
                                .def("SetInt", VARN_DATABASE_METHOD(SetInt))
                                .def("SetFloat", VARN_DATABASE_METHOD(SetFloat))
                                .def("SetString", VARN_DATABASE_METHOD(SetString))
                                .def("SetRandomString", VARN_DATABASE_METHOD(SetRandomString))
                                .def("HasInt", VARN_DATABASE_METHOD(HasInt))
                                .def("HasFloat", VARN_DATABASE_METHOD(HasFloat))
                                .def("HasString", VARN_DATABASE_METHOD(HasString))
                                .def("HasRandomString", VARN_DATABASE_METHOD(HasRandomString)))];
}
#undef VARN_DATABASE_METHOD
} // namespace Varn
