#pragma once
// The backend's adapters between the simulation's events and the game: the
// contact notification turns each step's touches, triggers, broken joints and
// sleep changes into records of the world's event channels and calls of the
// game's callback; the contact modification hands new contact points to the
// game's modify callback during the step.
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsEventRecords.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/bullet/BulletPhysics.h"

#include <cstdint>
#include <mutex>

namespace Varn
{
class EventManager;
class PhysicsJoint;
class PhysxStepper;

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
