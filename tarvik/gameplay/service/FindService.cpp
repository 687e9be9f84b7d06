// The find service: scripts look entities up by name, group, unit type or
// blueprint, the nearest to a reference, every match, the matches within a
// sphere, or one by one through a cursor. Not found is -1 or an empty table;
// nothing is logged but a refused distance.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/EntityServiceSupport.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/math/Sphere.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
constexpr float FIND_FARTHEST = 3.4028235e38f;
constexpr unsigned FIND_NOT_FOUND = Varn::Entity::INVALID_ID;

template <class... Args>
void FindServiceRecord(const char* signature, const Args&... args)
{
    ServiceCallText::Record("FindService", signature, args...);
}

// What a candidate must carry and hold to match one search's value.
class FindMatcher
{
public:
    FindMatcher(FindService::Key key, const char* value) : m_key(key), m_value(value)
    {
        // Type texts become their mask once per call; new names are entered
        // in the type-name table as everywhere else.
        if (key == FindService::Key::TYPE && value != nullptr)
            m_types = EntityServiceSupport::TypeMaskOf(Varn::UtfString(value));
    }

    uint64_t ComponentMask() const
    {
        switch (m_key)
        {
        case FindService::Key::NAME:
        case FindService::Key::GROUP:
            return Varn::Component<Varn::IdComp>::s_type.mask;
        case FindService::Key::TYPE:
            return Varn::Component<TypeComp>::s_type.mask;
        case FindService::Key::BLUEPRINT:
            return Varn::Component<Varn::BlueprintComp>::s_type.mask;
        }
        return 0;
    }

    // The component is looked up anew: a listed entity may be gone.
    bool Matches(const Varn::EntitiesState& state, uint32_t id) const
    {
        if (m_value == nullptr)
            return false;
        const Varn::Entity entity(id);
        switch (m_key)
        {
        case FindService::Key::NAME:
        {
            const Varn::IdComp* comp = state.Get<Varn::IdComp>(entity);
            return comp != nullptr && std::strcmp(comp->m_name.c_str(), m_value) == 0;
        }
        case FindService::Key::GROUP:
        {
            const Varn::IdComp* comp = state.Get<Varn::IdComp>(entity);
            return comp != nullptr && std::strcmp(comp->m_group.c_str(), m_value) == 0;
        }
        case FindService::Key::TYPE:
        {
            const TypeComp* comp = state.Get<TypeComp>(entity);
            return comp != nullptr && (comp->m_types & m_types) != 0;
        }
        case FindService::Key::BLUEPRINT:
        {
            const Varn::BlueprintComp* comp = state.Get<Varn::BlueprintComp>(entity);
            return comp != nullptr && std::strcmp(comp->m_blueprint.c_str(), m_value) == 0;
        }
        }
        return false;
    }

private:
    FindService::Key m_key;
    const char* m_value;
    uint64_t m_types = 0;
};

// The scene node of a living entity; null for a stale id or no node.
const Varn::Node* FindReferenceNode(const World* world, unsigned entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetNode(Varn::Entity(entity));
}

