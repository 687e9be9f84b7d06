#pragma once
// The engine's record of a player; the game's player derives from it.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/PlayerControllerCompound.h"
#include "varn/input/InputEvent.h"

#include <cstdint>

namespace Varn
{
class Player : public RefCounter
{
public:
    // Copies the name, takes a reference to the controller, takes over the
    // input devices and registers itself with the controller, so that the
    // controller can reach its player.
    Player(const IntrusivePtr<PlayerControllerCompound>& controller, const UtfString& name,
           Vector<ControllerId> devices = Vector<ControllerId>());
    // Unregisters from the controller (which may outlive the player when
    // others still refer to it), then releases it.
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const UtfString& GetName() const { return m_name; }
    const IntrusivePtr<PlayerControllerCompound>& GetController() const { return m_controller; }
    const Vector<ControllerId>& GetDevices() const { return m_devices; }

protected:
    UtfString m_name;
    IntrusivePtr<PlayerControllerCompound> m_controller;
    // Whatever the game hangs on its player; empty until it does.
    IntrusivePtr<RefCounter> m_attachment;
    Vector<ControllerId> m_devices;
    // The game's own words; zero at construction.
    uint64_t m_words[3] = {0, 0, 0};
};
} // namespace Varn
