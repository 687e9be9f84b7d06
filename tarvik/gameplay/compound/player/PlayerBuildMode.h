#pragma once
// The build mode: the player's ship is a ghost that flies over the level and
// places towers through the selector. It returns to the fighter when the
// player switches back where the ship may become solid.
#include "tarvik/gameplay/compound/player/PlayerMode.h"

namespace Tarvik
{
class PlayerBuildMode : public PlayerMode
{
public:
    explicit PlayerBuildMode(PlayerControllerCompound* owner);
    ~PlayerBuildMode() override;

    void Update(float dt) override;
    void OnInputPressed(uint32_t pressed, uint32_t held) override;
    void OnInputReleased(uint32_t released) override;
};
} // namespace Tarvik
