#pragma once
// The unit windows of an intermission (element 0x80): for each anchor entity
// the path graph manager announces, the player it shows to and the units
// that will come along its paths.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/IdString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Tarvik
{
class CreateUnitWindowMsg;

class HudPathUnits : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudPathUnits")
    static constexpr uint32_t ELEMENT_ID = 128;

    struct Window
    {
        uint32_t anchor;
        uint64_t playerId;
        // The window's paths that are not hidden, in the node's order.
        Varn::Vector<Varn::IdString> pathIds;
        // Units by blueprint summed over those paths.
        Varn::Map<Varn::IdString, uint32_t> units;
    };

    // Registers the handlers of the three window messages.
    HudPathUnits();
    const Varn::Vector<Window>& GetWindows() const noexcept { return m_windows; }

private:
    void OnCreateUnitWindow(const CreateUnitWindowMsg& message);

    Varn::Vector<Window> m_windows;
};

} // namespace Tarvik
