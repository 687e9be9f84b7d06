#pragma once
// What the text tests share: the GUI singletons with an image font "arial"
// whose glyphs are 10 units wide at height 20 (aspect 0.5; the block
// U+2588 is 120 wide), the styles "default" (height 20, space 5), "small"
// (height 10) and "tall" (height 60), materials "gui/icon" (32 x 16) and
// "gui/unsized" (no size known), and a dump of laid-out segments.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/InstantLoader.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiTextBox.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreMaterial.h>

namespace VarnTest
{
class GuiTextWorld
{
public:
    GuiTextWorld() : m_worker(new Varn::ResourceLoadWorker(1))
    {
        using namespace Varn;
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        for (const char* name : {"gui/default", "gui/icon", "gui/unsized", "arialMaterial"})
            materials->CreateResourceOfKind<Material>(name, nullptr, Ogre::MaterialPtr());
        GuiManager::CreateInstance();
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/icon"), Math::Vector2<float>(32, 16));

        FontManager* fonts = FontManager::CreateInstance(m_worker);
        std::vector<FontGlyph> glyphs;
        const auto add = [&glyphs](uint32_t code, float aspect)
        {
            FontGlyph glyph;
            glyph.codePoint = code;
            glyph.aspect = aspect;
            glyph.right = 0.5f;
            glyph.bottom = 0.5f;
            glyphs.push_back(glyph);
        };
        for (uint32_t code = 0x21; code < 0x7F; ++code)
            add(code, 0.5f);
        for (uint32_t code : {0xDFu, 0x3002u, 0x304Bu, 0x306Au, 0x3001u})
            add(code, 0.5f);
        add(0x2588, 6.0f);
        fonts->Create("arial")->PublishGlyphSnapshot(
            std::make_shared<const FontGlyphSnapshot>(std::move(glyphs), UtfString("arialMaterial")));

        MemoryStream styles;
        const std::string text = "default\n{\n\tfont \"arial\"\n\tchar_height \"20\"\n\tspace_size \"5\"\n}\n"
                                 "small\n{\n\tfont \"arial\"\n\tchar_height \"10\"\n\tspace_size \"5\"\n}\n"
                                 "tall\n{\n\tfont \"arial\"\n\tchar_height \"60\"\n\tspace_size \"5\"\n}\n";
        styles.Write(text.data(), static_cast<int32_t>(text.size()));
        styles.Seek(0, 0);
        GuiDatabase::Instance()->LoadStylesFromStream(styles);
    }
    ~GuiTextWorld()
    {
        using namespace Varn;
        GuiManager::DestroyInstance();
        FontManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }
    GuiTextWorld(const GuiTextWorld&) = delete;
    GuiTextWorld& operator=(const GuiTextWorld&) = delete;

    static Varn::Dictionary& Dictionary() { return *Varn::Dictionary::Instance(); }

    static std::unique_ptr<Varn::GuiTextLine> Line(const std::string& content, bool capitals = false)
    {
        Varn::GuiTextLineDef def("line");
        def.m_content = content.c_str();
        def.m_capitals = capitals;
        def.m_styleName = "default";
        return std::unique_ptr<Varn::GuiTextLine>(new Varn::GuiTextLine(def, "line", nullptr));
    }
    static std::unique_ptr<Varn::GuiTextBox> Box(const std::string& content, float width = 100.0f,
                                                 float height = 50.0f)
    {
        Varn::GuiTextBoxDef def("box");
        def.m_content = content.c_str();
        def.m_styleName = "default";
        def.m_maxSize[0] = width;
        def.m_maxSize[1] = height;
        return std::unique_ptr<Varn::GuiTextBox>(new Varn::GuiTextBox(def, "box", nullptr));
    }

private:
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};

// One line per segment: its style's height, start, glyph counts, line
// widths, counted text and images.
inline std::string DumpSegments(const Varn::GuiTextSegmentList& segments)
{
    std::ostringstream out;
    for (const Varn::GuiTextSegment& segment : segments)
    {
        out << "h" << (segment.style ? segment.style->m_charHeight : -1.0f) << " at " << segment.start.x
            << "," << segment.start.y << " counts";
        size_t counted = 0;
        for (int32_t count : segment.lineGlyphCounts)
        {
            out << " " << count;
            counted += static_cast<size_t>(count > 0 ? count : 0);
        }
        out << " widths";
        for (float width : segment.lineWidths)
            out << " " << width;
        // The counted characters, placeholders shown as "_".
        std::string shown;
        for (size_t at = 0; at < segment.text.size() && counted > 0; --counted)
        {
            size_t length = 1;
            const uint32_t code = Varn::GuiTextDecodeUtf8(segment.text, at, length);
            shown += code == 0xA0 ? std::string("_") : std::string(segment.text.c_str() + at, length);
            at += length;
        }
        out << " \"" << shown << "\"";
        for (const Varn::GuiTextImage& image : segment.images)
            out << " img " << image.name.c_str() << " " << image.position.x << "," << image.position.y
                << " line " << image.line;
        out << "\n";
    }
    return out.str();
}
} // namespace VarnTest
