#pragma once
// The warcar boss: a wheeled vehicle that drives a chain of Bezier curves its
// script names, at an even speed from its movement component. It breaks the
// laser fences of the towers it passes (and is slowed down for a while by
// each break), spins and steers its four wheel entities, plays the named
// animations its script starts, and answers its script's questions about
// the towers worth attacking along a route.
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/math/Bezier.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <set>

namespace Tarvik
{
// Whether the two segments of the plane (x and y of the points) meet. Nearly
// parallel segments never do, overlapping collinear ones included.
bool SegmentsIntersect2D(const Varn::Math::Vector3<float>& p1, const Varn::Math::Vector3<float>& p2,
                         const Varn::Math::Vector3<float>& q1, const Varn::Math::Vector3<float>& q2);

// A procedural animation of the warcar, started and ended by name.
class ManualAnimator
{
public:
    virtual ~ManualAnimator() = default;
    virtual Varn::IdString GetName() const = 0;
    virtual void Start() = 0;
    virtual void Update(float dt) = 0;
    virtual void End() = 0;
    // True when it may leave the running set.
    virtual bool IsFinished() const = 0;
};

namespace Animations
{
// "escort_noise": the six escort attachments "att_escort_1" to
// "att_escort_6" of the warcar's skeleton sway sideways by up to the
// amplitude, each at its own slow rate, and rise and fall together by up to
// one unit. It never ends.
class EscortNoiseAnimator : public ManualAnimator
{
public:
    static constexpr uint32_t ESCORT_COUNT = 6;

    EscortNoiseAnimator(uint32_t entity, World* world) : m_entity(entity), m_world(world) {}

    Varn::IdString GetName() const override;
    // Draws the six rates, each in [0.1, 0.2).
    void Start() override;
    void Update(float dt) override;
    void End() override {}
    bool IsFinished() const override { return false; }

    float GetTime() const noexcept { return m_time; }
    const float* GetFactors() const noexcept { return m_factors; }

private:
    void ReportMissing(const char* what);

    float m_amplitude = 4.0f;
    float m_factors[ESCORT_COUNT] = {};
    float m_time = 0.0f;
    uint32_t m_entity;
    World* m_world;
    bool m_missingReported = false;
};
} // namespace Animations

// Walks a chain of curves by distance driven.
class BezierPathFollower
{
public:
    // Chords per curve when a chain is measured; parameter step of a walk.
    static constexpr uint32_t LENGTH_CHORDS = 1000;
    static constexpr float PARAMETER_STEP = 0.001f;

    // Takes the chain, measures each curve and starts at its beginning.
    void SetCurve(const Varn::Math::Bezier& curves);
    // Moves on by the step; the point reached, or false when the path is
    // finished (or was never set) or the step is too small to matter.
    bool Advance(float step, Varn::Math::Vector3<float>& point);
    // Advance without moving.
    bool PeekAhead(float step, Varn::Math::Vector3<float>& point);
    // The share of the whole length driven, 0 to 1; 0 before any path.
    float GetCompletedFraction() const;
    bool IsFinished() const noexcept { return m_index >= m_curves.GetCurveCount(); }
    size_t GetCurveCount() const noexcept { return m_curves.GetCurveCount(); }
    size_t GetIndex() const noexcept { return m_index; }
    const Varn::Vector<float>& GetLengths() const noexcept { return m_lengths; }

private:
    void NextCurve();

    uint64_t m_index = 0;
    float m_parameter = 0.0f;
    float m_distance = 0.0f;
    Varn::Vector<float> m_lengths;
    Varn::Math::Bezier m_curves;
};

class BossWarcarMoverDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BossWarcarMoverDef")

    Varn::IdString m_fenceTowerBreakEffect;
    Varn::IdString m_fenceBossBreakEffect;
    float m_fenceRageSlowdownTime = 3.0f;
    float m_fenceRageSlowdownFactor = 0.25f;
    float m_fenceSlowdownTime = 3.0f;
    float m_fenceSlowdownFactor = 0.25f;
};

class BossWarcarMover : public BossMover
{
public:
    VARN_SELF_AWARE_TYPE("BossWarcarMover")

    static constexpr uint32_t WHEEL_COUNT = 4;
    static constexpr uint32_t NO_ENTITY = 0xFFFFFFFFu;

    BossWarcarMover();
    // A copy (a saved warcar) shares the animations; it binds itself to the
    // script again at its first update, with animations of its own.
    BossWarcarMover(const BossWarcarMover& other) = default;

    void Update(float dt) override;

    // ---- The script's methods ----
    void ChangeSpline(const Varn::UtfString& name);
    bool IsMoving();
    float GetPathCompletedPct();
    void StartManualAnimation(const Varn::UtfString& name);
    void EndManualAnimation(const Varn::UtfString& name);
    void SetInRageMode(bool rage);
    void DisconnectAllLaserFences(unsigned tower);
    Varn::Vector<unsigned> GetBestTowerTargetsForSpline(const Varn::UtfString& name, float coreRadius,
                                                        float pathRadius);
    unsigned SpawnAtRandomPointAroundEntity(const Varn::UtfString& blueprint, unsigned entity, float minimum,
                                            float maximum);

    // The running animations, one step.
    void UpdateManualAnimations(float dt);

    // False when binding found something the warcar cannot drive without
    // (a wheel, a skeleton or a bone): it then stands still, logged once.
    bool IsDrivable() const noexcept { return m_drivable; }
    float GetSpeed() const noexcept { return m_speed; }
    bool IsRaging() const noexcept { return m_rage; }
    bool IsMoveEffectOn() const noexcept { return m_moveEffectOn; }
    float GetFenceHitTime() const noexcept { return m_fenceHitTime; }
    float GetSlowdownEnd() const noexcept { return m_slowdownEnd; }
    const BezierPathFollower& GetPath() const noexcept { return m_path; }
    uint32_t GetWheel(uint32_t index) const noexcept
    {
        return index < WHEEL_COUNT ? m_wheels[index] : NO_ENTITY;
    }
    const Varn::Vector<Varn::SharedPtr<ManualAnimator>>& GetAnimations() const noexcept
    {
        return m_animations;
    }
    const std::set<ManualAnimator*>& GetRunningAnimations() const noexcept { return m_running; }

private:
    const char* GetBossName() const override { return "warcar"; }
    void BindScriptMethods(const luabind::object& table) override;
    // The warcar's movement, immortality, box, wheels and animations.
    void OnBound(LuaInstance& record) override;
    // The fences of the towers within reach that a "boss" shape lies on go.
    void BreakCrossedFences();
    float SpeedTarget() const;
    void TurnWheels(float step, float dt, const Varn::Math::Vector3<float>& steering, float halfScale);
    bool CheckWheelParts();

    Varn::Vector<Varn::SharedPtr<ManualAnimator>> m_animations;
    std::set<ManualAnimator*> m_running;
    const BossWarcarMoverDef* m_def = nullptr;
    float m_fenceHitTime;
    float m_slowdownEnd;
    BezierPathFollower m_path;
    bool m_rage = false;
    bool m_moveEffectOn = false;
    float m_speed = 0.0f;
    uint32_t m_wheels[WHEEL_COUNT] = {NO_ENTITY, NO_ENTITY, NO_ENTITY, NO_ENTITY};
    bool m_drivable = true;
};
} // namespace Tarvik
