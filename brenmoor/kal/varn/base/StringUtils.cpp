#include "varn/base/StringUtils.h"

namespace Varn
{
namespace StringUtils
{
bool Match(const UtfString& text, const UtfString& pattern)
{
    // Greedy with one step back: on a mismatch the last "*" takes one more
    // byte, so the walk stays linear in practice and never recurses.
    const size_t textSize = text.size();
    const size_t patternSize = pattern.size();
    size_t t = 0;
    size_t p = 0;
    size_t star = UtfString::npos;
    size_t starText = 0;
    while (t < textSize)
    {
        if (p < patternSize && pattern[p] == '*')
        {
            star = p++;
            starText = t;
        }
        else if (p < patternSize && pattern[p] == text[t])
        {
            ++p;
            ++t;
        }
        else if (star != UtfString::npos)
        {
            p = star + 1;
            t = ++starText;
        }
        else
        {
            return false;
        }
    }
    while (p < patternSize && pattern[p] == '*')
        ++p;
    return p == patternSize;
}

UtfString ReplaceAll(const UtfString& text, const UtfString& what, const UtfString& with)
{
    if (what.empty())
        return text;
    UtfString result;
    size_t start = 0;
    for (size_t found = text.find(what); found != UtfString::npos; found = text.find(what, start))
    {
        result.append(text, start, found - start);
        result.append(with);
        start = found + what.size();
    }
    result.append(text, start);
    return result;
}

void SplitExtension(const UtfString& name, UtfString& base, UtfString& extension)
{
    const size_t dot = name.rfind('.');
    if (dot == UtfString::npos)
    {
        base = name;
        extension.clear();
        return;
    }
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
}

void SplitFullFilename(const UtfString& fullName, UtfString& path, UtfString& base, UtfString& extension)
{
    size_t slash = fullName.rfind('/');
    const size_t backslash = fullName.rfind('\\');
    if (slash == UtfString::npos || (backslash != UtfString::npos && backslash > slash))
        slash = backslash;
    const size_t fileStart = slash == UtfString::npos ? 0 : slash + 1;
    path = fullName.substr(0, fileStart);
    SplitExtension(fullName.substr(fileStart), base, extension);
}
} // namespace StringUtils
} // namespace Varn
