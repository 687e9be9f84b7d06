// The scene's collision matrix, pair filtering, contact modification and the
// events gathered after each step.
//
// Bullet reports no events of its own: after each step the scene scans the
// dispatcher's manifolds and compares the pairs that touch with those of the
// step before. Pairs of two bodies report the touches that begin; pairs of a
// trigger ghost and a body report begin and end. A pair that ends because one
// side left the world ends without a report.
#include "varn/physics/bullet/BulletJoints.h"
#include "varn/physics/bullet/BulletPhysics.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace Bullet
{
namespace
{
using Pair = std::pair<const Actor*, const Actor*>;

bool IsGhostOf(const Actor* actor, const btCollisionObject* object)
{
    return actor->GetGhost() == object;
}

// Drops pairs whose cell is 0 before Bullet looks at them closely. Objects
// of other owners keep Bullet's group and mask rule.
class PairFilter : public btOverlapFilterCallback
{
public:
    explicit PairFilter(const Scene& scene) : m_scene(scene) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const Actor* first = Actor::FromObject(a);
        const Actor* second = Actor::FromObject(b);
        if (first == nullptr || second == nullptr)
        {
            return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
                   (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0;
        }
        // An actor never meets itself, and triggers do not meet triggers.
        if (first == second || (IsGhostOf(first, a) && IsGhostOf(second, b)))
            return false;
        return m_scene.GetCollisionCell(a, b) != 0;
    }

private:
    const Scene& m_scene;
};

// Solves only the pairs whose cell asks for a collision.
class Dispatcher : public btCollisionDispatcher
{
public:
    Dispatcher(const Scene& scene, btCollisionConfiguration* configuration)
        : btCollisionDispatcher(configuration), m_scene(scene)
    {
    }

    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override
    {
        if (!a->hasContactResponse() || !b->hasContactResponse())
            return false;
        const Actor* first = Actor::FromObject(a);
        const Actor* second = Actor::FromObject(b);
        if (first == nullptr || second == nullptr)
            return btCollisionDispatcher::needsResponse(a, b);
        const uint8_t cell = m_scene.GetCollisionCell(a, b);
        if ((cell & Scene::CELL_COLLIDE_SWEPT) != 0)
            return !a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject();
        if ((cell & Scene::CELL_COLLIDE) == 0)
            return false;
        return !(a->isKinematicObject() && b->isKinematicObject()) &&
               (!a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject());
    }

private:
    const Scene& m_scene;
};

template <class T>
void EraseActor(Vector<T>& items, const Actor* actor)
{
    items.erase(std::remove_if(items.begin(), items.end(),
                               [actor](const T& item)
                               { return item.first == actor || item.second == actor; }),
                items.end());
}
} // namespace

// Installed process-wide by Sdk; Bullet calls it for each contact point it
// adds between objects of which one has the custom-material flag.
bool ModifyAddedContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                        const btCollisionObjectWrapper* wrapper1, int, int)
{
    const btCollisionObject* object0 = wrapper0->getCollisionObject();
    const btCollisionObject* object1 = wrapper1->getCollisionObject();
    Actor* a = Actor::FromObject(object0);
    Actor* b = Actor::FromObject(object1);
    if (a == nullptr || b == nullptr || a->GetScene() == nullptr)
        return false;
    const Scene& scene = *a->GetScene();
    ContactModifier* modifier = scene.GetContactModifier();
    if (modifier == nullptr || (scene.GetCollisionCell(object0, object1) & Scene::CELL_MODIFY) == 0)
        return false;
    ModifiableContact contact;
    contact.normal = point.m_normalWorldOnB;
    contact.point = point.m_positionWorldOnB;
    contact.separation = point.m_distance1;
    modifier->Modify(a, b, &contact, 1);
    // Bullet refreshes the points of its manifolds from their local points
    // after this call: the local points are what keeps the change. A point
    // dropped is moved beyond the contact distance, which the refresh removes.
    const bool dropped = !(contact.maxImpulse > 0.0f);
    const float separation = dropped ? 1.0e6f : contact.separation;
    const btVector3 onB = contact.point;
    const btVector3 onA = onB + contact.normal * separation;
    point.m_normalWorldOnB = contact.normal;
    point.m_positionWorldOnB = onB;
    point.m_positionWorldOnA = onA;
    point.m_distance1 = separation;
    point.m_localPointA = object0->getWorldTransform().invXform(onA);
    point.m_localPointB = object1->getWorldTransform().invXform(onB);
    return true;
}

void StepEvents::Clear()
{
    contacts.clear();
    points.clear();
    triggers.clear();
    brokenJoints.clear();
    woken.clear();
    fallenAsleep.clear();
}

bool StepEvents::Empty() const
{
    return contacts.empty() && triggers.empty() && brokenJoints.empty() && woken.empty() &&
           fallenAsleep.empty();
}

