#include "varn/script/LuaChunkId.h"

namespace Varn
{
IdString Lua::ms_currentChunkId;
}
