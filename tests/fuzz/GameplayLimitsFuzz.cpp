// The effect limits file on arbitrary text, read as the effect manager reads
// it, then asked for every blueprint the text names and for its records in
// eviction order.
#include "FuzzSupport.h"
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
    return 0;
}
