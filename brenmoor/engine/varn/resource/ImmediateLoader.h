#pragma once
// The loader of a kind whose resources hold no data of their own yet: every
// step completes at once.
#include "varn/resource/Resource.h"

namespace Varn
{
class ImmediateLoader : public ResourceLoader
{
public:
    void Prepare(IntrusivePtr<Resource> resource) override;
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;
};
} // namespace Varn
