#include "varn/input/win32/MouseWin32.h"

#include <algorithm>

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
namespace
{
// The window raw input was last registered for: registering is never undone,
// so one registration per window serves every mouse.
void* g_rawInputWindow = nullptr;
// Set while the user drags the window around.
bool g_moving = false;

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

int16_t LowWord(int64_t value)
{
    return int16_t(uint16_t(value & 0xFFFF));
}

int16_t HighWord(int64_t value)
{
    return int16_t(uint16_t((value >> 16) & 0xFFFF));
}
} // namespace

MouseWin32::MouseWin32(InputContextWin32* context, UniquePtr<MouseSystem> system)
    : m_context(context), m_system(std::move(system)), m_window(nullptr), m_hasDevice(false),
      m_lastReportedX(-1.0f), m_lastReportedY(-1.0f), m_x(0.0f), m_y(0.0f), m_dx(0.0f), m_dy(0.0f),
      m_skipNextMove(false), m_sensitivity(1.0f), m_width(1.0f), m_height(1.0f), m_inverseWidth(1.0f),
      m_inverseHeight(1.0f), m_boundsX(0.0f), m_boundsY(0.0f), m_boundsWidth(1.0f), m_boundsHeight(1.0f),
      m_clipEnabled(false), m_focused(false), m_mode(MOUSE_MODE_CURSOR)
{
    if (!m_system)
        m_system = CreateSdlMouseSystem();
    for (KeyCode code : {MOUSE_RIGHT, MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_X1, MOUSE_X2})
        m_buttons.emplace_back(code, false);
}

MouseWin32::~MouseWin32()
{
    m_device.acquired = false;
    m_hasDevice = false;
}

ControllerId MouseWin32::GetId() const
{
    return ControllerId::Mouse();
}

bool MouseWin32::IsButtonDown(KeyCode code) const
{
    auto found = std::lower_bound(m_buttons.begin(), m_buttons.end(), code,
                                  [](const std::pair<KeyCode, bool>& entry, KeyCode value)
                                  { return entry.first < value; });
    return found != m_buttons.end() && found->first == code && found->second;
}

void MouseWin32::GetPosition(float& x, float& y) const
{
    x = m_x;
    y = m_y;
}

void MouseWin32::GetDelta(float& dx, float& dy) const
{
    dx = m_dx;
    dy = m_dy;
}

void MouseWin32::SetPointerArea(float x, float y, float width, float height)
{
    // NaN counts as 0 (std::max/min with the constant first keep the constant).
    auto unit = [](float value) { return std::min(1.0f, std::max(0.0f, value)); };
    m_boundsX = unit(x);
    m_boundsY = unit(y);
    m_boundsWidth = std::min(unit(width), 1.0f - m_boundsX);
    m_boundsHeight = std::min(unit(height), 1.0f - m_boundsY);
}

void MouseWin32::SetSensitivity(float factor)
{
    m_sensitivity = factor;
}

void MouseWin32::SetMode(int32_t mode)
{
    if (mode == m_mode)
        return;
    if (mode == MOUSE_MODE_DIRECT_INPUT)
    {
        if (m_focused && m_hasDevice)
            Acquire();
    }
    else if (mode == MOUSE_MODE_RAW_INPUT)
    {
        if (m_window != g_rawInputWindow)
        {
            uint32_t error = 0;
            if (!m_system->RegisterRawInput(m_window, error) && enable_logs)
            {
                const UtfString message = UtfString::Format("RegisterRawInputDevices failed %u", error);
                Log(message.c_str(), VARN_SOURCE, __LINE__);
            }
            g_rawInputWindow = m_window;
        }
    }
    m_mode = mode;
    // The relative modes want the motion of the device, not of the cursor.
    m_system->SetRelativeMotion(mode != MOUSE_MODE_CURSOR);
}

