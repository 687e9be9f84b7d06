#pragma once
// A resource loader with nothing behind it: each load completes at once, and
// the test gives the resource what it holds (a skeleton its bones, a material
// its passes).
#include "varn/resource/Resource.h"

namespace VarnTest
{
class InstantLoader : public Varn::ResourceLoader
{
public:
    void Load(Varn::IntrusivePtr<Varn::Resource> resource) override
    {
        resource->CompleteStep(Varn::ResourceState::Loading, Varn::ResourceState::Loaded);
    }
};
} // namespace VarnTest
