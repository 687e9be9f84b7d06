#pragma once
// The text forms of the registered basic types ("char" ... "NarrowString"):
// how numbers, flags, characters and strings look in every text data file.
// The type is chosen by the type id of its descriptor alone. Numbers use the
// forms of boost::lexical_cast (floats with 9 significant digits, doubles
// with 17, "nan"/"inf" spelled out); the three one-byte types are single
// characters, not numbers; "bool" is "0" or "1".
//
// Both functions keep no state and may run on any number of threads at once.
// Neither logs: the text serialiser reports what they refuse.
#include "varn/UtfString.h"

namespace Varn
{
class TypeDesc;

// Fills text with the value's text form. False, with text unchanged, for a
// type outside the basic types; false for a value without a text form (a
// white-space character, an empty or blank-holding NarrowString).
bool BasicValueToString(UtfString& text, const TypeDesc& type, const void* value);

// Reads the text (up to its first NUL byte, except for "String") into the
// value. False, with the value unchanged, for a type outside the basic types
// and for a text that is not a whole form of the type.
bool StringToBasicValue(void* value, const TypeDesc& type, const UtfString& text);
} // namespace Varn
