#pragma once
// The window messages of the platform layer. The application's main loop and
// the input devices were written against the desktop platform's message
// numbers; the event pump translates the system's events into these.
#include <cstdint>

// WM_SIZE, WM_SETFOCUS and WM_KILLFOCUS, the messages of the window itself,
// are in NativeWindow.h.

namespace Varn
{
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
// Raw relative mouse motion, sent only to the window raw input is registered
// for. lparam: x motion in the low 32 bits, y motion in the high 32 bits, both signed.
constexpr uint32_t WM_INPUT = 0x00FF;
// wparam: the virtual-key code. lparam: repeat count in bits 0-15, scan code
// in bits 16-23 (it tells the left and the right Shift apart), extended-key
// flag in bit 24 (right Control and right Alt), previous key state in bit 30,
// transition state in bit 31.
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
// wparam: the typed character's Unicode code point (the whole character,
// never a UTF-16 half).
constexpr uint32_t WM_CHAR = 0x0102;
// Mouse messages. lparam: the cursor's client x in bits 0-15 and y in bits
// 16-31, both signed; WM_MOUSEMOVE also carries the relative motion since the
// previous move, x in bits 32-47 and y in bits 48-63, both signed.
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
// wparam bits 16-31: the signed wheel delta, WHEEL_DELTA per notch.
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// wparam bits 16-31: XBUTTON1 or XBUTTON2.
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_MOVING = 0x0216;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
// wparam of WM_DEVICECHANGE: devices were added or removed.
constexpr uint64_t DBT_DEVNODES_CHANGED = 7;
// Button state flags in the low word of the mouse messages' wparam.
constexpr uint64_t MK_LBUTTON = 0x0001;
constexpr uint64_t MK_RBUTTON = 0x0002;
constexpr uint64_t MK_MBUTTON = 0x0010;
constexpr uint64_t MK_XBUTTON1 = 0x0020;
constexpr uint64_t MK_XBUTTON2 = 0x0040;
constexpr uint16_t XBUTTON1 = 1;
constexpr uint16_t XBUTTON2 = 2;
// One notch of the mouse wheel.
constexpr int32_t WHEEL_DELTA = 120;
} // namespace Varn
