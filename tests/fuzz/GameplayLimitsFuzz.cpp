// The effect limits file on arbitrary text, read as the effect manager reads
// it, then asked for every blueprint the text names and for its records in
// eviction order; the same text as the ammunition limits file, read by the
// clutter limiter and its weakness stepped through every level; and as the
// decal limits file, whose every decal must name a group that has a limit.
#include "FuzzSupport.h"
#include "tarvik/gameplay/ClutterLimiter.h"
#include "tarvik/gameplay/DecalLimits.h"
#include "tarvik/gameplay/EffectLimits.h"
#include "varn/IdString.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream text;
    if (!VarnFuzz::Fill(text, data, size))
        return 0;
    Tarvik::EffectLimitTable table;
    table.Read(text);
    // The records come sorted by priority compared unsigned, each once.
    uint32_t previous = 0;
    for (const auto& record : table.GetRecords())
    {
        const uint32_t priority = static_cast<uint32_t>(record->priority);
        if (priority < previous)
            std::abort();
        previous = priority;
    }
    // Every blueprint the text names has a record.
    Varn::MemoryStream again;
    VarnFuzz::Fill(again, data, size);
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(again);
    for (const Varn::PTree::Child& node : tree.GetChildren())
        for (const Varn::PTree::Child& child : node.second.GetChildren())
            if (table.Find(Varn::IdString(child.first.c_str()).GetValue()) == nullptr)
                std::abort();

    Varn::MemoryStream ammo;
    VarnFuzz::Fill(ammo, data, size);
    Tarvik::ClutterLimiter limiter;
    limiter.LoadConfig(ammo);
    // Levels come from one key digit 1 to 9; the highest names the last.
    const size_t levels = limiter.GetWeaknessLevels().size();
    if (levels > 9 || limiter.GetHighestLevel() != (levels == 0 ? 0 : static_cast<int32_t>(levels) - 1))
        std::abort();
    const int player = 0;
    for (size_t death = 0; death <= levels; ++death)
    {
        limiter.RaiseWeakness(&player, 1);
        if (limiter.FindWeakness(&player)->m_level > limiter.GetHighestLevel())
            std::abort();
        limiter.Update(0.5f);
    }
    for (int32_t step = 0; step < 20; ++step)
        limiter.StepWeakness(limiter.GetDeathCooldown() + 1.0f);
    limiter.CanFire(&player, 0);

    Varn::MemoryStream decals;
    VarnFuzz::Fill(decals, data, size);
    Tarvik::DecalGroupMap groups;
    Tarvik::DecalLimitMap limits;
    Tarvik::ReadDecalLimits(decals, groups, limits);
    const auto unlimited = limits.find(Varn::IdString("unlimited"));
    if (unlimited == limits.end() || unlimited->second != -1)
        std::abort();
    for (const auto& entry : groups)
        if (limits.find(entry.second) == limits.end())
            std::abort();
    return 0;
}
