#pragma once
// Two small behaviours that connect level entities to the world's ambient
// effects. A wind is an invisible source that pushes the crown tips of the
// trees it reaches every step: a gusting directional wind reaches every tree
// an active camera sees, a radial wind the trees within its radius while
// that sphere is seen. A water behaviour hands every physics contact with
// its body to the world effects manager, which makes the entity splash.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class WindDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("WindDef")

    static constexpr int32_t TYPE_RADIAL = 1;

    float m_powerFrequency = 0.0f;
    float m_powerMax = 0.0f;
    float m_powerMin = 0.0f;
    float m_radius = 0.0f;
    float m_randomPowerTimeDeviation = 0.0f;
    float m_rotationFrequency = 0.0f;
    float m_rotationMax = 0.0f;
    float m_randomRotationTimeDeviation = 0.0f;
    float m_positionFrequencyFactor = 0.0f;
    int32_t m_type = 0;
};

class Wind : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Wind")

    void Update(float dt) override;
    Varn::Math::Vector3<float> ComputeDirectionalForce(const Varn::Math::Vector3<float>& point) const;
    Varn::Math::Vector3<float> ComputeRadialForce(const Varn::Math::Vector3<float>& point) const;

    // The per-position offset of both frequencies at a point.
    static float PositionFrequencyOffset(const Varn::Math::Vector3<float>& point, float factor);
    // The console's "show_wind_forces" switch.
    static bool& ShowWindForces();
    static void RegisterConsoleCommand();

    float m_time = 0.0f;
    Varn::Math::Vector3<float> m_direction;

private:
    Varn::Math::Vector3<float> GetWindPosition() const;
    void DrawForce(const Varn::Math::Vector3<float>& point, const Varn::Math::Vector3<float>& force) const;
};

class WaterDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("WaterDef")
};

class Water : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Water")

    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;
};
} // namespace Tarvik
