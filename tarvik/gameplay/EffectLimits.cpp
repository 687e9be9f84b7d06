#include "tarvik/gameplay/EffectLimits.h"

#include "varn/IdString.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace Tarvik
{
namespace
{
// The whole word as a decimal integer; false (the target unchanged) for
// anything else, a number out of range included.
bool ParseEffectLimitInt(const std::string& word, int32_t& out)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end == word.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}
} // namespace

bool EffectLimitTable::Read(Varn::SeekableStream& stream)
{
    Varn::PTree tree;
    const bool parsed = Varn::PTreeReaderKvp(tree).Read(stream);
    Read(tree);
    return parsed;
}

void EffectLimitTable::Read(const Varn::PTree& tree)
{
    Clear();
    for (const Varn::PTree::Child& node : tree.GetChildren())
    {
        std::unique_ptr<EffectLimit> record(new EffectLimit());
        const std::string value(node.second.Value().c_str());
        // Exactly two words split at single blanks: the priority, then the distance.
        const size_t blank = value.find(' ');
        if (!value.empty() && blank != std::string::npos && value.find(' ', blank + 1) == std::string::npos)
        {
            ParseEffectLimitInt(value.substr(0, blank), record->priority);
            record->distance = static_cast<float>(std::atof(value.c_str() + blank + 1));
        }
        for (const Varn::PTree::Child& child : node.second.GetChildren())
        {
            const uint32_t hash = Varn::IdString(child.first.c_str()).GetValue();
            const auto at = std::lower_bound(m_byBlueprint.begin(), m_byBlueprint.end(), hash,
                                             [](const std::pair<uint32_t, const EffectLimit*>& entry,
                                                uint32_t key) { return entry.first < key; });
            if (at != m_byBlueprint.end() && at->first == hash)
                at->second = record.get();
            else
                m_byBlueprint.insert(at, {hash, record.get()});
        }
        m_records.push_back(std::move(record));
    }
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const std::unique_ptr<EffectLimit>& a, const std::unique_ptr<EffectLimit>& b)
                     { return static_cast<uint32_t>(a->priority) < static_cast<uint32_t>(b->priority); });
}

void EffectLimitTable::Clear()
{
    m_byBlueprint.clear();
    m_records.clear();
}

const EffectLimit* EffectLimitTable::Find(uint32_t blueprintHash) const
{
    const auto at = std::lower_bound(m_byBlueprint.begin(), m_byBlueprint.end(), blueprintHash,
                                     [](const std::pair<uint32_t, const EffectLimit*>& entry, uint32_t key)
                                     { return entry.first < key; });
    return at != m_byBlueprint.end() && at->first == blueprintHash ? at->second : nullptr;
}
} // namespace Tarvik
