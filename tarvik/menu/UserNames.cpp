#include "tarvik/menu/UserNames.h"

#include "varn/IdString.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/GuiTextStyleDef.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarvik
{
namespace
{
// U+200B: no glyph width, and no part of any tag or reference.
const char* const USER_NAME_ZERO_WIDTH_SPACE = "\xE2\x80\x8B";
const char* const BOARDS_FALLBACK_MARK = "droid_sans_fallback_varn_";
const char* const BOARDS_DEFAULT_FONT = "DejaVuSans";
const char* const BOARDS_NEUTRAL_STYLE = "leaderboards_netural";

// USER_NAME_ZERO_WIDTH_SPACE after a character that would start markup or a variable.
void BoardsAppendPlain(Varn::UtfString& out, const Varn::UtfString& character, bool nextIsBrace)
{
    out += character;
    if (character == "<" || (character == "$" && nextIsBrace))
        out += USER_NAME_ZERO_WIDTH_SPACE;
}

// The styles made for fallback fonts, by database: each is made once.
void BoardsEnsureFallbackStyle(const Varn::UtfString& style, const Varn::UtfString& font)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr)
        return;
    static std::mutex lock;
    static std::vector<std::pair<const void*, std::string>> made;
    std::lock_guard<std::mutex> guard(lock);
    const std::pair<const void*, std::string> key(database, std::string(style.c_str(), style.size()));
    if (std::find(made.begin(), made.end(), key) != made.end())
        return;
    Varn::IntrusivePtr<Varn::GuiTextStyleDef> copy = database->CopyTextStyle(BOARDS_NEUTRAL_STYLE);
    if (!copy)
        return;
    copy->m_font = Varn::IdString(font);
    database->SetTextStyle(style, copy);
    made.push_back(key);
}
} // namespace

Varn::UtfString CutUserName(const Varn::UtfString& name, size_t characters)
{
    size_t pos = 0;
    size_t counted = 0;
    while (pos < name.size() && counted < characters)
    {
        size_t length = 1;
        Varn::GuiTextDecodeUtf8(name, pos, length);
        pos += length == 0 ? 1 : length;
        ++counted;
    }
    if (pos >= name.size())
        return name;
    return name.substr(0, pos) + "...";
}

Varn::UtfString PlainUserText(const Varn::UtfString& name)
{
    Varn::UtfString out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        out += c;
        if (c == '<' || (c == '$' && i + 1 < name.size() && name[i + 1] == '{'))
            out += USER_NAME_ZERO_WIDTH_SPACE;
    }
    return out;
}

Varn::UtfString FallbackStyleName(const Varn::UtfString& font)
{
    return Varn::UtfString::Format("%s_%s", BOARDS_NEUTRAL_STYLE, font.c_str());
}

Varn::Vector<Varn::UtfString> OrderUserNameFonts(const Varn::Vector<Varn::UtfString>& fonts, bool china)
{
    Varn::Vector<Varn::UtfString> fallbacks;
    Varn::Vector<Varn::UtfString> others;
    for (const Varn::UtfString& font : fonts)
        (font.find(BOARDS_FALLBACK_MARK) != Varn::UtfString::npos ? fallbacks : others).push_back(font);
    std::sort(fallbacks.begin(), fallbacks.end(),
              [](const Varn::UtfString& a, const Varn::UtfString& b)
              { return std::string(a.c_str(), a.size()) > std::string(b.c_str(), b.size()); });
    Varn::Vector<Varn::UtfString> ordered;
    if (!china)
        ordered.push_back(BOARDS_DEFAULT_FONT);
    ordered.insert(ordered.end(), fallbacks.begin(), fallbacks.end());
    ordered.insert(ordered.end(), others.begin(), others.end());
    return ordered;
}

Varn::UtfString FormatUserName(const Varn::UtfString& name, const Varn::Vector<Varn::UtfString>& fonts,
                               const std::function<bool(const Varn::UtfString&, uint32_t)>& hasGlyph)
{
    const Varn::UtfString cut = CutUserName(name);
    Varn::UtfString out;
    size_t pos = 0;
    while (pos < cut.size())
    {
        size_t length = 1;
        const uint32_t code = Varn::GuiTextDecodeUtf8(cut, pos, length);
        if (length == 0)
            length = 1;
        const Varn::UtfString character = cut.substr(pos, length);
        pos += length;
        const bool nextIsBrace = pos < cut.size() && cut[pos] == '{';
        if (code == 0x20)
        {
            out += character;
            continue;
        }
        const Varn::UtfString* chosen = nullptr;
        for (const Varn::UtfString& font : fonts)
            if (hasGlyph && hasGlyph(font, code))
            {
                chosen = &font;
                break;
            }
        if (chosen == nullptr || *chosen == BOARDS_DEFAULT_FONT)
        {
            BoardsAppendPlain(out, character, nextIsBrace);
            continue;
        }
        const Varn::UtfString style = FallbackStyleName(*chosen);
        BoardsEnsureFallbackStyle(style, *chosen);
        out += "<style=\"" + style + "\">";
        BoardsAppendPlain(out, character, nextIsBrace);
        out += "</style>";
    }
    return out;
}

} // namespace Tarvik
