#include "varn/compat/pad/VirtualPad.h"

#include "varn/base/Errors.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Varn
{
namespace
{
struct VirtualPadState
{
    int fd = -1;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    std::string pending;
};

VirtualPadState& PadState()
{
    static VirtualPadState state;
    return state;
}

// Set by the pad input's reads, cleared by a poll that changed the pad. The
// reads run on the input's thread, the polls on the event pump's.
std::atomic<bool> g_stateTaken{true};

// A line longer than this is no command: it is dropped.
constexpr size_t MAX_LINE = 256;
// Lines that wait for the game to read the pad: past this many bytes the
// writer is far ahead of any game and the waiting ones are dropped.
constexpr size_t MAX_PENDING = 64 * 1024;
} // namespace

bool VirtualPadPipe::Open(const UtfString& path)
{
    VirtualPadState& state = PadState();
    if (state.fd >= 0)
        return true;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
    {
        Log(("Virtual pad: " + path + " is no named pipe").c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    state.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (state.fd < 0)
    {
        Log(("Virtual pad: cannot open " + path + ": " + std::strerror(errno)).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // The ids of a common standard pad, so that the pad is classified as one.
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = "developer virtual pad";
    state.index = SDL_JoystickAttachVirtualEx(&desc);
    state.joystick = state.index >= 0 ? SDL_JoystickOpen(state.index) : nullptr;
    if (state.joystick == nullptr)
    {
        Log((UtfString("Virtual pad: cannot plug the pad in: ") + SDL_GetError()).c_str(), VARN_SOURCE, __LINE__);
        Close();
        return false;
    }
    Log(("Virtual pad plugged in, reading " + path).c_str(), VARN_SOURCE, __LINE__);
    return true;
}

void VirtualPadPipe::Close()
{
    VirtualPadState& state = PadState();
    if (state.joystick != nullptr)
        SDL_JoystickClose(state.joystick);
    if (state.index >= 0)
        SDL_JoystickDetachVirtual(state.index);
    if (state.fd >= 0)
        close(state.fd);
    state = VirtualPadState();
}

bool VirtualPadPipe::IsOpen()
{
    return PadState().fd >= 0;
}

bool VirtualPadPipe::ApplyLine(const UtfString& line)
{
    VirtualPadState& state = PadState();
    const std::string text(line.c_str(), line.size());
    const size_t space = text.find(' ');
    if (space == std::string::npos || space == 0)
        return false;
    const std::string name = text.substr(0, space);
    const std::string value = text.substr(space + 1);
    // A number as the writer prints it: digits, after a minus at most.
    if (value.empty() || !(value[0] == '-' || (value[0] >= '0' && value[0] <= '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || end == nullptr || *end != '\0' || errno != 0 || number < -32768 || number > 32767)
        return false;
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button != SDL_CONTROLLER_BUTTON_INVALID)
    {
        if (number != 0 && number != 1)
            return false;
        return state.joystick == nullptr || SDL_JoystickSetVirtualButton(state.joystick, button, Uint8(number)) == 0;
    }
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID)
        return false;
    return state.joystick == nullptr || SDL_JoystickSetVirtualAxis(state.joystick, axis, Sint16(number)) == 0;
}

void VirtualPadPipe::Poll()
{
    VirtualPadState& state = PadState();
    if (state.fd < 0)
        return;
    char buffer[512];
    for (;;)
    {
        const ssize_t got = read(state.fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        state.pending.append(buffer, static_cast<size_t>(got));
    }
    if (state.pending.size() > MAX_PENDING)
    {
        Log("Virtual pad: too many lines waiting; dropped", VARN_SOURCE, __LINE__);
        state.pending.clear();
    }
    if (!MayChange())
        return;
    const std::vector<std::string> batch = TakeBatch(state.pending);
    if (!batch.empty())
        g_stateTaken.store(false, std::memory_order_release);
    for (const std::string& line : batch)
    {
        if (!ApplyLine(UtfString(line.c_str())))
            Log(("Virtual pad: line skipped: " + line.substr(0, 64)).c_str(), VARN_SOURCE, __LINE__);
        else if (enable_logs)
            Log(("Virtual pad: " + line).c_str(), VARN_SOURCE, __LINE__);
    }
    // A line longer than any the writer sends is dropped unread.
    if (state.pending.find('\n') == std::string::npos && state.pending.size() > MAX_LINE)
        state.pending.clear();
}

void VirtualPadPipe::StateTaken()
{
    g_stateTaken.store(true, std::memory_order_release);
}

bool VirtualPadPipe::MayChange()
{
    return g_stateTaken.load(std::memory_order_acquire);
}

std::vector<std::string> VirtualPadPipe::TakeBatch(std::string& pending)
{
    std::vector<std::string> batch;
    std::vector<std::string> controls;
    size_t start = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start))
    {
        std::string line = pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
        {
            const std::string control = line.substr(0, line.find(' '));
            if (std::find(controls.begin(), controls.end(), control) != controls.end())
                break;
            controls.push_back(control);
            batch.push_back(std::move(line));
        }
        start = end + 1;
    }
    pending.erase(0, start);
    return batch;
}
} // namespace Varn
