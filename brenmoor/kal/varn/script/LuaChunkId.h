#pragma once
// The chunk the engine's Lua state is running, if any. Traces taken while it
// is set name the script where the Lua virtual machine's frames would show.
#include "varn/IdString.h"

namespace Varn
{
class Lua
{
public:
    // Empty while no chunk runs.
    static IdString ms_currentChunkId;
};
} // namespace Varn
