#pragma once
// An SDL virtual game pad of the standard layout for the tests that drive
// the pad layer: attached and opened, and detached again.
#include <SDL.h>

namespace VarnTest
{
// Null (the SDL error set) when SDL refuses the pad.
inline SDL_Joystick* AttachVirtualPad(const char* name)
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

inline void DetachVirtualPad(SDL_Joystick* pad)
{
    if (pad == nullptr)
        return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(pad))
            SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(pad);
}
} // namespace VarnTest
