#include "varn/graphics/font/Font.h"

#include "varn/base/Errors.h"

#include <OgreException.h>
#include <OgreMaterial.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace Varn
{
namespace
{
GlobalResourceManager<FontManager> s_instance;

// Fonts without Ogre (tests): every step completes at once.
class ImmediateFontLoader : public ResourceLoader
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
// Ogre keeps a font's glyph table protected, with no way to list it; a
// member pointer formed in a derived class reads it from any Ogre::Font.
struct OgreGlyphTable : Ogre::Font
{
    static constexpr auto TABLE = &OgreGlyphTable::mCodePointMap;
};

// Reads a loaded Ogre font's glyphs and material into the engine font.
void PublishOgreGlyphs(Font& font, const Ogre::Font& ogre)
{
    std::vector<FontGlyph> glyphs;
    for (const auto& entry : ogre.*OgreGlyphTable::TABLE)
    {
        FontGlyph glyph;
        glyph.codePoint = entry.first;
        glyph.aspect = entry.second.aspectRatio;
        glyph.left = entry.second.uvRect.left;
        glyph.top = entry.second.uvRect.top;
        glyph.right = entry.second.uvRect.right;
        glyph.bottom = entry.second.uvRect.bottom;
        glyphs.push_back(glyph);
    }
    const Ogre::MaterialPtr& material = ogre.getMaterial();
    const UtfString materialName = material ? UtfString(material->getName().c_str()) : font.GetMaterialName();
    font.SetMaterialName(materialName);
    font.PublishGlyphSnapshot(std::make_shared<const FontGlyphSnapshot>(std::move(glyphs), materialName));
}

// Loads the Ogre font on this thread; null (logged) when Ogre has none of
// that name or fails to load it.
Ogre::FontPtr LoadOgreFont(const UtfString& name)
{
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    if (fonts == nullptr)
    {
        Log(("Font " + name + ": no Ogre font manager").c_str(), VARN_SOURCE, __LINE__);
        return Ogre::FontPtr();
    }
    try
    {
        Ogre::FontPtr font = fonts->getByName(name.c_str(), Ogre::RGN_AUTODETECT);
        if (!font)
        {
            Log(("Font " + name + " is not defined").c_str(), VARN_SOURCE, __LINE__);
            return font;
        }
        font->load();
        return font;
    }
    catch (const Ogre::Exception& error)
    {
        Log(("Font " + name + " failed to load: " + error.getDescription().c_str()).c_str(), VARN_SOURCE,
            __LINE__);
        return Ogre::FontPtr();
    }
}
} // namespace

FontLoader::FontLoader() : ResourceLoader(KIND_GPU) {}

void FontLoader::Load(IntrusivePtr<Resource> resource)
{
    // Every resource of the font manager is a Font.
    auto* font = static_cast<Font*>(resource.get());
    Ogre::FontPtr ogre = LoadOgreFont(font->GetName());
    if (!ogre)
        return;
    PublishOgreGlyphs(*font, *ogre);
    font->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
}

void FontLoader::Unload(IntrusivePtr<Resource> resource)
{
    // The glyphs stay published: batches built from them keep drawing until
    // their items are rebuilt.
    if (Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr())
    {
        if (Ogre::FontPtr ogre = fonts->getByName(resource->GetName().c_str(), Ogre::RGN_AUTODETECT))
            ogre->unload();
    }
    resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}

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
    SetLoader(loader != nullptr ? loader : new ImmediateFontLoader());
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

Vector<IntrusivePtr<Font>> FontManager::CreateFromOgre()
{
    Vector<IntrusivePtr<Font>> created;
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    if (fonts == nullptr)
        return created;
    Vector<UtfString> names;
    for (const auto& entry : fonts->getResourceIterator())
        names.push_back(UtfString(entry.second->getName().c_str()));
    for (const UtfString& name : names)
    {
        IntrusivePtr<Font> font = Create(name);
        if (!font->IsLoaded())
        {
            if (Ogre::FontPtr ogre = LoadOgreFont(name))
            {
                PublishOgreGlyphs(*font, *ogre);
                font->CompleteStep(ResourceState::Unloaded, ResourceState::Loaded);
            }
        }
        created.push_back(font);
    }
    return created;
}
} // namespace Varn
