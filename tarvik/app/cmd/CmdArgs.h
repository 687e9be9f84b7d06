#pragma once
// How console and server commands read their argument words.
#include "varn/UtfString.h"

namespace Tarvik
{
// "0" or "1", with an optional sign and leading zeros; false (value
// untouched) for anything else.
bool ParseBoolWord(const Varn::UtfString& text, bool& value);

// What a word is as a float argument.
enum class FloatWordKind
{
    // A finite number: the value was written.
    NUMBER,
    // No number at all (empty, blanks, letters, trailing characters).
    NO_NUMBER,
    // Infinity or not-a-number, spelled out or reached by overflowing
    // ("1e999"): no command can use it, so it is refused like the rest.
    NOT_FINITE,
};

// The one rule every float argument of the game is read by: the whole word,
// an optional sign, decimal digits with an optional fraction and exponent
// ("-2.5e1", ".5", "3."), and a finite value. Value untouched unless NUMBER.
FloatWordKind ReadFloatWord(const Varn::UtfString& text, float& value);
// ReadFloatWord(...) == NUMBER.
bool ParseFloatWord(const Varn::UtfString& text, float& value);
// A game speed for the local server's clock, which turns it into whole
// nanoseconds: a float word. Infinity and not-a-number are refused with a
// log line naming the command.
bool ParseTimeFactorWord(const Varn::UtfString& text, const char* command, float& value);
} // namespace Tarvik
