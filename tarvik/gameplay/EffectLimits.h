#pragma once
// The effect limits file ("scripts/effects/effects_limits.kvp"): each
// top-level node is one limit record, its value "<priority> <distance>",
// its children's keys the effect blueprints the record applies to. A
// blueprint that no record names is not tracked and is culled at the default
// distance.
#include "varn/Containers.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Varn
{
class SeekableStream;
class PTree;
} // namespace Varn

namespace Tarvik
{
struct EffectLimit
{
    // -1: the file gave none (the record's effects are then never tracked).
    int32_t priority = -1;
    // How far around an effect a camera must see for it to be made whole.
    float distance = 0.0f;
};

class EffectLimitTable
{
public:
    // Where a blueprint without a record is culled.
    static constexpr float DEFAULT_DISTANCE = 40.0f;

    // Reads the records of the file's text; a text that is no key/value text
    // keeps the records read before the fault and answers false.
    bool Read(Varn::SeekableStream& stream);
    // The records of the tree's top-level nodes, replacing earlier ones.
    void Read(const Varn::PTree& tree);
    void Clear();

    // The record of the blueprint's name hash; null when no node lists it.
    const EffectLimit* Find(uint32_t blueprintHash) const;
    // The records in eviction order: by priority compared unsigned,
    // ascending, so that -1 comes last.
    const Varn::Vector<std::unique_ptr<EffectLimit>>& GetRecords() const noexcept { return m_records; }
    size_t GetBlueprintCount() const noexcept { return m_byBlueprint.size(); }

private:
    Varn::Vector<std::unique_ptr<EffectLimit>> m_records;
    // Sorted by the hash; a later node's record replaces an earlier one's.
    Varn::Vector<std::pair<uint32_t, const EffectLimit*>> m_byBlueprint;
};
} // namespace Tarvik
