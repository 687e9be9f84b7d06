#pragma once
// Property-tree values as numbers and flags: the conversions behind
// PTree::GetInt and PTree::GetFloat, their inverse, and the boolean and
// numeric getters and setters that definition files use. Numbers read and
// print the same under any process locale.
#include "varn/data/PTree.h"

#include <cstdint>

namespace Varn
{
// As by atoi: the leading decimal number, 0 without one; saturates at the
// 32-bit range.
int32_t TextToInt(const UtfString& text);
// As by atof in the "C" locale: the leading number, 0 without one; beyond
// the float range an infinity.
float TextToFloat(const UtfString& text);
// "%.*g" with precision 9 in the "C" locale ("inf", "-inf", "nan", "-nan").
UtfString FloatToText(float value);

// True exactly when the value's last character is "1" (an empty value is
// false); the default only for a missing path.
bool GetBool(const PTree& tree, const UtfString& path, bool defaultValue);
// Sets the value at path (created as GetOrAddChild does) to the number's text.
void PutValue(PTree& tree, const UtfString& path, float value);
void PutValue(PTree& tree, const UtfString& path, int32_t value);
} // namespace Varn
