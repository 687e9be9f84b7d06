#pragma once
// What every fuzz target shares: quiet reports and the input as a stream.
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace VarnFuzz
{
// Optional reports would only slow the run down. Failed checks still log
// and crash (with no display there is no box), which the fuzzer sees.
inline void Quiet()
{
    Varn::enable_logs = false;
}

// A stream holding the input, positioned at its start. False when the input
// does not fit a stream (such inputs are skipped).
inline bool Fill(Varn::MemoryStream& stream, const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    if (size > 0 && stream.Write(data, static_cast<int32_t>(size)) != static_cast<int32_t>(size))
        return false;
    stream.Seek(0, 0);
    return true;
}

// A broken promise of the code under test: stops the run like a crash.
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace VarnFuzz
