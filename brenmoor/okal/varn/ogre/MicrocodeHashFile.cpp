#include "varn/ogre/MicrocodeHashFile.h"

#include <unordered_map>

namespace Varn
{
namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The words of one line, split at blanks, tabs and line feeds; runs of them
// separate like one. Stops counting past three, which is no entry anyway.
size_t SplitLine(const char* begin, const char* end, UtfString words[3])
{
    size_t count = 0;
    const char* at = begin;
    while (at < end)
    {
        while (at < end && IsSpace(*at))
            ++at;
        if (at == end)
            break;
        const char* word = at;
        while (at < end && !IsSpace(*at))
            ++at;
        if (count == 3)
            return 4;
        words[count++] = UtfString(word, static_cast<size_t>(at - word));
    }
    return count;
}
} // namespace

void MicrocodeHashFile::Read(const char* text, size_t size, const EntryCallback& add)
{
    const char* at = text;
    const char* const end = text + size;
    while (at < end)
    {
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;
        UtfString words[3];
        if (SplitLine(at, lineEnd, words) != 2)
            return;
        add(words[0], ParseHash(words[1]));
        at = lineEnd < end ? lineEnd + 1 : end;
    }
}

std::string MicrocodeHashFile::Write(const std::vector<Entry>& entries)
{
    std::unordered_map<std::string, int32_t> byName;
    for (const Entry& entry : entries)
        byName[std::string(entry.first.c_str(), entry.first.size())] = entry.second;

    std::string text;
    const auto line = [&text](const UtfString& name, int32_t hash)
    {
        text.append(name.c_str(), name.size());
        text += ' ';
        text += std::to_string(static_cast<uint32_t>(hash));
        text += '\n';
    };
    for (const Entry& entry : entries)
    {
        line(entry.first, entry.second);
        std::string slashed(entry.first.c_str(), entry.first.size());
        if (slashed.find('\\') == std::string::npos)
            continue;
        for (char& c : slashed)
        {
            if (c == '\\')
                c = '/';
        }
        const auto found = byName.find(slashed);
        if (found == byName.end() || found->second == 0)
            line(UtfString(slashed.data(), slashed.size()), entry.second);
    }
    return text;
}

uint32_t MicrocodeHashFile::HashSource(const void* bytes, size_t size)
{
    const signed char* data = static_cast<const signed char*>(bytes);
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(data[i]));
        hash *= 0x01000193u;
    }
    return hash;
}

int32_t MicrocodeHashFile::ParseHash(const UtfString& word)
{
    size_t at = 0;
    bool negative = false;
    if (at < word.size() && (word[at] == '+' || word[at] == '-'))
    {
        negative = word[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at)
        value = value * 10u + static_cast<uint32_t>(word[at] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}
} // namespace Varn
