#include "varn/application/FrameCountFile.h"

#include "varn/base/Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace Varn
{
namespace
{
struct FrameCountState
{
    std::mutex lock;
    int fd = -1;
    uint64_t count = 0;
    float (*clock)() = nullptr;
};

FrameCountState& FrameCounts()
{
    static FrameCountState state;
    return state;
}

// The count as the file holds it: 20 digits (any 64-bit count) and '\n';
// then, with a clock, its milliseconds as 20 digits and '\n'.
bool WriteCount(int fd, uint64_t count, float (*clock)())
{
    char text[64];
    int length = std::snprintf(text, sizeof(text), "%020" PRIu64 "\n", count);
    if (clock != nullptr && length > 0)
    {
        const float seconds = clock();
        const uint64_t milliseconds =
            std::isfinite(seconds) && seconds > 0.0f ? static_cast<uint64_t>(seconds * 1000.0) : 0u;
        length += std::snprintf(text + length, sizeof(text) - length, "%020" PRIu64 "\n", milliseconds);
    }
    return length > 0 && pwrite(fd, text, static_cast<size_t>(length), 0) == length;
}
} // namespace

bool FrameCountFile::Open(const UtfString& path)
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.fd >= 0)
        close(state.fd);
    state.fd = -1;
    state.count = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteCount(fd, 0, state.clock))
    {
        Log(("Frame count: cannot write " + path + ": " + std::strerror(errno)).c_str(), VARN_SOURCE, __LINE__);
        if (fd >= 0)
            close(fd);
        return false;
    }
    state.fd = fd;
    return true;
}

void FrameCountFile::Close()
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.fd >= 0)
        close(state.fd);
    state.fd = -1;
}

bool FrameCountFile::IsOpen()
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.fd >= 0;
}

void FrameCountFile::Advance()
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.fd < 0)
        return;
    ++state.count;
    // A failed write leaves the last count standing: the reader waits on.
    WriteCount(state.fd, state.count, state.clock);
}

void FrameCountFile::SetClock(float (*clock)())
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    state.clock = clock;
}

uint64_t FrameCountFile::GetCount()
{
    FrameCountState& state = FrameCounts();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.count;
}
} // namespace Varn
