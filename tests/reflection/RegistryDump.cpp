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
        std::printf("%08X %s", static_cast<unsigned int>(desc.id), desc.name);
        if (desc.flags != 0)
            std::printf(" flags %u", static_cast<unsigned int>(desc.flags));
        if (desc.base != nullptr)
            std::printf(" base %s", desc.base->name);
        if (desc.accessor != nullptr)
            std::printf(" elements %s kind %u", desc.accessor->GetElementType()->name,
                        static_cast<unsigned int>(desc.accessor->GetHoldingKind()));
        std::printf("\n");
        for (const auto& field : desc.fields)
        {
            const Varn::FieldDesc& f = field.second;
            std::printf("    %08X %s: %s kind %u\n", static_cast<unsigned int>(f.nameHash), f.name,
                        f.type->name, static_cast<unsigned int>(f.holdingKind));
        }
    }
    return 0;
}
