#pragma once
// The string stream with which log and error lines are composed. Its buffer
// allocates through the default allocator.
#include "varn/UtfString.h"

#include <sstream>
#include <string>

namespace Varn
{
class StringStream : public std::basic_ostringstream<char, std::char_traits<char>, StlAllocatorProxy<char>>
{
public:
    StringStream() = default;

    // The text written so far, as a new string on the default allocator.
    UtfString Str() const;
};
} // namespace Varn
