#pragma once
// Font resources: filed in the global font manager under the IdString of the
// font's name. Ogre fonts hold the glyph table, but Ogre is used on the
// render thread only, while text is laid out on the thread that owns a GUI
// scene. So a load publishes an immutable glyph snapshot (each glyph's aspect
// ratio and texture rectangle, and the material the glyphs draw with) that
// any thread reads; layout never asks Ogre for a glyph.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Varn
{
// One glyph: its width-to-height ratio and its rectangle in the font's
// texture (texture coordinates, v growing downwards).
struct FontGlyph
{
    uint32_t codePoint = 0;
    float aspect = 1.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class FontGlyphSnapshot
{
public:
    // The glyphs in any order; of two with one code point the later wins.
    FontGlyphSnapshot(std::vector<FontGlyph> glyphs, const UtfString& materialName);

    // Null when the font has no glyph for the code point.
    const FontGlyph* Find(uint32_t codePoint) const noexcept;
    // The glyph with the lowest code point; null for an empty table.
    const FontGlyph* First() const noexcept { return m_glyphs.empty() ? nullptr : m_glyphs.data(); }
    size_t GetGlyphCount() const noexcept { return m_glyphs.size(); }
    const UtfString& GetMaterialName() const noexcept { return m_materialName; }

private:
    std::vector<FontGlyph> m_glyphs; // ascending code points
    UtfString m_materialName;
};

class Font : public Resource
{
public:
    Font(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);

    // The material the font's glyphs draw with, as the thread that owns Ogre
    // knows it ("<font>Material" unless set). Other threads read the
    // snapshot's.
    const UtfString& GetMaterialName() const noexcept { return m_materialName; }
    void SetMaterialName(const UtfString& name) { m_materialName = name; }

    // The glyphs of the last load; null before the first load published
    // them. Any thread.
    std::shared_ptr<const FontGlyphSnapshot> GetGlyphSnapshot() const;
    // Replaces the snapshot that readers get (the loader's thread, or a
    // test's).
    void PublishGlyphSnapshot(std::shared_ptr<const FontGlyphSnapshot> snapshot);

private:
    UtfString m_materialName;
    std::shared_ptr<const FontGlyphSnapshot> m_glyphs;
};

// Loads fonts on the thread that owns Ogre: the Ogre font of the same name
// (from the data's ".fontdef" scripts) is loaded, which for a TrueType font
// has FreeType rasterise the glyphs into a texture, and its glyph table and
// material are published. A font Ogre does not know, or whose load throws,
// stays Loading (and is logged).
class FontLoader : public ResourceLoader
{
public:
    FontLoader();
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;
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
    // An engine font for every font Ogre knows, in Ogre's handle order, each
    // loaded on this thread and Loaded with its glyphs unless Ogre fails to
    // load it (logged). Render thread only (it touches Ogre).
    Vector<IntrusivePtr<Font>> CreateFromOgre();
    // Null when no font is filed under the id.
    IntrusivePtr<Font> FindFont(uint32_t id) const { return FindAs<Font>(id); }
};
} // namespace Varn
