#pragma once
// Font resources as far as the GUI needs them so far: filed in the global
// font manager under the IdString of the font's name, each with the name of
// the material its glyphs draw with ("<font>Material" unless set). Glyph
// tables come with text layout.
#include "varn/UtfString.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

namespace Varn
{
class Font : public Resource
{
public:
    Font(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);

    const UtfString& GetMaterialName() const noexcept { return m_materialName; }
    void SetMaterialName(const UtfString& name) { m_materialName = name; }

private:
    UtfString m_materialName;
};

class FontManager : public ResourceManager
{
public:
    FontManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static FontManager* GetInstance() noexcept;
    // loader: null gives one whose steps complete at once.
    static FontManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                       ResourceLoader* loader = nullptr);
    static void DestroyInstance();

    // The font filed under the name, made when there is none.
    IntrusivePtr<Font> Create(const UtfString& name);
};
} // namespace Varn
