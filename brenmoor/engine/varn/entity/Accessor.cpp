#include "varn/entity/Accessor.h"

#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
TypeDesc* GetAccessorBaseType(TypeRegistry& registry)
{
    return registry.GetOrRegister<Accessor>();
}

bool IsAccessorType(const TypeDesc* type)
{
    const uint32_t accessorId = GetTypeId<Accessor>();
    // The chain is built by registration code, but a bound keeps a broken one
    // from looping.
    for (int depth = 0; type != nullptr && depth < 64; ++depth, type = type->m_base)
    {
        if (type->m_id == accessorId)
            return true;
    }
    return false;
}

namespace
{
void RegisterAccessorBase()
{
    GetAccessorBaseType(TypeRegistry::Get());
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterAccessorBase)