void MouseWin32::SetClipRect(const ClipArea* area)
{
    float x;
    float y;
    float width;
    float height;
    if (area != nullptr)
    {
        x = area->x;
        y = area->y;
        width = area->width;
        height = area->height;
    }
    else
    {
        ScreenRect client;
        // Without a window there is nothing to confine the cursor to.
        if (!m_system->GetScreenClientRect(m_window, client))
            return;
        x = float(client.left);
        y = float(client.top);
        width = float(client.right - client.left);
        height = float(client.bottom - client.top);
    }
    m_clip = ScreenRect{int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
    m_clipEnabled = true;
    if (area != nullptr)
        m_system->SetCursorPos(m_window, int32_t(x), int32_t(y));
    if (m_focused)
        m_system->ClipCursor(m_window, &m_clip);
}

void MouseWin32::RemoveClipRect()
{
    m_clipEnabled = false;
    m_system->ClipCursor(m_window, nullptr);
}

bool MouseWin32::HandleWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (m_window == nullptr || message == WM_CREATE)
        m_window = window != nullptr ? window : m_window;
    switch (message)
    {
    case WM_CREATE:
        // The system mouse device for the relative mode; it always opens here.
        m_hasDevice = true;
        m_device = MotionDevice();
        return false;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED)
        {
            if (!m_system->IsFullScreenOrBorderless(window))
                SetClipRect(nullptr);
            const uint16_t width = uint16_t(lparam & 0xFFFF);
            const uint16_t height = uint16_t((lparam >> 16) & 0xFFFF);
            if (width != 0 && height != 0)
                StoreSize(float(width), float(height));
        }
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SetFocus(message == WM_SETFOCUS);
        return true;
    case WM_INPUT:
        if (!g_moving && m_focused)
            RelativeMove(int32_t(uint32_t(lparam & 0xFFFFFFFF)), int32_t(uint32_t((uint64_t(lparam) >> 32))));
        return true;
    case WM_MOUSEMOVE:
        if (m_hasDevice && m_device.acquired)
        {
            m_device.x += int16_t(uint16_t((uint64_t(lparam) >> 32) & 0xFFFF));
            m_device.y += int16_t(uint16_t((uint64_t(lparam) >> 48) & 0xFFFF));
        }
        if (m_mode == MOUSE_MODE_CURSOR)
            return CursorMove(window, lparam);
        if (m_mode == MOUSE_MODE_DIRECT_INPUT && m_hasDevice && m_focused && m_device.acquired)
        {
            const int32_t x = m_device.x;
            const int32_t y = m_device.y;
            m_device.x = 0;
            m_device.y = 0;
            if (x != 0 || y != 0)
                RelativeMove(x, y);
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        Button(message == WM_LBUTTONDOWN, MOUSE_LEFT);
        return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        Button(message == WM_RBUTTONDOWN, MOUSE_RIGHT);
        return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        Button(message == WM_MBUTTONDOWN, MOUSE_MIDDLE);
        return true;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        Button(message == WM_XBUTTONDOWN, ((wparam >> 16) & 0xFFFF) == XBUTTON1 ? MOUSE_X1 : MOUSE_X2);
        return true;
    case WM_MOUSEWHEEL:
        if (m_context != nullptr)
            m_context->PostMouseWheel(int16_t(uint16_t((wparam >> 16) & 0xFFFF)));
        return true;
    case WM_MOVING:
        m_system->ClipCursor(m_window, nullptr);
        g_moving = true;
        return true;
    case WM_EXITSIZEMOVE:
        g_moving = false;
        if (!m_system->IsFullScreenOrBorderless(window))
            SetClipRect(nullptr);
        return true;
    default:
        return false;
    }
}

