#pragma once
// Reading the level's XML property trees (".spline", ".navigation"): the
// files come from the resource groups, and every key is optional, written
// either as a child element or as an attribute.
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class PTree;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
// Parses the stream into tree. False, logged with source, when the text is
// not XML (the tree then holds nothing).
bool ReadLevelXml(Varn::SeekableStream& stream, const Varn::UtfString& source, Varn::PTree& tree);
// Opens the file of the resource groups and parses it. False, logged, when
// no group holds it or it is not XML.
bool ReadLevelXmlFile(const Varn::UtfString& fileName, Varn::PTree& tree);

// The key's text into out; false, out unchanged, when the node has no such
// child element or attribute.
bool FindLevelXmlKey(const Varn::PTree& node, const Varn::UtfString& key, Varn::UtfString& out);
bool HasLevelXmlKey(const Varn::PTree& node, const Varn::UtfString& key);
// The key's text read as C's atof / atoi read it ("0" when absent).
float LevelXmlFloat(const Varn::PTree& node, const Varn::UtfString& key);
int32_t LevelXmlInt(const Varn::PTree& node, const Varn::UtfString& key);
// The key's text read as a float and truncated to an integer; values beyond
// the 32-bit range saturate and NaN reads as 0.
int32_t LevelXmlTruncatedInt(const Varn::PTree& node, const Varn::UtfString& key);
// True when the key's text ends in "1" ("0" when absent).
bool LevelXmlFlag(const Varn::PTree& node, const Varn::UtfString& key);
} // namespace Tarvik