float FindDistance(const Vec3& a, const Vec3& b)
{
    const Vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A distance from a script: a number that is not finite finds nothing.
bool FindUsableDistance(float value, const char* method)
{
    if (std::isfinite(value))
        return true;
    if (Varn::enable_logs)
        Varn::Log((std::string("FindService::") + method + ": the distance is no finite number").c_str(),
                  VARN_SOURCE, __LINE__);
    return false;
}

// Every entity that has the matcher's component, ascending by id.
void FindAllCandidates(const Varn::EntitiesState& state, const FindMatcher& matcher,
                       Varn::Vector<uint32_t>& out)
{
    Varn::TempEntityList::Scope scratch;
    state.GetEntities(scratch.Get(), matcher.ComponentMask());
    out.clear();
    for (const Varn::Entity entity : scratch.Get())
        out.push_back(entity.id);
}

// The octree's answer for the sphere around the reference, reduced to the
// entities with the matcher's component, in the octree's order.
void FindSphereCandidates(const World& world, const Vec3& centre, float radius, const FindMatcher& matcher,
                          Varn::Vector<uint32_t>& out)
{
    out.clear();
    const Varn::EntityOctree* octree = world.GetEntityOctree();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    if (octree == nullptr || !state)
        return;
    Varn::TempEntityList::Scope found;
    Varn::TempEntityList::Scope kept;
    Varn::Math::Sphere<float> sphere;
    sphere.r = radius;
    sphere.center = centre;
    octree->QuerySphere(found.Get(), sphere);
    state->FilterEntities(kept.Get(), found.Get(), matcher.ComponentMask());
    for (const Varn::Entity entity : kept.Get())
        out.push_back(entity.id);
}

// The nearest match of the list to the point whose distance is above
// minDistance; a strictly nearer one replaces the best, so ties keep the
// earlier candidate.
unsigned FindNearestOf(const World& world, const Varn::Vector<uint32_t>& candidates,
                       const FindMatcher& matcher, const Vec3& from, float minDistance)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    unsigned best = FIND_NOT_FOUND;
    float bestDistance = FIND_FARTHEST;
    for (const uint32_t candidate : candidates)
    {
        if (!matcher.Matches(*state, candidate))
            continue;
        const Varn::Node* node = world.GetNode(Varn::Entity(candidate));
        if (node == nullptr)
            continue;
        const float d = FindDistance(node->GetPosition(), from);
        if (d > minDistance && d < bestDistance)
        {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace

Varn::Vector<uint32_t>& FindService::WalkList(Key key)
{
    switch (key)
    {
    case Key::NAME:
        return m_nameList;
    case Key::GROUP:
        return m_groupList;
    default:
        return m_blueprintTypeList;
    }
}

size_t& FindService::WalkCursor(Key key)
{
    switch (key)
    {
    case Key::NAME:
        return m_nameCursor;
    case Key::GROUP:
        return m_groupCursor;
    default:
        return m_blueprintTypeCursor;
    }
}

unsigned FindService::FindNearest(unsigned reference, Key key, const char* value)
{
    const World* world = GetWorld();
    const Varn::Node* node = FindReferenceNode(world, reference);
    if (node == nullptr)
        return FIND_NOT_FOUND;
    const FindMatcher matcher(key, value);
    Varn::Vector<uint32_t>& candidates = m_found;
    FindAllCandidates(*world->GetEntitiesState(), matcher, candidates);
    // Every candidate is nearer than "no limit": -1 keeps the reference's own
    // distance of 0 in play.
    return FindNearestOf(*world, candidates, matcher, node->GetPosition(), -1.0f);
}

unsigned FindService::FindNearestInSphere(unsigned reference, Key key, const char* value, float radius,
                                          float minDistance, const char* method)
{
    if (!FindUsableDistance(radius, method) || !FindUsableDistance(minDistance, method))
        return FIND_NOT_FOUND;
    const World* world = GetWorld();
    const Varn::Node* node = FindReferenceNode(world, reference);
    if (node == nullptr)
        return FIND_NOT_FOUND;
    const FindMatcher matcher(key, value);
    FindSphereCandidates(*world, node->GetPosition(), radius, matcher, m_found);
    return FindNearestOf(*world, m_found, matcher, node->GetPosition(), minDistance);
}

unsigned FindService::StartWalk(Key key, const char* value)
{
    Varn::Vector<uint32_t>& list = WalkList(key);
    size_t& cursor = WalkCursor(key);
    list.clear();
    cursor = 0;
    const World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return FIND_NOT_FOUND;
    const FindMatcher matcher(key, value);
    FindAllCandidates(*state, matcher, list);
    for (; cursor < list.size(); ++cursor)
        if (matcher.Matches(*state, list[cursor]))
            return list[cursor];
    return FIND_NOT_FOUND;
}

unsigned FindService::StepWalk(Key key, const char* value)
{
    const Varn::Vector<uint32_t>& list = WalkList(key);
    size_t& cursor = WalkCursor(key);
    const World* world = GetWorld();
    if (world == nullptr || cursor >= list.size())
        return FIND_NOT_FOUND;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const FindMatcher matcher(key, value);
    for (++cursor; cursor < list.size(); ++cursor)
        if (matcher.Matches(*state, list[cursor]))
            return list[cursor];
    return FIND_NOT_FOUND;
}

Varn::Vector<unsigned> FindService::FindAll(Key key, const char* value)
{
    Varn::Vector<unsigned> found;
    const World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return found;
    const FindMatcher matcher(key, value);
    FindAllCandidates(*state, matcher, m_found);
    for (const uint32_t candidate : m_found)
        if (matcher.Matches(*state, candidate))
            found.push_back(candidate);
    return found;
}

Varn::Vector<unsigned> FindService::FindAllInRadius(unsigned reference, Key key, const char* value,
                                                    float radius, const char* method)
{
    Varn::Vector<unsigned> found;
    if (!FindUsableDistance(radius, method))
        return found;
    const World* world = GetWorld();
    const Varn::Node* node = FindReferenceNode(world, reference);
    if (node == nullptr)
        return found;
    const FindMatcher matcher(key, value);
    FindSphereCandidates(*world, node->GetPosition(), radius, matcher, m_found);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    for (const uint32_t candidate : m_found)
        if (matcher.Matches(*state, candidate))
            found.push_back(candidate);
    return found;
}

// Every query answers alike for the four keys: each is recorded under its
// signature and handed to its search with the key; the sphere searches name
// themselves in what they log.
#define FIND_SERVICE_QUERIES(KEYNAME, KEY)                                                                   \
    unsigned FindService::FindEntityBy##KEYNAME(unsigned entity, const char* name)                           \
    {                                                                                                        \
        FindServiceRecord("FindEntityBy" #KEYNAME "(unsigned, const char*)", entity, name);                  \
        return FindNearest(entity, Key::KEY, name);                                                          \
    }                                                                                                        \
    unsigned FindService::FindEntityBy##KEYNAME(const char* name)                                            \
    {                                                                                                        \
        FindServiceRecord("FindEntityBy" #KEYNAME "(const char*)", name);                                    \
        return StartWalk(Key::KEY, name);                                                                    \
    }                                                                                                        \
    unsigned FindService::FindEntityBy##KEYNAME##InDistance(unsigned entity, const char* name, float value)  \
    {                                                                                                        \
        FindServiceRecord("FindEntityBy" #KEYNAME "InDistance(unsigned, const char*, float)", entity, name,  \
                          value);                                                                            \
        return FindNearestInSphere(entity, Key::KEY, name, value, -1.0f,                                     \
                                   "FindEntityBy" #KEYNAME "InDistance");                                    \
    }                                                                                                        \
    unsigned FindService::FindEntityBy##KEYNAME##InDistanceRange(unsigned entity, const char* name,          \
                                                                 float value1, float value2)                 \
    {                                                                                                        \
        FindServiceRecord("FindEntityBy" #KEYNAME "InDistanceRange(unsigned, const char*, float, float)",    \
                          entity, name, value1, value2);                                                     \
        return FindNearestInSphere(entity, Key::KEY, name, value1, value2,                                   \
                                   "FindEntityBy" #KEYNAME "InDistanceRange");                               \
    }                                                                                                        \
    unsigned FindService::FindNextEntityBy##KEYNAME(const char* name)                                        \
    {                                                                                                        \
        FindServiceRecord("FindNextEntityBy" #KEYNAME "(const char*)", name);                                \
        return StepWalk(Key::KEY, name);                                                                     \
    }                                                                                                        \
    Varn::Vector<unsigned> FindService::FindEntitiesBy##KEYNAME(const char* name)                            \
    {                                                                                                        \
        FindServiceRecord("FindEntitiesBy" #KEYNAME "(const char*)", name);                                  \
        return FindAll(Key::KEY, name);                                                                      \
    }
// Names have no radius query.
#define FIND_SERVICE_RADIUS_QUERY(KEYNAME, KEY)                                                              \
    Varn::Vector<unsigned> FindService::FindEntitiesBy##KEYNAME##InRadius(unsigned entity, const char* name, \
                                                                          float value)                       \
    {                                                                                                        \
        FindServiceRecord("FindEntitiesBy" #KEYNAME "InRadius(unsigned, const char*, float)", entity, name,  \
                          value);                                                                            \
        return FindAllInRadius(entity, Key::KEY, name, value, "FindEntitiesBy" #KEYNAME "InRadius");         \
    }

FIND_SERVICE_QUERIES(Name, NAME)
FIND_SERVICE_QUERIES(Group, GROUP)
FIND_SERVICE_QUERIES(Type, TYPE)
FIND_SERVICE_QUERIES(Blueprint, BLUEPRINT)
FIND_SERVICE_RADIUS_QUERY(Group, GROUP)
FIND_SERVICE_RADIUS_QUERY(Type, TYPE)
FIND_SERVICE_RADIUS_QUERY(Blueprint, BLUEPRINT)

#undef FIND_SERVICE_QUERIES
#undef FIND_SERVICE_RADIUS_QUERY
} // namespace Tarvik
