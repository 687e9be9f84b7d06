#pragma once
// The desktop platform's devices as the context drives them: the keyboard and
// the mouse take the window's messages first, the pads see every message.
#include <cstdint>

#include "varn/input/Controller.h"
#include "varn/input/win32/KeyboardWin32.h"
#include "varn/input/win32/MouseWin32.h"

namespace Varn
{
class PadWin32 : public PadExt
{
public:
    // The context ignores the result.
    virtual int64_t OnWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam) = 0;
};
} // namespace Varn
