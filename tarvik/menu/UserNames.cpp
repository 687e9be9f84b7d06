#include "tarvik/menu/UserNames.h"

#include "varn/gui/GuiTextLine.h"

namespace Tarvik
{
namespace
{
// U+200B: no glyph width, and no part of any tag or reference.
const char* const ZERO_WIDTH_SPACE = "\xE2\x80\x8B";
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
            out += ZERO_WIDTH_SPACE;
    }
    return out;
}
} // namespace Tarvik
