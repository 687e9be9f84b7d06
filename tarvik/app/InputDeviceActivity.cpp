#include "tarvik/app/InputDeviceActivity.h"

#include "varn/gui/GuiManager.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
bool IsPointerDevice(const Varn::ControllerId& device)
{
    return device.type == Varn::CONTROLLER_KEYBOARD || device.type == Varn::CONTROLLER_MOUSE;
}
} // namespace

void InputDeviceActivity::MarkUsed(const Varn::ControllerId& device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Varn::Vector<Entry>::iterator at = std::lower_bound(
        m_devices.begin(), m_devices.end(), device,
        [](const Entry& entry, const Varn::ControllerId& wanted) { return entry.first < wanted; });
    if (at == m_devices.end() || at->first != device)
        at = m_devices.insert(at, Entry(device, 0.0f));
    at->second = 0.0f;
}

void InputDeviceActivity::OnPadStick(const Varn::ControllerId& device, float x, float y)
{
    if (std::fabs(x) > STICK_THRESHOLD || std::fabs(y) > STICK_THRESHOLD)
        MarkUsed(device);
}

bool InputDeviceActivity::Update(float seconds, size_t signedInUsers, bool& pointerShown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Varn::Vector<Entry> recent;
    for (Varn::Vector<Entry>::iterator it = m_devices.begin(); it != m_devices.end();)
    {
        it->second += seconds;
        if (it->second > RETIREMENT_SECONDS)
        {
            it = m_devices.erase(it);
            continue;
        }
        recent.push_back(*it);
        ++it;
    }
    std::stable_sort(recent.begin(), recent.end(),
                     [](const Entry& a, const Entry& b) { return a.second < b.second; });
    if (recent.empty())
        return false;

    if (signedInUsers == 1 || recent.size() == 1)
    {
        m_activeDevice = recent[0].first;
        pointerShown = IsPointerDevice(m_activeDevice);
        return true;
    }
    bool pointer = false;
    for (size_t i = 0; i < 2 && !pointer; ++i)
    {
        m_activeDevice = recent[i].first;
        pointer = IsPointerDevice(m_activeDevice);
    }
    pointerShown = pointer;
    return true;
}

Varn::ControllerId InputDeviceActivity::GetActiveDevice() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_activeDevice;
}

Varn::Vector<InputDeviceActivity::Entry> InputDeviceActivity::GetDevices() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devices;
}
bool InputDeviceActivity::UpdateCursors(float seconds, size_t signedInUsers)
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    bool pointer = gui != nullptr && gui->AreCursorsVisible();
    if (!Update(seconds, signedInUsers, pointer) || gui == nullptr || pointer == gui->AreCursorsVisible())
        return false;
    if (pointer)
        gui->ShowCursors();
    else
        gui->HideCursors();
    return true;
}

void InputDeviceActivityListener::OnMouseMove(float /*x*/, float /*y*/, float /*dx*/, float /*dy*/)
{
    m_activity.MarkUsed(Varn::ControllerId::Mouse());
}

void InputDeviceActivityListener::OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode /*code*/)
{
    m_activity.MarkUsed(id);
}

void InputDeviceActivityListener::OnPadStick(const Varn::ControllerId& id, int32_t /*stick*/, float x,
                                             float y)
{
    m_activity.OnPadStick(id, x, y);
}
} // namespace Tarvik
