#pragma once
// The backend's adapters between the simulation's events and the game: the
// contact notification turns each step's touches, triggers, broken joints and
// sleep changes into records of the world's event channels and calls of the
// game's callback; the contact modification hands new contact points to the
// game's modify callback during the step.
#include "varn/Containers.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/bullet/BulletPhysics.h"

#include <cstdint>
#include <mutex>

namespace Varn
{
class EventManager;
class PhysicsJoint;
class PhysxStepper;

// Event channels written during each fetch and cleared at the start of the next.
constexpr uint32_t CHANNEL_CONTACT_POINTS = 3;
constexpr uint32_t CHANNEL_BROKEN_JOINTS = 4;
constexpr uint32_t CHANNEL_BODIES_WOKEN = 5;
constexpr uint32_t CHANNEL_BODIES_ASLEEP = 6;

// One point of a reported touch (channel 3).
struct ContactPointEvent
{
    int32_t entityA;
    int32_t entityB;
    uint8_t groupA;
    uint8_t groupB;
    Math::Vector3<float> position;
    Math::Vector3<float> normal;
    Math::Vector3<float> impulse;
};

// A broken joint (channel 4): the entities of its two objects, -1 where none.
struct BrokenJointEvent
{
    int32_t entityLow;
    int32_t entityHigh;
};

// A body that woke (channel 5) or fell asleep (channel 6).
struct SleepEvent
{
    int32_t entity;
    PhysicsObject* object;
};

class PxContactNotify
{
public:
    PxContactNotify(PhysicsContactNotifyCallback* callback, PhysxStepper* stepper, EventManager* events);

    // One step's events, in the order contacts, triggers, breaks, wakes, sleeps.
    void Deliver(const Bullet::StepEvents& events);

    void onConstraintBreak(Bullet::Joint* const* joints, uint32_t count);
    void onWake(Bullet::Actor* const* actors, uint32_t count);
    void onSleep(Bullet::Actor* const* actors, uint32_t count);
    // One touch that began between two bodies, with its points.
    void onContact(const Bullet::ContactEvent& pair, const Bullet::ContactPointRecord* points);
    void onTrigger(const Bullet::TriggerEvent* pairs, uint32_t count);
    void onAdvance() {}

    // Joints broken since the backend last destroyed them.
    Vector<PhysicsJoint*>& GetBrokenJoints() noexcept { return m_brokenJoints; }

private:
    void WriteSleep(uint32_t channel, Bullet::Actor* const* actors, uint32_t count);

    PhysicsContactNotifyCallback* m_callback;
    EventManager* m_events;
    Vector<PhysicsJoint*> m_brokenJoints;
    float m_stepLength;
};

class PxContactModify : public Bullet::ContactModifier
{
public:
    explicit PxContactModify(PhysicsContactModifyCallback* callback) : m_callback(callback) {}

    void Modify(Bullet::Actor* a, Bullet::Actor* b, Bullet::ModifiableContact* contacts,
                uint32_t count) override;

private:
    std::mutex m_mutex;
    PhysicsContactModifyCallback* m_callback;
};
} // namespace Varn