uint32_t Actor::GetCollisionGroup(const btCollisionObject* object) const
{
    const bool ghost = object == m_ghost.get();
    for (const std::unique_ptr<ShapeRecord>& record : m_shapes)
    {
        const bool trigger = (record->flags & SHAPE_TRIGGER) != 0;
        if (trigger == ghost && (trigger || (record->flags & (SHAPE_SIMULATION | SHAPE_SCENE_QUERY)) != 0))
            return record->simulationFilter.word0;
    }
    return 0;
}

btCollisionDispatcher* Scene::NewDispatcher(const Scene& scene, btCollisionConfiguration* configuration)
{
    return new Dispatcher(scene, configuration);
}

btOverlapFilterCallback* Scene::NewPairFilter(const Scene& scene)
{
    return new PairFilter(scene);
}

void Scene::SetCollisionPair(uint32_t groupA, uint32_t groupB, uint8_t flags)
{
    if (groupA >= GROUP_COUNT || groupB >= GROUP_COUNT)
        return;
    m_matrix[groupA * GROUP_COUNT + groupB] = flags;
    m_matrix[groupB * GROUP_COUNT + groupA] = flags;
}

uint8_t Scene::GetCollisionCell(uint32_t groupA, uint32_t groupB) const
{
    if (groupA >= GROUP_COUNT || groupB >= GROUP_COUNT)
        return 0;
    return m_matrix[groupA * GROUP_COUNT + groupB];
}

uint8_t Scene::GetCollisionCell(const btCollisionObject* a, const btCollisionObject* b) const
{
    const Actor* first = Actor::FromObject(a);
    const Actor* second = Actor::FromObject(b);
    if (first == nullptr || second == nullptr)
        return 0;
    return GetCollisionCell(first->GetCollisionGroup(a), second->GetCollisionGroup(b));
}

