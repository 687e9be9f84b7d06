#include "tarvik/app/cmd/CmdArgs.h"

#include "varn/base/Errors.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>

namespace Tarvik
{
bool ParseBoolWord(const Varn::UtfString& text, bool& value)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size())
        return false;
    while (at + 1 < text.size() && text[at] == '0')
        ++at;
    if (at + 1 != text.size() || (text[at] != '0' && text[at] != '1'))
        return false;
    if (negative && text[at] == '1')
        return false;
    value = text[at] == '1';
    return true;
}

namespace
{
bool IsCmdArgDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Infinity and not-a-number as strtof spells them ("inf", "INFINITY",
// "nan", "nan(0x1)"), after the sign.
bool IsNonFiniteSpelling(const char* text)
{
    return strncasecmp(text, "inf", 3) == 0 || strncasecmp(text, "nan", 3) == 0;
}
} // namespace

FloatWordKind ReadFloatWord(const Varn::UtfString& text, float& value)
{
    const char* const begin = text.c_str();
    const char* const end = begin + text.size();
    const char* at = begin;
    if (at != end && (*at == '+' || *at == '-'))
        ++at;
    if (IsNonFiniteSpelling(at))
    {
        // Only a whole spelling is one; "infinite" is no number at all.
        char* parsed = nullptr;
        std::strtof(begin, &parsed);
        return parsed == end ? FloatWordKind::NOT_FINITE : FloatWordKind::NO_NUMBER;
    }
    // Checked by hand first: strtof would also take leading blanks and
    // hexadecimal numbers.
    size_t digits = 0;
    for (; at != end && IsCmdArgDigit(*at); ++at)
        ++digits;
    if (at != end && *at == '.')
    {
        for (++at; at != end && IsCmdArgDigit(*at); ++at)
            ++digits;
    }
    if (digits == 0)
        return FloatWordKind::NO_NUMBER;
    if (at != end && (*at == 'e' || *at == 'E'))
    {
        ++at;
        if (at != end && (*at == '+' || *at == '-'))
            ++at;
        size_t exponentDigits = 0;
        for (; at != end && IsCmdArgDigit(*at); ++at)
            ++exponentDigits;
        if (exponentDigits == 0)
            return FloatWordKind::NO_NUMBER;
    }
    if (at != end)
        return FloatWordKind::NO_NUMBER;
    char* parsedEnd = nullptr;
    const float parsed = std::strtof(begin, &parsedEnd);
    if (parsedEnd != end)
        return FloatWordKind::NO_NUMBER;
    // Too small for a float reads as 0 or a denormal, which is still the
    // nearest value; too large is infinity.
    if (!std::isfinite(parsed))
        return FloatWordKind::NOT_FINITE;
    value = parsed;
    return FloatWordKind::NUMBER;
}

bool ParseFloatWord(const Varn::UtfString& text, float& value)
{
    return ReadFloatWord(text, value) == FloatWordKind::NUMBER;
}

bool ParseTimeFactorWord(const Varn::UtfString& text, const char* command, float& value)
{
    const FloatWordKind kind = ReadFloatWord(text, value);
    if (kind == FloatWordKind::NOT_FINITE)
        Varn::Log(
            (Varn::UtfString(command) + ": the time factor must be a finite number, not " + text).c_str(),
            VARN_SOURCE, __LINE__);
    return kind == FloatWordKind::NUMBER;
}
} // namespace Tarvik
