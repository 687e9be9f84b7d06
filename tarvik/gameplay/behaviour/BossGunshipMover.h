#pragma once
// The gunship boss: the move system flies it along the path its script
// gives it (a sampled spline), and the mover only shapes its orientation,
// banking it into the path's turns with a slow sway. On its script's word it
// falls, tumbling, until it touches the ground or water; then it slides,
// levels out and stops, and its script's "death" state ends. From the start
// of the fall its script is told, at a fixed interval, to destroy one of its
// parts ("DestroyRandomChild").
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/math/Quaternion.h"

#include <cstdint>

namespace Tarvik
{
class BossGunshipMoverDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BossGunshipMoverDef")

    float m_deathFallYaw = 5.0f;
    float m_deathFallPitch = 2.0f;
    float m_deathFallRoll = 3.0f;
    float m_deathSlideSlowdown = 2.0f;
    float m_deathChildDestructionTimer = 1.5f;
    float m_splineTurnRollMod = 5.0f;
    float m_splineRollAngle = 1.0f;
    float m_splineRollRate = 1.0f;
    Varn::IdString m_deathCollisionEffect;
};

class BossGunshipMover : public BossMover
{
public:
    VARN_SELF_AWARE_TYPE("BossGunshipMover")

    enum State : int32_t
    {
        FLYING = 0,
        FALLING = 1,
        SLIDING = 2,
        STOPPED = 3
    };
    static constexpr float SLIDE_LIMIT = 6.0f;

    BossGunshipMover() = default;
    BossGunshipMover(const BossGunshipMover& other);

    void Update(float dt) override;
    // The crash of a falling gunship on the ground or water.
    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;

    // ---- The script's methods ----
    void FollowSpline(const Varn::UtfString& name);
    void StartDeathFall();

    int32_t GetState() const noexcept { return m_state; }
    float GetDrawnFallYaw() const noexcept { return m_drawnFallYaw; }
    float GetChildTimer() const noexcept { return m_childTimer; }
    float GetSlideTimer() const noexcept { return m_slideTimer; }
    bool IsLevelled() const noexcept { return m_levelled; }

private:
    const char* GetBossName() const override { return "gunship"; }
    void BindScriptMethods(const luabind::object& table) override;
    void OnBound(LuaInstance& record) override;
    void Fly(float dt);
    void Fall(float dt);
    void Slide(float dt);

    float m_drawnFallYaw = 0.0f;
    int32_t m_state = FLYING;
    Varn::Math::Quaternion<float> m_roll{1.0f, 0.0f, 0.0f, 0.0f};
    float m_childTimer = 0.0f;
    float m_childInterval = 0.0f;
    float m_slideTimer = 0.0f;
    float m_slideLimit = 0.0f;
    uint64_t m_lastPathIndex = 0;
    bool m_levelled = false;
    const BossGunshipMoverDef* m_def = nullptr;
    // Set once an unsupported definition (a fall yaw of 0) was reported.
    bool m_fallReported = false;
};
} // namespace Tarvik
