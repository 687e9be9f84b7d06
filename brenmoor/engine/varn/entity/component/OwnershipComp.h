#pragma once
// The entities an entity owns, and their names.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct OwnershipComp
{
    VARN_TYPE_NAME("OwnershipComp")

    Vector<Entity> m_children;
    Vector<UtfString> m_names;
};
} // namespace Varn
