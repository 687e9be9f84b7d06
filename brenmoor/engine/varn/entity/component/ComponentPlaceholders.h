#pragma once
// Component types whose contents belong to subsystems not built yet: the
// lighting, physics, player control, skeleton, sound, node transform, camera
// and renderable components of the engine, and the game's components.
//
// They exist here with their registered names only, so that every component
// type holds its fixed index and mask bit (ComponentTypes.cpp) from the start.
// Each subsystem replaces its placeholder by the real component, in a header
// of its own, without touching the order of registration.
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/serialization/TypeId.h"

#define VARN_PLACEHOLDER_COMPONENT(Name)                                                                     \
    struct Name                                                                                              \
    {                                                                                                        \
        VARN_TYPE_NAME(#Name)                                                                                \
    }

namespace Varn
{
} // namespace Varn

namespace Tarvik
{
} // namespace Tarvik

#undef VARN_PLACEHOLDER_COMPONENT
