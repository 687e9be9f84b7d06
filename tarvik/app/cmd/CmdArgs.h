#pragma once
// How console and server commands read their argument words.
#include "varn/UtfString.h"

namespace Tarvik
{
// "0" or "1", with an optional sign and leading zeros; false (value
// untouched) for anything else.
bool ParseBoolWord(const Varn::UtfString& text, bool& value);
// The whole word as a float in the full lexical syntax, infinity and
// not-a-number spellings included; false (value untouched) otherwise.
bool ParseFloatWord(const Varn::UtfString& text, float& value);
// A game speed for the local server's clock, which turns it into whole
// nanoseconds: a finite float only. Infinity and not-a-number are refused
// with a log line naming the command.
bool ParseTimeFactorWord(const Varn::UtfString& text, const char* command, float& value);
} // namespace Tarvik