void Scene::SetContactModifier(ContactModifier* modifier)
{
    m_modifier = modifier;
    for (Actor* actor : m_actors)
    {
        const int flags = actor->GetBody()->getCollisionFlags();
        actor->GetBody()->setCollisionFlags(modifier != nullptr
                                                ? flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK
                                                : flags & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
}

void Scene::TakeEvents(StepEvents& out)
{
    std::swap(out, m_events);
    m_events.Clear();
}

void Scene::AddJoint(Joint& joint)
{
    if (std::find(m_joints.begin(), m_joints.end(), &joint) == m_joints.end())
        m_joints.push_back(&joint);
}

void Scene::RemoveJoint(Joint& joint)
{
    m_joints.erase(std::remove(m_joints.begin(), m_joints.end(), &joint), m_joints.end());
    Vector<Joint*>& broken = m_events.brokenJoints;
    broken.erase(std::remove(broken.begin(), broken.end(), &joint), broken.end());
}

void Scene::ForgetPairs(const Actor* actor)
{
    EraseActor(m_touching, actor);
    EraseActor(m_inTrigger, actor);
    m_events.contacts.erase(std::remove_if(m_events.contacts.begin(), m_events.contacts.end(),
                                           [actor](const ContactEvent& event)
                                           { return event.a == actor || event.b == actor; }),
                            m_events.contacts.end());
    m_events.triggers.erase(std::remove_if(m_events.triggers.begin(), m_events.triggers.end(),
                                           [actor](const TriggerEvent& event)
                                           { return event.trigger == actor || event.other == actor; }),
                            m_events.triggers.end());
    for (Vector<Actor*>* list : {&m_events.woken, &m_events.fallenAsleep})
        list->erase(std::remove(list->begin(), list->end(), actor), list->end());
    m_moved.erase(std::remove(m_moved.begin(), m_moved.end(), actor), m_moved.end());
}

void Scene::CheckJointBreaks()
{
    for (Joint* joint : m_joints)
    {
        if (!joint->IsInWorld() || joint->IsBroken())
            continue;
        if (joint->GetBreakForce() >= Joint::UNBREAKABLE && joint->GetBreakTorque() >= Joint::UNBREAKABLE)
            continue;
        const btJointFeedback& feedback = joint->GetFeedback();
        const float force =
            std::max(feedback.m_appliedForceBodyA.length(), feedback.m_appliedForceBodyB.length());
        const float torque =
            std::max(feedback.m_appliedTorqueBodyA.length(), feedback.m_appliedTorqueBodyB.length());
        if (force > joint->GetBreakForce() || torque > joint->GetBreakTorque())
        {
            joint->Break();
            m_events.brokenJoints.push_back(joint);
        }
    }
}

void Scene::CollectEvents()
{
    // Every manifold with points, by the pair it belongs to.
    struct Touch
    {
        Pair key;
        const btPersistentManifold* manifold;
        bool trigger;
    };
    Vector<Touch> touches;
    btDispatcher* dispatcher = m_world->getDispatcher();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        const Actor* a = Actor::FromObject(object0);
        const Actor* b = Actor::FromObject(object1);
        if (a == nullptr || b == nullptr)
            continue;
        const bool ghost0 = IsGhostOf(a, object0);
        const bool ghost1 = IsGhostOf(b, object1);
        if (ghost0 && ghost1)
            continue;
        if (ghost0 || ghost1)
            touches.push_back({ghost0 ? Pair(a, b) : Pair(b, a), manifold, true});
        else
            touches.push_back({a < b ? Pair(a, b) : Pair(b, a), manifold, false});
    }
    std::stable_sort(touches.begin(), touches.end(),
                     [](const Touch& x, const Touch& y)
                     { return x.trigger != y.trigger ? x.trigger < y.trigger : x.key < y.key; });

    Vector<Pair> touching;
    Vector<Pair> inTrigger;
    for (size_t i = 0; i < touches.size();)
    {
        const Touch& touch = touches[i];
        size_t end = i;
        while (end < touches.size() && touches[end].trigger == touch.trigger && touches[end].key == touch.key)
            ++end;
        const btPersistentManifold* manifold = touch.manifold;
        const uint8_t cell = GetCollisionCell(manifold->getBody0(), manifold->getBody1());
        if (touch.trigger)
        {
            inTrigger.push_back(touch.key);
            if ((cell & CELL_REPORT) != 0 &&
                !std::binary_search(m_inTrigger.begin(), m_inTrigger.end(), touch.key))
                m_events.triggers.push_back(
                    {const_cast<Actor*>(touch.key.first), const_cast<Actor*>(touch.key.second), true});
        }
        else
        {
            touching.push_back(touch.key);
            if ((cell & CELL_REPORT) != 0 &&
                !std::binary_search(m_touching.begin(), m_touching.end(), touch.key))
            {
                ContactEvent event;
                event.a = const_cast<Actor*>(Actor::FromObject(manifold->getBody0()));
                event.b = const_cast<Actor*>(Actor::FromObject(manifold->getBody1()));
                event.first = static_cast<uint32_t>(m_events.points.size());
                for (size_t m = i; m < end && event.count < StepEvents::MAX_POINTS; ++m)
                {
                    const btPersistentManifold* part = touches[m].manifold;
                    // Normals point from b to a: flip those of manifolds that hold the pair the other way.
                    const float sign = Actor::FromObject(part->getBody0()) == event.a ? 1.0f : -1.0f;
                    for (int p = 0; p < part->getNumContacts() && event.count < StepEvents::MAX_POINTS; ++p)
                    {
                        const btManifoldPoint& source = part->getContactPoint(p);
                        ContactPointRecord point;
                        point.position = source.getPositionWorldOnB();
                        point.normal = source.m_normalWorldOnB * sign;
                        point.impulse =
                            source.m_normalWorldOnB * (source.m_appliedImpulse * sign) +
                            source.m_lateralFrictionDir1 * (source.m_appliedImpulseLateral1 * sign) +
                            source.m_lateralFrictionDir2 * (source.m_appliedImpulseLateral2 * sign);
                        point.separation = source.getDistance();
                        m_events.points.push_back(point);
                        ++event.count;
                    }
                }
                m_events.contacts.push_back(event);
            }
        }
        i = end;
    }
    // Trigger pairs that ended.
    for (const Pair& pair : m_inTrigger)
    {
        if (std::binary_search(inTrigger.begin(), inTrigger.end(), pair))
            continue;
        const Actor* trigger = pair.first;
        const Actor* other = pair.second;
        const uint8_t cell = GetCollisionCell(trigger->GetCollisionGroup(trigger->GetGhost()),
                                              other->GetCollisionGroup(other->GetBody()));
        if ((cell & CELL_REPORT) != 0)
            m_events.triggers.push_back({const_cast<Actor*>(trigger), const_cast<Actor*>(other), false});
    }
    m_touching.swap(touching);
    m_inTrigger.swap(inTrigger);

    m_moved.clear();
    for (Actor* actor : m_actors)
    {
        if (!actor->IsDynamic() || !actor->IsBodyInWorld())
            continue;
        const bool asleep = actor->IsSleeping();
        if (!asleep)
            m_moved.push_back(actor);
        if (!actor->HasActorFlag(ACTOR_SEND_SLEEP_NOTIFIES) || actor->IsKinematic() ||
            asleep == actor->m_reportedAsleep)
            continue;
        actor->m_reportedAsleep = asleep;
        (asleep ? m_events.fallenAsleep : m_events.woken).push_back(actor);
    }
}
} // namespace Bullet
} // namespace Varn
