#pragma once
// Cutting a text at a delimiter character, as the text forms of lists need it
// ("a|b|c", "1 2 3"): every delimiter ends a part, so two adjacent delimiters
// give an empty part between them and a leading delimiter an empty first part;
// a trailing delimiter gives no empty last part, and an empty text no part.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
namespace detail
{
inline Vector<UtfString> SplitText(const UtfString& text, char delimiter)
{
    Vector<UtfString> parts;
    const char* begin = text.data();
    const char* const end = begin + text.size();
    while (begin != end)
    {
        const char* stop = begin;
        while (stop != end && *stop != delimiter)
            ++stop;
        parts.emplace_back(begin, static_cast<size_t>(stop - begin));
        begin = stop == end ? stop : stop + 1;
    }
    return parts;
}
} // namespace detail
} // namespace Varn
