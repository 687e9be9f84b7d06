#pragma once
// An SDL virtual game pad of the standard layout for the tests that drive
// the pad layer: attached and opened, and detached again.
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

namespace VarnTest
{
// Null (the SDL error set) when SDL refuses the pad.
SDL_Joystick* AttachVirtualPad(const char* name);
void DetachVirtualPad(SDL_Joystick* pad);
} // namespace VarnTest
