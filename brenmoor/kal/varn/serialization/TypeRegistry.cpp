#include "varn/serialization/TypeRegistry.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <cstring>
#include <utility>

namespace Varn
{
TypeRegistry& TypeRegistry::Get()
{
    // Created by the first caller, usually a static initialiser; callers that
    // arrive meanwhile wait for it.
    static TypeRegistry registry;
    return registry;
}

TypeRegistry::TypeRegistry() : m_core(AllocatorCore::Instance()), m_types(TypeMap::allocator_type(m_core))
{
    // The built-in value types, each asked for under the names the engine's
    // code uses for it; repeated requests find their entry (13 types in all).
    GetOrRegister<char>();
    GetOrRegister<unsigned char>();
    GetOrRegister<short>();
    GetOrRegister<unsigned short>();
    GetOrRegister<int>();
    GetOrRegister<unsigned int>();
    GetOrRegister<float>();
    GetOrRegister<double>();
    GetOrRegister<bool>();
    GetOrRegister<char>();
    GetOrRegister<WChar>();
    GetOrRegister<char>();
    GetOrRegister<uint16_t>();
    GetOrRegister<uint32_t>();
    GetOrRegister<uint8_t>();
    GetOrRegister<uint16_t>();
    GetOrRegister<uint32_t>();
    GetOrRegister<unsigned long long>();
    GetOrRegister<int8_t>();
    GetOrRegister<int16_t>();
    GetOrRegister<int32_t>();
    GetOrRegister<long long>();
}

TypeRegistry::~TypeRegistry()
{
    // Reads nothing of a descriptor but what it owns: the composed names of
    // container types may already be gone.
    m_types.clear();
}

TypeDesc* TypeRegistry::Find(uint32_t id) noexcept
{
    auto it = m_types.find(id);
    return it != m_types.end() ? &it->second : nullptr;
}

const TypeDesc* TypeRegistry::Find(uint32_t id) const noexcept
{
    auto it = m_types.find(id);
    return it != m_types.end() ? &it->second : nullptr;
}

TypeDesc* TypeRegistry::Add(TypeDesc& desc)
{
    const uint32_t id = desc.m_id;
    auto it = m_types.find(id);
    if (it != m_types.end())
    {
        TypeDesc* entry = &it->second;
        if (entry->m_name != desc.m_name && std::strcmp(entry->m_name, desc.m_name) != 0)
            ReportIdClash(entry, desc.m_name, desc.m_size);
        entry->UpdateCompoundFlag();
        return entry;
    }
    TypeDesc* stored = &m_types.emplace(id, std::move(desc)).first->second;
    stored->UpdateCompoundFlag();
    return stored;
}

void TypeRegistry::ReportIdClash(const TypeDesc* entry, const char* name, uint64_t size)
{
    const UtfString message = UtfString::Format(
        "Type id 0x%08X of \"%s\" (size %llu) is already registered for \"%s\" (size %llu): two types cannot "
        "share one descriptor",
        static_cast<unsigned int>(entry->m_id), name, static_cast<unsigned long long>(size), entry->m_name,
        static_cast<unsigned long long>(entry->m_size));
    ReportFailedCheck(message.c_str(), VARN_SOURCE, __LINE__);
    // Going on would construct, copy and destroy values with another type's
    // size and callbacks.
    CrashNow();
}
} // namespace Varn