bool MouseWin32::CursorMove(void* window, int64_t lparam)
{
    if (g_moving)
        return true;
    if (m_skipNextMove)
    {
        m_skipNextMove = false;
        return false;
    }
    float displayWidth;
    float displayHeight;
    if (!m_system->GetDisplaySize(window, displayWidth, displayHeight))
        return true;
    if (displayWidth != m_width)
        StoreSize(displayWidth, displayHeight);

    int32_t x = LowWord(lparam);
    int32_t y = HighWord(lparam);
    if (m_sensitivity != 1.0f)
    {
        const float previousX = m_x * m_width;
        const float previousY = m_y * m_height;
        x = int16_t(int32_t((float(x) - previousX) * m_sensitivity + previousX));
        y = int16_t(int32_t((float(y) - previousY) * m_sensitivity + previousY));
        if (m_system->IsActiveWindow(window))
        {
            m_skipNextMove = true;
            WarpClient(window, x, y);
        }
    }

    float newX = float(x) * m_inverseWidth;
    float newY = float(y) * m_inverseHeight;
    if (m_focused)
    {
        const float clampedX = Clamp(newX, m_boundsX, m_boundsX + m_boundsWidth);
        const float clampedY = Clamp(newY, m_boundsY, m_boundsY + m_boundsHeight);
        // Only a clamped position moves the cursor back: recomputing the
        // pixel of an unclamped one can land a rounding step away from it.
        if ((clampedX != newX || clampedY != newY) && m_system->IsActiveWindow(window))
        {
            const int32_t pixelX = int32_t(clampedX * m_width);
            const int32_t pixelY = int32_t(clampedY * m_height);
            if (pixelX != x || pixelY != y)
            {
                m_skipNextMove = true;
                WarpClient(window, pixelX, pixelY);
            }
        }
        newX = clampedX;
        newY = clampedY;
    }

    m_dx = newX - m_x;
    m_dy = newY - m_y;
    m_x = newX;
    m_y = newY;
    if ((m_dx != 0.0f || m_dy != 0.0f) && m_context != nullptr)
        m_context->PostMouseMove(m_x, m_y, m_dx, m_dy);
    return true;
}

void MouseWin32::RelativeMove(int32_t motionX, int32_t motionY)
{
    const float newX =
        Clamp(m_x + float(motionX) * m_sensitivity * m_inverseWidth, m_boundsX, m_boundsX + m_boundsWidth);
    const float newY =
        Clamp(m_y + float(motionY) * m_sensitivity * m_inverseHeight, m_boundsY, m_boundsY + m_boundsHeight);
    m_dx = newX - m_x;
    m_dy = newY - m_y;
    m_x = newX;
    m_y = newY;
    if (newX != m_lastReportedX || newY != m_lastReportedY)
    {
        if (m_context != nullptr)
            m_context->PostMouseMove(newX, newY, newX - m_lastReportedX, newY - m_lastReportedY);
        m_lastReportedX = newX;
        m_lastReportedY = newY;
    }
    if (m_focused)
    {
        // Pinned to the middle, so the cursor never reaches an edge and
        // motion never stops.
        int32_t targetX = int32_t(m_width) / 2;
        int32_t targetY = int32_t(m_height) / 2;
        if (m_clipEnabled)
        {
            targetX += m_clip.left;
            targetY += m_clip.top;
        }
        else
        {
            m_system->ClientToScreen(m_window, targetX, targetY);
        }
        m_system->SetCursorPos(m_window, targetX, targetY);
    }
}

void MouseWin32::SetFocus(bool focused)
{
    m_focused = focused;
    m_system->ClipCursor(m_window, focused && m_clipEnabled ? &m_clip : nullptr);
    m_system->SetCursorVisible(!focused);
    if (focused && m_hasDevice)
        Acquire();
    else if (!focused)
        m_device.acquired = false; // a foreground device is given up with the focus
}

void MouseWin32::Acquire()
{
    // Motion gathered before acquiring belongs to nobody.
    m_device = MotionDevice();
    m_device.acquired = true;
}

void MouseWin32::Button(bool down, KeyCode code)
{
    auto found = std::lower_bound(m_buttons.begin(), m_buttons.end(), code,
                                  [](const std::pair<KeyCode, bool>& entry, KeyCode value)
                                  { return entry.first < value; });
    if (found != m_buttons.end() && found->first == code)
        found->second = down;
    if (m_context == nullptr)
        return;
    if (down)
        m_context->PostButtonDown(GetId(), code);
    else
        m_context->PostButtonUp(GetId(), code);
}

void MouseWin32::StoreSize(float width, float height)
{
    m_width = width;
    m_height = height;
    m_inverseWidth = 1.0f / width;
    m_inverseHeight = 1.0f / height;
}

void MouseWin32::WarpClient(void* window, int32_t x, int32_t y)
{
    m_system->ClientToScreen(window, x, y);
    m_system->SetCursorPos(window, x, y);
}
} // namespace Varn
