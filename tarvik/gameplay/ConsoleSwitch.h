#pragma once
// The debug switches of the gameplay systems: a console command's argument,
// or the configuration key of the command's name, turns one on exactly when
// it is the one-character text "1".
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"

namespace Tarvik
{
inline bool IsConsoleSwitchOn(const Varn::UtfString& value)
{
    return value == Varn::UtfString("1");
}

// The key's value, "0" when it is not set.
inline bool ReadConsoleSwitch(const char* key)
{
    Varn::UtfString value("0");
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetString(key, value, Varn::UtfString("0"));
    return IsConsoleSwitchOn(value);
}
} // namespace Tarvik
