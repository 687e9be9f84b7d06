#pragma once
// Splitting a text into words at delimiter characters.
//
// With skipEmpty set, runs of delimiters separate like one and give no empty
// words. With it clear every delimiter ends a word: a leading delimiter gives
// an empty first word, two adjacent ones an empty word between them, and a
// trailing one no empty last word.
//
// A word that starts with a quote character runs to the next occurrence of
// that same character and is stored without the quotes, delimiters included;
// two quotes in a row give an empty word, a quote that is never closed takes
// the rest of the text. The character after a closing quote starts the next
// word. A quote inside a word that did not start with one is an ordinary
// character. An empty text gives no words. Delimiters and quotes are matched
// by code point, so multi-byte UTF-8 characters can be either.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
Vector<UtfString> Tokenize(const UtfString& text, const UtfString& delimiters, bool skipEmpty,
                           const UtfString& quotes = UtfString());

// The same, into a vector that is emptied first.
void Tokenize(Vector<UtfString>& out, const UtfString& text, const UtfString& delimiters, bool skipEmpty,
              const UtfString& quotes = UtfString());
} // namespace Varn
