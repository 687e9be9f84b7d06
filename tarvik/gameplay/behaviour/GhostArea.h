#pragma once
// A ghost area: a circular zone around its entity in which the players may
// not fight. While it is active it looks every 0.05 s for the players' ships
// strictly inside its radius: a ship not in a ghost state is switched to the
// ghost state of its selected weapon (and the tower selector is hidden a
// second later), and every ship inside is held in its ghost state for the
// next 0.11 s. Scripts switch it on and off (ActivateGhostArea).
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
namespace Math
{
struct Transform;
}
} // namespace Varn

namespace Tarvik
{
class GhostAreaDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("GhostAreaDef")

    // World units.
    float m_radius = 0.0f;
    Varn::IdString m_circleEffect;
    float m_circleArcSize = 10.0f;
    Varn::IdString m_gridEffect;
    float m_gridSize = 10.0f;
    // Whether the area starts switched on.
    bool m_isActive = true;
};

class GhostArea : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("GhostArea")

    // How often the ships are looked at, and how long each look holds a ship
    // in its ghost state.
    static constexpr float SCAN_INTERVAL = 0.05f;
    static constexpr float GHOST_LOCK_TIME = 0.11f;
    // The tower selector hides this long after a ship was made a ghost.
    static constexpr float HIDE_SELECTOR_DELAY = 1.0f;
    // Bounds of the angle between two ring pieces, in degrees.
    static constexpr float MIN_RING_STEP = 7.2f;
    static constexpr float MAX_RING_STEP = 180.0f;
    // The most grid pieces laid in one row across the area.
    static constexpr float MAX_GRID_ROW = 256.0f;

    GhostArea() = default;
    GhostArea(const GhostArea& other) = default;

    void Update(float dt) override;
    // Switched on when the definition says so.
    void OnStart() override;
    void OnEntityDestroyed() override;

    // Switches the area on and marks it: ring pieces along its edge at the
    // ships' height, grid pieces inside.
    void Activate();
    // The angle between two ring pieces the arc size gives at the radius.
    static float RingStepDegrees(float radius, float arcSize);
    void ActivateIfInactive();
    // Destroys the entities the area made and switches it off.
    void Deactivate();
    void DeactivateIfActive();
    bool IsActive() const noexcept { return m_isActive; }

    bool m_isActive = false;
    float m_scanTimer = 0.0f;
    float m_scanInterval = 0.0f;
    // The marking entities the area made.
    Varn::Vector<uint32_t> m_effects;

private:
    void Scan();
    void SpawnEffect(Varn::IdString blueprint, const Varn::Math::Transform& transform);
};
} // namespace Tarvik
