#pragma once
// Small text helpers for names of files and resources.
#include "varn/UtfString.h"

namespace Varn
{
namespace StringUtils
{
// Whole-text wildcard match: "*" stands for any run of bytes (none
// included), every other byte for itself, case-sensitive.
bool Match(const UtfString& text, const UtfString& pattern);

// A copy of text with every occurrence of what replaced by with; an empty
// what changes nothing.
UtfString ReplaceAll(const UtfString& text, const UtfString& what, const UtfString& with);

// Splits a name at its last "." into base and extension (without the dot).
// A name without a dot is all base, with an empty extension.
void SplitExtension(const UtfString& name, UtfString& base, UtfString& extension);

// Splits a full name into its path (the folders before the file name, with
// the closing "/", empty without folders), the file name's base and its
// extension (as SplitExtension). Both "/" and "\" separate folders.
void SplitFullFilename(const UtfString& fullName, UtfString& path, UtfString& base, UtfString& extension);
} // namespace StringUtils
} // namespace Varn
