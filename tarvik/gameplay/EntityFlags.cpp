#include "tarvik/gameplay/EntityFlags.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"

namespace Tarvik
{
bool EntityFlags::HasFlag(uint64_t typeMask)
{
    return (typeMask & TypeIds::GetMaskOfHash(FLAG_HASH)) != 0;
}

bool EntityFlags::HasFlag(const Varn::EntitiesState& state, Varn::Entity entity)
{
    if (Varn::EntitiesState::TypeIndexOf<TypeComp>() < 0)
        return false;
    const TypeComp* types = state.Get<TypeComp>(entity);
    return types != nullptr && HasFlag(types->m_types);
}
} // namespace Tarvik
