// The GUI metadata file ("materials/scripts/gui_metadata.ini") as the
// metadata cache reads it; every size it keeps must be a finite number.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "varn/gui/GuiMetaCache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::GuiMetaCache cache;
    cache.Load(stream);
    // The names the seeds use, and the empty name.
    Varn::Math::Vector2<float> found;
    for (const char* name : {"gui/default", "a", "b", ""})
        if (cache.Find(Varn::IdString(Varn::HashString(name)), found) &&
            !(std::isfinite(found.x) && std::isfinite(found.y) && found.x >= 0.0f && found.y >= 0.0f))
            std::abort();
    return 0;
}
