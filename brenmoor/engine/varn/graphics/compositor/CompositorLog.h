#pragma once
// The compositor's optional reports, made only while enable_logs is on.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <cstdint>

namespace Varn
{
inline void LogOptional(const UtfString& text, const char* source, int32_t line)
{
    if (enable_logs)
        Log(text.c_str(), source, line);
}

// The text of a name id; empty when the id was never registered.
inline UtfString NameText(IdString name)
{
    const char* text = name.GetString();
    return UtfString(text != nullptr ? text : "");
}
} // namespace Varn
