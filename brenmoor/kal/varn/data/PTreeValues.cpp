#include "varn/data/PTreeValues.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Varn
{
// Numbers are read as the C library reads them in the "C" locale, whatever
// locale the process runs in, so that a data file means the same on every
// machine. An integer beyond the 32-bit range saturates instead of wrapping;
// a float beyond the float range becomes an infinity.
int32_t TextToInt(const UtfString& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float TextToFloat(const UtfString& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const double value = cLocale != static_cast<locale_t>(0) ? strtod_l(text.c_str(), nullptr, cLocale)
                                                             : std::atof(text.c_str());
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// "%.*g" with precision 9 in the "C" locale: to_chars does not look at the
// process locale and prints inf, -inf, nan and -nan as printf does.
UtfString FloatToText(float value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::general, 9);
    return UtfString(buffer, static_cast<UtfString::size_type>(result.ptr - buffer));
}

bool GetBool(const PTree& tree, const UtfString& path, bool defaultValue)
{
    const PTree* node = tree.FindChild(path);
    if (node == nullptr)
        return defaultValue;
    return !node->Value().empty() && node->Value().back() == '1';
}

void PutValue(PTree& tree, const UtfString& path, float value)
{
    tree.GetOrAddChild(path).Value() = FloatToText(value);
}

void PutValue(PTree& tree, const UtfString& path, int32_t value)
{
    tree.GetOrAddChild(path).Value() = UtfString::FromInt(value);
}

} // namespace Varn
