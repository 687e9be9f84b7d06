#include "varn/resource/ImmediateLoader.h"

namespace Varn
{
void ImmediateLoader::Prepare(IntrusivePtr<Resource> resource)
{
    resource->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void ImmediateLoader::Load(IntrusivePtr<Resource> resource)
{
    resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
}

void ImmediateLoader::Unload(IntrusivePtr<Resource> resource)
{
    resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
