#pragma once
// Other players' names as the menus show them. A name is outside input: it
// is cut by characters, never inside a UTF-8 sequence, and whatever in it
// would open the text layout's markup or a dictionary variable is broken up,
// so that it shows as written.
#include "varn/UtfString.h"

#include <cstddef>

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
} // namespace Tarvik
