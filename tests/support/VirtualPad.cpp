#include "support/VirtualPad.h"

#include <SDL.h>

namespace VarnTest
{
SDL_Joystick* AttachVirtualPad(const char* name)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    return index >= 0 ? SDL_JoystickOpen(index) : nullptr;
}

void DetachVirtualPad(SDL_Joystick* pad)
{
    if (pad == nullptr)
        return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(pad))
            SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(pad);
}
} // namespace VarnTest
