#pragma once
// The text of a service call for the gameplay call trace:
// "<Service>.<Name>(<parameter types>) <argument> ...", numbers as printf's
// %u and %g write them, flags as true/false, names quoted (nil for none).
// Only sources that record their services' calls include this.
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdio>

namespace Tarvik
{
namespace ServiceCallText
{
inline void Append(Varn::UtfString& text, unsigned value)
{
    text += Varn::UtfString::FromUInt(value);
}

inline void Append(Varn::UtfString& text, int value)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", value);
    text += digits;
}

inline void Append(Varn::UtfString& text, float value)
{
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%g", static_cast<double>(value));
    text += digits;
}

inline void Append(Varn::UtfString& text, bool value)
{
    text += value ? "true" : "false";
}

inline void Append(Varn::UtfString& text, const char* value)
{
    if (value == nullptr)
    {
        text += "nil";
        return;
    }
    text += "\"";
    text += value;
    text += "\"";
}

inline void Append(Varn::UtfString& text, const Varn::UtfString& value)
{
    text += "\"";
    text += value;
    text += "\"";
}

inline void Append(Varn::UtfString& text, const Varn::Math::Vector3<float>& value)
{
    text += "{";
    Append(text, value.x);
    text += ",";
    Append(text, value.y);
    text += ",";
    Append(text, value.z);
    text += "}";
}

// Records the call, only while somebody listens.
template <class... Args>
void Record(const char* service, const char* signature, const Args&... args)
{
    if (!GameplayCallTrace::IsListening())
        return;
    Varn::UtfString call(signature);
    ((call += " ", Append(call, args)), ...);
    GameplayCallTrace::Record(service, call.c_str());
}
} // namespace ServiceCallText
} // namespace Tarvik
