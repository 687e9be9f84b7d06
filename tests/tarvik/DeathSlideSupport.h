#pragma once
// A bone of the name a death slide hangs its pieces on, for the pieces that
// collectors and pulls must leave alone.
#include "varn/IdString.h"
#include "varn/graphics/SkeletonInstance.h"

namespace VarnTest
{
class SlideBone : public Varn::Bone
{
public:
    const Varn::IdString& GetName() const override
    {
        static const Varn::IdString name("att_death_slide");
        return name;
    }
};
} // namespace VarnTest
