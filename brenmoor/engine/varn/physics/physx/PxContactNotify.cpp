#include "varn/physics/physx/PxContactNotify.h"

#include "varn/entity/EventManager.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/bullet/BulletJoints.h"
#include "varn/physics/physx/PhysxFixedJoint.h"
#include "varn/physics/physx/PhysxObject.h"
#include "varn/physics/physx/PhysxStepper.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
PhysicsObject* ContactObjectOf(const Bullet::Actor* actor)
{
    return actor != nullptr ? static_cast<PhysxObject*>(actor->userData) : nullptr;
}

int32_t EntityOf(PhysicsObject* object)
{
    return object != nullptr ? static_cast<int32_t>(object->GetEntity()) : -1;
}

uint8_t GroupOf(PhysicsObject* object)
{
    return object != nullptr ? object->GetGroupId() : 0;
}

// Copies the records into the channel in one write.
template <class Record>
void WriteRecords(EventManager* events, uint32_t channel, const Record* records, uint32_t count)
{
    if (events == nullptr || count == 0)
        return;
    void* at = events->BeginWrite(channel, static_cast<uint64_t>(count) * sizeof(Record));
    std::memcpy(at, records, static_cast<size_t>(count) * sizeof(Record));
    events->EndWrite(channel);
}
} // namespace

PxContactNotify::PxContactNotify(PhysicsContactNotifyCallback* callback, PhysxStepper* stepper,
                                 EventManager* events)
    : m_callback(callback), m_events(events),
      m_stepLength(stepper != nullptr ? stepper->GetStepLength() : 0.0f)
{
}

void PxContactNotify::Deliver(const Bullet::StepEvents& events)
{
    for (const Bullet::ContactEvent& pair : events.contacts)
        onContact(pair, events.points.data() + pair.first);
    onTrigger(events.triggers.data(), static_cast<uint32_t>(events.triggers.size()));
    onConstraintBreak(events.brokenJoints.data(), static_cast<uint32_t>(events.brokenJoints.size()));
    onWake(events.woken.data(), static_cast<uint32_t>(events.woken.size()));
    onSleep(events.fallenAsleep.data(), static_cast<uint32_t>(events.fallenAsleep.size()));
}

void PxContactNotify::onContact(const Bullet::ContactEvent& pair, const Bullet::ContactPointRecord* points)
{
    PhysicsObject* objectA = ContactObjectOf(pair.a);
    PhysicsObject* objectB = ContactObjectOf(pair.b);
    const uint32_t count = std::min(pair.count, Bullet::StepEvents::MAX_POINTS);
    ContactPointEvent records[Bullet::StepEvents::MAX_POINTS];
    Math::Vector3<float> positions[Bullet::StepEvents::MAX_POINTS];
    PhysicsContactReport report;
    report.objectA = objectA;
    report.objectB = objectB;
    report.points = positions;
    report.pointCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Bullet::ContactPointRecord& point = points[i];
        ContactPointEvent& record = records[i];
        record.entityA = EntityOf(objectA);
        record.entityB = EntityOf(objectB);
        record.groupA = GroupOf(objectA);
        record.groupB = GroupOf(objectB);
        record.position = FromBullet(point.position);
        record.normal = FromBullet(point.normal);
        record.impulse = FromBullet(point.impulse);
        positions[i] = record.position;
        // The force over the step, split along the normal and across it.
        const Math::Vector3<float> force = record.impulse * (1.0f / m_stepLength);
        const Math::Vector3<float> normal = record.normal * record.normal.Dot(force);
        report.normalForce += normal;
        report.frictionForce += force - normal;
    }
    WriteRecords(m_events, CHANNEL_CONTACT_POINTS, records, count);
    if (m_callback != nullptr)
        m_callback->OnContact(&report, 1);
}

void PxContactNotify::onTrigger(const Bullet::TriggerEvent* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysicsTriggerReport report;
        report.trigger = ContactObjectOf(pairs[i].trigger);
        report.other = ContactObjectOf(pairs[i].other);
        report.kind = pairs[i].begins ? PhysicsTriggerReport::KIND_BEGIN : PhysicsTriggerReport::KIND_END;
        if (m_callback != nullptr)
            m_callback->OnTrigger(&report, 1);
    }
}

void PxContactNotify::onConstraintBreak(Bullet::Joint* const* joints, uint32_t count)
{
    Vector<BrokenJointEvent> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysxFixedJoint* joint = static_cast<PhysxFixedJoint*>(joints[i]->userData);
        if (joint == nullptr)
            continue;
        m_brokenJoints.push_back(joint);
        records.push_back({EntityOf(joint->GetObjectLow()), EntityOf(joint->GetObjectHigh())});
    }
    WriteRecords(m_events, CHANNEL_BROKEN_JOINTS, records.data(), static_cast<uint32_t>(records.size()));
}

void PxContactNotify::WriteSleep(uint32_t channel, Bullet::Actor* const* actors, uint32_t count)
{
    Vector<SleepEvent> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysicsObject* object = ContactObjectOf(actors[i]);
        records.push_back({EntityOf(object), object});
    }
    WriteRecords(m_events, channel, records.data(), static_cast<uint32_t>(records.size()));
}

void PxContactNotify::onWake(Bullet::Actor* const* actors, uint32_t count)
{
    WriteSleep(CHANNEL_BODIES_WOKEN, actors, count);
}

void PxContactNotify::onSleep(Bullet::Actor* const* actors, uint32_t count)
{
    WriteSleep(CHANNEL_BODIES_ASLEEP, actors, count);
}

void PxContactModify::Modify(Bullet::Actor* a, Bullet::Actor* b, Bullet::ModifiableContact* contacts,
                             uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_callback == nullptr || count == 0)
        return;
    constexpr uint32_t MOST = 128;
    count = std::min(count, MOST);
    PhysicsModifiableContact shown[MOST];
    for (uint32_t i = 0; i < count; ++i)
    {
        shown[i].normal = FromBullet(contacts[i].normal);
        shown[i].point = FromBullet(contacts[i].point);
        shown[i].separation = contacts[i].separation;
        shown[i].maxImpulse = contacts[i].maxImpulse;
    }
    PhysicsContactModifyReport report;
    report.objectA = ContactObjectOf(a);
    report.objectB = ContactObjectOf(b);
    report.contacts = shown;
    report.count = count;
    m_callback->OnContactModify(&report, 1);
    for (uint32_t i = 0; i < count; ++i)
    {
        contacts[i].normal = ToBullet(shown[i].normal);
        contacts[i].point = ToBullet(shown[i].point);
        contacts[i].separation = shown[i].separation;
        contacts[i].maxImpulse = shown[i].maxImpulse;
    }
}
} // namespace Varn
