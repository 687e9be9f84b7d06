#pragma once
// The parameters a world is made with. The game derives its scene parameters
// from CustomWorldParams; SharedWorldParams hands them around by reference,
// and a written value names the dynamic type of what it refers to, so a game
// subclass reads back as itself.
#include "varn/RefCounter.h"
#include "varn/serialization/SelfAwareType.h"

namespace Varn
{
class CustomWorldParams : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("CustomWorldParams")
};

struct SharedWorldParams
{
    VARN_TYPE_NAME("SharedWorldParams")

    // Null unless parameters were given; copies refer to the same object.
    IntrusivePtr<CustomWorldParams> m_customParams;
};
} // namespace Varn
