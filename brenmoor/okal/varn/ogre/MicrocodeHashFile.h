#pragma once
// The text file that records, beside the shader microcode cache, which shader
// sources the cache was compiled from: one line per source, its resource
// name, a blank and the 32-bit hash of its bytes as an unsigned decimal.
//
// Reading stops at the first line that is not exactly two words (an empty
// line included); the hash word may carry a "+" or "-" sign. Writing puts
// each entry once and, when its name holds backslashes, a second time with
// slashes, so that the file serves either spelling of the names.
#include "varn/UtfString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Varn
{
class MicrocodeHashFile
{
public:
    using Entry = std::pair<UtfString, int32_t>;
    using EntryCallback = std::function<void(const UtfString& name, int32_t hash)>;

    // Calls add for every entry up to the first line that is not two words.
    static void Read(const char* text, size_t size, const EntryCallback& add);
    // The file's text for the entries, in their order.
    static std::string Write(const std::vector<Entry>& entries);
    // FNV-1a over the bytes, each byte widened as a signed 8-bit value (so
    // bytes of 0x80 and above hash unlike standard FNV-1a), as the engine's
    // name hash does.
    static uint32_t HashSource(const void* bytes, size_t size);
    // A hash word: optional sign, then decimal digits (wrapping at 32 bits);
    // reading stops at the first other character.
    static int32_t ParseHash(const UtfString& word);
};
} // namespace Varn
