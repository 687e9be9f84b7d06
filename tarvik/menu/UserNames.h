#pragma once
// Other players' names as the menus show them. A name is outside input: it
// is cut by characters, never inside a UTF-8 sequence, and whatever in it
// would open the text layout's markup or a dictionary variable is broken up,
// so that it shows as written.
#include "varn/UtfString.h"

#include "varn/container/Vector.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Tarvik
{
// The longest name the menus show whole, in characters.
constexpr size_t USER_NAME_SHOWN_CHARACTERS = 16;

// The name's first `characters` characters followed by "..." when it has
// more; characters as the text layout reads them (a byte that starts no
// complete sequence counts as one).
Varn::UtfString CutUserName(const Varn::UtfString& name, size_t characters = USER_NAME_SHOWN_CHARACTERS);

// The name with a zero-width space put after every "<" and between every
// "$" and a following "{": the text draws the same characters, and nothing
// of it opens or closes a style run or an image, or names a variable.
Varn::UtfString PlainUserText(const Varn::UtfString& name);

// The style name of a fallback font's characters.
Varn::UtfString FallbackStyleName(const Varn::UtfString& font);
// The fonts in the order a name's characters try them: the fallback fonts
// ("droid_sans_fallback_varn_" in their name) first, greatest name first,
// then the others as they come; "DejaVuSans" in front unless `china`.
Varn::Vector<Varn::UtfString> OrderUserNameFonts(const Varn::Vector<Varn::UtfString>& fonts, bool china);
// A name as the leaderboards' rows show it: cut to 16 characters, and every
// character whose first font (of `fonts`, in order) is not "DejaVuSans"
// wrapped in the style of that font (FallbackStyleName), which is made in
// the GUI database when missing. Nothing of the name itself is read as
// markup or a variable. hasGlyph answers whether a font has the character.
Varn::UtfString FormatUserName(const Varn::UtfString& name, const Varn::Vector<Varn::UtfString>& fonts,
                               const std::function<bool(const Varn::UtfString&, uint32_t)>& hasGlyph);
} // namespace Tarvik
