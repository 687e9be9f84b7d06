#pragma once
// The hit boxes of an animated entity, apart from the world so that the
// naming of their physics meshes can be checked without loaded resources.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"

#include <cstdint>
#include <functional>

namespace Tarvik
{
// For the suffix "_h", then "_c"; for each bone (in skeleton order) not
// excluded; for n = 1, 2, ...: the mesh "<folder>/<bone><suffix><n>.nxs",
// folder being the skeleton name up to its last "/" (the whole name without
// one), until the first n whose mesh isLoaded denies. Each mesh found adds
// one kinematic object (create flags 4) of that mesh, linked to the bone, in
// hitboxGroup ("_h") or the component's collision group ("_c"). Returns how
// many were added.
uint32_t AddHitBoxObjects(Varn::PhysicsDescComp& desc, const AnimatedCollisionComp& collision,
                          const Varn::Vector<Varn::UtfString>& bones, uint8_t hitboxGroup,
                          const std::function<bool(const Varn::UtfString& mesh)>& isLoaded);
} // namespace Tarvik
