#include "varn/graphics/font/Font.h"

#include <algorithm>
#include <atomic>
#include <utility>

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

FontGlyphSnapshot::FontGlyphSnapshot(std::vector<FontGlyph> glyphs, const UtfString& materialName)
    : m_materialName(materialName)
{
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.codePoint < b.codePoint; });
    for (const FontGlyph& glyph : glyphs)
    {
        if (!m_glyphs.empty() && m_glyphs.back().codePoint == glyph.codePoint)
            m_glyphs.back() = glyph;
        else
            m_glyphs.push_back(glyph);
    }
}

const FontGlyph* FontGlyphSnapshot::Find(uint32_t codePoint) const noexcept
{
    auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), codePoint,
                               [](const FontGlyph& glyph, uint32_t code) { return glyph.codePoint < code; });
    return it != m_glyphs.end() && it->codePoint == codePoint ? &*it : nullptr;
}

Font::Font(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader), m_materialName(name + "Material")
{
}

std::shared_ptr<const FontGlyphSnapshot> Font::GetGlyphSnapshot() const
{
    return std::atomic_load_explicit(&m_glyphs, std::memory_order_acquire);
}

void Font::PublishGlyphSnapshot(std::shared_ptr<const FontGlyphSnapshot> snapshot)
{
    std::atomic_store_explicit(&m_glyphs, std::move(snapshot), std::memory_order_release);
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
