#include "varn/base/Tokenize.h"

#include <cstring>

namespace Varn
{
namespace
{
// The byte length of the character at pos, clipped at the end of the text so
// that a damaged text is still split without reading past its end.
size_t CharacterLength(const UtfString& text, size_t pos)
{
    const size_t length = Utf8CharacterLength(static_cast<unsigned char>(text[pos]));
    return pos + length <= text.size() ? length : text.size() - pos;
}

// Whether the character at pos of text is one of the characters of set.
bool IsOneOf(const UtfString& text, size_t pos, size_t length, const UtfString& set)
{
    for (size_t i = 0; i < set.size();)
    {
        const size_t setLength = CharacterLength(set, i);
        if (setLength == length && std::memcmp(text.c_str() + pos, set.c_str() + i, length) == 0)
        {
            return true;
        }
        i += setLength;
    }
    return false;
}

// The position of the next character of text at or after pos that is one of
// set, or the end of the text.
size_t FindNext(const UtfString& text, size_t pos, const UtfString& set)
{
    while (pos < text.size())
    {
        const size_t length = CharacterLength(text, pos);
        if (IsOneOf(text, pos, length, set))
        {
            return pos;
        }
        pos += length;
    }
    return text.size();
}
} // namespace

void Tokenize(Vector<UtfString>& out, const UtfString& text, const UtfString& delimiters, bool skipEmpty,
              const UtfString& quotes)
{
    out.clear();
    size_t pos = 0;
    const size_t end = text.size();
    while (pos < end)
    {
        if (skipEmpty)
        {
            while (pos < end)
            {
                const size_t length = CharacterLength(text, pos);
                if (!IsOneOf(text, pos, length, delimiters))
                {
                    break;
                }
                pos += length;
            }
            if (pos == end)
            {
                break;
            }
        }

        const size_t firstLength = CharacterLength(text, pos);
        if (IsOneOf(text, pos, firstLength, quotes))
        {
            const UtfString quote(text.c_str() + pos, firstLength);
            const size_t open = pos + firstLength;
            const size_t close = FindNext(text, open, quote);
            out.push_back(text.substr(open, close - open));
            if (close == end)
            {
                break;
            }
            pos = close + firstLength;
            // Without skipping, the delimiter right after a closing quote
            // belongs to that word and does not make an empty word.
            if (!skipEmpty && pos < end)
            {
                const size_t length = CharacterLength(text, pos);
                if (IsOneOf(text, pos, length, delimiters))
                {
                    pos += length;
                }
            }
            continue;
        }

        const size_t stop = FindNext(text, pos, delimiters);
        out.push_back(text.substr(pos, stop - pos));
        if (stop == end)
        {
            break;
        }
        pos = stop + CharacterLength(text, stop);
    }
}

Vector<UtfString> Tokenize(const UtfString& text, const UtfString& delimiters, bool skipEmpty,
                           const UtfString& quotes)
{
    Vector<UtfString> words;
    Tokenize(words, text, delimiters, skipEmpty, quotes);
    return words;
}
} // namespace Varn
