// Prints the process registry as static initialisation left it: every type in
// ascending order of its id, with its flags and base, and its fields in the
// order the serializers visit them. The registrations live in translation
// units this file does not refer to, so what appears shows what the linker kept.
#include "varn/serialization/TypeRegistry.h"

#include <cstdio>

int main()
{
    const Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    for (const auto& entry : registry.GetTypes())
    {
        const Varn::TypeDesc& desc = entry.second;
        std::printf("%08X %s", static_cast<unsigned int>(desc.m_id), desc.m_name);
        if (desc.m_flags != 0)
            std::printf(" flags %u", static_cast<unsigned int>(desc.m_flags));
        if (desc.m_base != nullptr)
            std::printf(" base %s", desc.m_base->m_name);
        if (desc.m_accessor != nullptr)
            std::printf(" elements %s kind %u", desc.m_accessor->m_elementType->m_name,
                        static_cast<unsigned int>(desc.m_accessor->m_elementHolding));
        std::printf("\n");
        for (const auto& field : desc.m_fields)
        {
            const Varn::FieldDesc& f = field.second;
            std::printf("    %08X %s: %s kind %u\n", static_cast<unsigned int>(f.m_nameHash), f.m_name,
                        f.m_type->m_name, static_cast<unsigned int>(f.m_holding));
        }
    }
    return 0;
}
