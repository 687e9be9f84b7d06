#pragma once
// Joints of the rigid-body layer: fixed, revolute (about the frame's X axis),
// spherical, and a distance joint of our own (Bullet has none). A joint ties
// two actors of one scene, or an actor to a world frame; its frames are given
// in the actors' frames (for the world side, in world space).
//
// Breaking: Bullet cannot tell force from torque when it breaks a
// constraint, so each joint carries feedback and the scene compares the
// force and torque the solver applied in the step with the joint's limits.
// A broken joint leaves the world and stays broken.
//
// The Bullet constraint exists while both sides exist; it is in the world
// while neither body has left it and the joint is not broken.
#include "varn/physics/bullet/BulletPhysics.h"

#include <cstdint>
#include <memory>

namespace Varn
{
namespace Bullet
{
enum class JointKind : uint8_t
{
    FIXED = 0,
    REVOLUTE = 1,
    SPHERICAL = 2,
    DISTANCE = 3,
};

class Joint
{
public:
    // No limit: the joint never breaks.
    static constexpr float UNBREAKABLE = 3.4028235e38f;

    // The two actors (null stands for the world) must be in the same scene;
    // check with CanJoin first.
    Joint(JointKind kind, Actor* actor0, const btTransform& frame0, Actor* actor1, const btTransform& frame1);
    ~Joint();
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    // Whether a joint can tie the two: at least one actor, every actor in a
    // scene and both in the same one, and not one actor to itself.
    static bool CanJoin(const Actor* actor0, const Actor* actor1);

    JointKind GetKind() const noexcept { return m_kind; }
    // The actor of side 0 or 1; null for the world or once the actor is gone.
    Actor* GetActor(uint32_t side) const noexcept { return m_actors[side & 1]; }
    const btTransform& GetLocalPose(uint32_t side) const noexcept { return m_frames[side & 1]; }

    void SetBreakForce(float force, float torque);
    float GetBreakForce() const noexcept { return m_breakForce; }
    float GetBreakTorque() const noexcept { return m_breakTorque; }
    bool IsBroken() const noexcept { return m_broken; }
    // Breaks the joint as an overload would.
    void Break();

    // Distance joints: the range the anchors' distance is held in (max below
    // 0 means no upper limit).
    void SetDistanceLimits(float minDistance, float maxDistance);
    float GetMinDistance() const noexcept { return m_minDistance; }
    float GetMaxDistance() const noexcept { return m_maxDistance; }

    // The Bullet constraint, null once a side is gone.
    btTypedConstraint* GetConstraint() const noexcept { return m_constraint.get(); }
    bool IsInWorld() const noexcept { return m_inWorld; }
    // The force and torque the solver applied in the last step.
    const btJointFeedback& GetFeedback() const noexcept { return m_feedback; }

    void* userData = nullptr;

private:
    friend class Actor;
    friend class Scene;

    void MakeConstraint();
    // Puts the constraint into the world or takes it out, as the state asks.
    void Refresh();
    // The actor is going away: the constraint, which refers to its body, goes first.
    void ForgetActor(Actor* actor);

    JointKind m_kind;
    Actor* m_actors[2];
    btTransform m_frames[2];
    Scene* m_scene = nullptr;
    std::unique_ptr<btTypedConstraint> m_constraint;
    btJointFeedback m_feedback;
    bool m_inWorld = false;
    bool m_broken = false;
    float m_breakForce = UNBREAKABLE;
    float m_breakTorque = UNBREAKABLE;
    float m_minDistance = 0.0f;
    float m_maxDistance = -1.0f;
};
} // namespace Bullet
} // namespace Varn
