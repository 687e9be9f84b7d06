#include "tarvik/app/cmd/CmdArgs.h"

#include "varn/base/Errors.h"

#include <boost/lexical_cast.hpp>

#include <cmath>

#include <string>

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

bool ParseFloatWord(const Varn::UtfString& text, float& value)
{
    float parsed = 0.0f;
    if (!boost::conversion::try_lexical_convert(std::string(text.c_str(), text.size()), parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseTimeFactorWord(const Varn::UtfString& text, const char* command, float& value)
{
    float parsed = 0.0f;
    if (!ParseFloatWord(text, parsed))
        return false;
    if (!std::isfinite(parsed))
    {
        Varn::Log(
            (Varn::UtfString(command) + ": the time factor must be a finite number, not " + text).c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    value = parsed;
    return true;
}
} // namespace Tarvik
