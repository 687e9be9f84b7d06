#include "varn/graphics/font/Font.h"

namespace Varn
{
namespace
{
GlobalResourceManager<FontManager> s_instance;

// Fonts hold no data of their own yet: every step completes at once.
class FontLoader : public ResourceLoader
{
public:
    void Prepare(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
    }
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
    void Unload(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
    }
};
} // namespace

Font::Font(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader), m_materialName(name + "Material")
{
}

FontManager::FontManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader)
    : ResourceManager(worker)
{
    SetLoader(loader != nullptr ? loader : new FontLoader());
}

FontManager* FontManager::GetInstance() noexcept
{
    return s_instance.Get();
}

FontManager* FontManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                         ResourceLoader* loader)
{
    return s_instance.Create(worker, loader);
}

void FontManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<Font> FontManager::Create(const UtfString& name)
{
    if (IntrusivePtr<Font> present = FindAs<Font>(MakeHandle(name)))
        return present;
    return CreateResourceOfKind<Font>(name, nullptr);
}
} // namespace Varn
