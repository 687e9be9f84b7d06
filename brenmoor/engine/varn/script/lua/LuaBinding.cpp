#include "varn/script/lua/LuaBinding.h"

#include <sstream>

namespace Varn
{
UtfString ScriptObjectText(const char* typeName, const void* object)
{
    std::ostringstream text;
    text << typeName << ':' << object;
    const std::string result = text.str();
    return UtfString(result.data(), result.size());
}
} // namespace Varn
