#pragma once
// The engine's record of a player; the game's player derives from it.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/entity/PlayerControllerCompound.h"

namespace Varn
{
class Player : public RefCounter
{
public:
    // Copies the name, takes a reference to the controller and registers
    // itself with it, so that the controller can reach its player.
    Player(const IntrusivePtr<PlayerControllerCompound>& controller, const UtfString& name);
    // Unregisters from the controller (which may outlive the player when
    // others still refer to it), then releases it.
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const UtfString& GetName() const { return m_name; }
    const IntrusivePtr<PlayerControllerCompound>& GetController() const { return m_controller; }

private:
    UtfString m_name;
    IntrusivePtr<PlayerControllerCompound> m_controller;
};
} // namespace Varn
