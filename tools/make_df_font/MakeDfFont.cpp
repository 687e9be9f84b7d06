// Makes a distance-field font for the GUI from a TrueType file: FreeType's
// SDF renderer draws every glyph as distances to its outline, the glyphs go
// into one texture, and an Ogre image-font script names each glyph's
// rectangle in it.
//
//   make_df_font <font.ttf> <out dir> <name> <pixel size> <spread> <code points>
//
// Code points are ranges "first-last" or single numbers, separated by
// commas ("33-126,196,214"). The tool writes <out dir>/<name>.png (white,
// with the distance in the alpha channel: 128 on the outline, more inside)
// and <out dir>/<name>.fontdef. Every glyph's cell is one line high (the
// font's ascender to its descender) and as wide as its advance, both with
// the spread around them, so quads of the GUI's character height line up on
// the baseline. The output depends only on the input: the data's font is
// checked against a fresh run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int ATLAS_WIDTH = 512;

struct Glyph
{
    uint32_t codePoint;
    int width;
    int height;
    std::vector<uint8_t> distance; // width x height, 0 outside the spread
    int x = 0;
    int y = 0;
};

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "make_df_font: %s\n", message.c_str());
    return false;
}

bool ParseCodePoints(const std::string& text, std::vector<uint32_t>& out)
{
    std::stringstream list(text);
    std::string piece;
    while (std::getline(list, piece, ','))
    {
        char* end = nullptr;
        const unsigned long first = std::strtoul(piece.c_str(), &end, 10);
        unsigned long last = first;
        if (*end == '-')
            last = std::strtoul(end + 1, &end, 10);
        if (piece.empty() || *end != '\0' || last < first || last > 0x10FFFF)
            return Fail("bad code points: " + piece);
        for (unsigned long code = first; code <= last; ++code)
            out.push_back(static_cast<uint32_t>(code));
    }
    return !out.empty() || Fail("no code points");
}

void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

// An RGBA PNG: white everywhere, the alpha from the distances.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& alpha)
{
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 4 * width));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0);
        for (int x = 0; x < width; ++x)
        {
            raw.append(3, static_cast<char>(0xFF));
            raw.push_back(static_cast<char>(alpha[static_cast<size_t>(y) * width + x]));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return Fail("compression failed");
    packed.resize(size);
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file << png;
    return static_cast<bool>(file) || Fail("cannot write " + path);
}

bool Render(FT_Face face, uint32_t code, int spread, int ascender, int lineHeight, Glyph& glyph)
{
    if (FT_Get_Char_Index(face, code) == 0)
        return Fail("the font has no glyph for " + std::to_string(code));
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
        return Fail("cannot load glyph " + std::to_string(code));
    FT_GlyphSlot slot = face->glyph;
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.codePoint = code;
    glyph.width = advance + 2 * spread;
    glyph.height = lineHeight;
    glyph.distance.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    // A glyph without an outline (a space) is all outside.
    if (slot->outline.n_points == 0)
        return true;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0)
        return Fail("cannot render glyph " + std::to_string(code));
    const FT_Bitmap& bitmap = slot->bitmap;
    // The SDF bitmap reaches the spread beyond the outline's box on every side.
    const int left = slot->bitmap_left + spread;
    const int top = ascender - slot->bitmap_top + spread;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col)
        {
            const int x = left + static_cast<int>(col);
            const int y = top + static_cast<int>(row);
            if (x >= 0 && y >= 0 && x < glyph.width && y < glyph.height)
                glyph.distance[static_cast<size_t>(y) * glyph.width + x] =
                    bitmap.buffer[static_cast<size_t>(row) * bitmap.pitch + col];
        }
    return true;
}

bool Run(const std::string& ttf, const std::string& outDir, const std::string& name, int pixelSize,
         int spread, const std::vector<uint32_t>& codes)
{
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return Fail("FreeType did not start");
    FT_Face face;
    bool ok = FT_New_Face(library, ttf.c_str(), 0, &face) == 0 || Fail("cannot open " + ttf);
    FT_Int spreadValue = spread;
    ok = ok && (FT_Property_Set(library, "sdf", "spread", &spreadValue) == 0 || Fail("bad spread"));
    ok = ok && (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0 || Fail("bad size"));
    std::vector<Glyph> glyphs;
    if (ok)
    {
        const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
        const int descender = static_cast<int>((face->size->metrics.descender - 32) >> 6);
        const int lineHeight = ascender - descender + 2 * spread;
        for (uint32_t code : codes)
        {
            glyphs.emplace_back();
            ok = ok && Render(face, code, spread, ascender, lineHeight, glyphs.back());
        }
    }
    if (ok)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok)
        return false;

    // Rows of cells from the top left; the height is the next power of two.
    int x = 0;
    int y = 0;
    for (Glyph& glyph : glyphs)
    {
        if (glyph.width > ATLAS_WIDTH)
            return Fail("glyph " + std::to_string(glyph.codePoint) + " is wider than the texture");
        if (x + glyph.width > ATLAS_WIDTH)
        {
            x = 0;
            y += glyph.height;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width;
    }
    const int used = glyphs.empty() ? 0 : y + glyphs.back().height;
    int height = 1;
    while (height < used)
        height *= 2;
    std::vector<uint8_t> alpha(static_cast<size_t>(ATLAS_WIDTH) * height, 0);
    std::ostringstream script;
    script << "// Made by tools/make_df_font from " << ttf.substr(ttf.find_last_of('/') + 1) << " at "
           << pixelSize << " pixels, spread " << spread << ".\n"
           << "font " << name << "\n{\n\ttype image\n\tsource " << name << ".png\n";
    for (const Glyph& glyph : glyphs)
    {
        for (int row = 0; row < glyph.height; ++row)
            std::copy_n(&glyph.distance[static_cast<size_t>(row) * glyph.width], glyph.width,
                        &alpha[static_cast<size_t>(glyph.y + row) * ATLAS_WIDTH + glyph.x]);
        char line[160];
        std::snprintf(line, sizeof(line), "\tglyph u%u %.6f %.6f %.6f %.6f\n", glyph.codePoint,
                      glyph.x / double(ATLAS_WIDTH), glyph.y / double(height),
                      (glyph.x + glyph.width) / double(ATLAS_WIDTH),
                      (glyph.y + glyph.height) / double(height));
        script << line;
    }
    script << "}\n";
    if (!WritePng(outDir + "/" + name + ".png", ATLAS_WIDTH, height, alpha))
        return false;
    std::ofstream file(outDir + "/" + name + ".fontdef", std::ios::binary);
    file << script.str();
    return static_cast<bool>(file) || Fail("cannot write the font script");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: make_df_font <font.ttf> <out dir> <name> <pixel size> <spread> "
                             "<code points>\n");
        return 2;
    }
    const int pixelSize = std::atoi(argv[4]);
    const int spread = std::atoi(argv[5]);
    std::vector<uint32_t> codes;
    if (pixelSize < 4 || pixelSize > 256 || spread < 2 || spread > 32)
    {
        Fail("pixel size 4-256 and spread 2-32 only");
        return 1;
    }
    if (!ParseCodePoints(argv[6], codes))
        return 1;
    return Run(argv[1], argv[2], argv[3], pixelSize, spread, codes) ? 0 : 1;
}
