#include "varn/app/console/ConsoleDict.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
constexpr size_t RESERVED_WORDS = 512;

bool StartsWith(const UtfString& word, const UtfString& prefix)
{
    return word.size() >= prefix.size() && std::memcmp(word.data(), prefix.data(), prefix.size()) == 0;
}

// Bytes of the longest run of whole characters that every match shares with
// the first one.
size_t CommonPrefixLength(const Vector<UtfString>& matches)
{
    const UtfString& first = matches.front();
    size_t common = 0;
    while (common < first.size())
    {
        size_t length = Utf8CharacterLength(static_cast<unsigned char>(first[common]));
        length = std::min(length, first.size() - common);
        for (const UtfString& other : matches)
        {
            if (other.size() < common + length ||
                std::memcmp(other.data() + common, first.data() + common, length) != 0)
                return common;
        }
        common += length;
    }
    return common;
}
} // namespace

SimpleDict::SimpleDict()
{
    m_words.reserve(RESERVED_WORDS);
}

SimpleDict::~SimpleDict() {}

void SimpleDict::Add(const UtfString& word)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::find(m_words.begin(), m_words.end(), word) == m_words.end())
        m_words.push_back(word);
}

void SimpleDict::Remove(const UtfString& word)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_words.erase(std::remove(m_words.begin(), m_words.end(), word), m_words.end());
}

bool SimpleDict::Complete(const UtfString& prefix, UtfString& completed, Vector<UtfString>& matches) const
{
    matches.clear();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const UtfString& word : m_words)
        {
            // Whole UTF-8 characters compare equal exactly when their bytes do.
            if (StartsWith(word, prefix))
                matches.push_back(word);
        }
    }
    if (matches.empty())
        return false;
    if (matches.size() == 1)
    {
        completed = matches.front();
        return true;
    }
    const size_t common = CommonPrefixLength(matches);
    if (common > 0)
        completed = matches.front().substr(0, common);
    return true;
}

void SimpleDict::GetWords(Vector<UtfString>& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    out = m_words;
}
} // namespace Varn
