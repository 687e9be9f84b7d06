#pragma once
// The common base of the physics back end's collision mesh resources: what
// shapes and the resource listener hold a cooked mesh file as, whatever back
// end builds the mesh from it.
#include "varn/resource/Resource.h"

namespace Varn
{
class PhysicsMesh : public Resource
{
public:
    using Resource::Resource;
    ~PhysicsMesh() override = default;
};
} // namespace Varn
