#include "varn/HashString.h"

#include "varn/UtfString.h"

uint32_t HashString(const char* text, uint64_t n)
{
    // n counts characters, so the prefix is cut by the string's character
    // rules (a count beyond the end takes the whole text).
    const Varn::UtfString whole(text);
    return HashString(whole.Substr(0, n).c_str());
}
