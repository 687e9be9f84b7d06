#pragma once
// The entity a player controls, with the game's per-player data.
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
// The base of the game's per-player data. It carries its dynamic type, so the
// game's subclass is written and read back as itself.
class PlayerControllerUserData : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("PlayerControllerUserData")

    ~PlayerControllerUserData() override = default;
};

struct PlayerControllerComp
{
    VARN_TYPE_NAME("PlayerControllerComp")

    Entity m_controlledEnt;
    IntrusivePtr<PlayerControllerUserData> m_userData;
};
} // namespace Varn
