#pragma once
// The build mode: the player's ship is a ghost that flies over the level,
// draws a fading trail of copies of itself, collects debris while Charge is
// held and hands the build keys to the selector. It returns to the fighter
// when the player switches back where the ship may become solid.
#include "tarvik/gameplay/compound/player/PlayerMode.h"

#include "varn/container/Vector.h"
#include "varn/math/Transform.h"

namespace Tarvik
{
class SpaceshipCompound;

class PlayerBuildMode : public PlayerMode
{
public:
    static constexpr uint32_t TRAIL_LENGTH = 12;
    static constexpr size_t TRAIL_SAMPLES = 3;

    explicit PlayerBuildMode(PlayerControllerCompound* owner);
    ~PlayerBuildMode() override;

    void Update(float dt) override;
    void OnInputPressed(uint32_t pressed, uint32_t held) override;
    void OnInputReleased(uint32_t released) override;

    // Places the trail copies between the newest and the oldest sample.
    void UpdateGhostTrail(SpaceshipCompound& ship);
    // Starts the collector while Charge is held and nothing else claims it.
    void StartCollectorIfHeld(SpaceshipCompound& ship);

    const Varn::Vector<uint32_t>& GetTrailEntities() const { return m_trailEntities; }

private:
    Varn::Vector<uint32_t> m_trailEntities;
    Varn::Vector<Varn::Math::Transform> m_trailSamples;
    uint32_t m_trailState = 0;
};
} // namespace Tarvik
