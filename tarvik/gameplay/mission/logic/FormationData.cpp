// The formation record, the mission's formation store and the formation
// leader's creation.
#include "tarvik/gameplay/mission/logic/FormationData.h"

#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/World.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>

namespace Tarvik
{
namespace
{
void LogFormationInfo(const char* text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text, VARN_SOURCE, line);
}

uint32_t FormationKey(const Varn::UtfString& name)
{
    return ::HashString(name.c_str());
}

bool FormationEntityExists(const Varn::EntitiesState& state, uint32_t entity)
{
    return entity != Varn::Entity::INVALID_ID && state.HasEntity(Varn::Entity(entity));
}
} // namespace

// ---- Formation ----

Formation::Formation(const Varn::UtfString& name, bool hasLeader, int32_t kind)
    : m_removeRequested(false), m_name(name), m_placed(false), m_hasLeader(hasLeader), m_kind(kind)
{
}

void Formation::SetSlot(uint32_t entity, uint32_t slot)
{
    if (slot >= m_slots.size())
    {
        LogFormationInfo("Formation is to small!!! Please create more slots!!!", __LINE__);
        return;
    }
    if (m_slots[slot].entity != Varn::Entity::INVALID_ID)
    {
        LogFormationInfo("Slot already taken!!!", __LINE__);
        return;
    }
    m_slots[slot].entity = entity;
}

uint32_t Formation::GetLeader() const
{
    if (m_slots.empty())
    {
        LogFormationInfo("There is no leade in this formation!!!", __LINE__);
        return Varn::Entity::INVALID_ID;
    }
    return m_slots[0].entity;
}

bool Formation::HasLivingMember(const Varn::EntitiesState& state) const
{
    for (size_t i = m_hasLeader ? 1 : 0; i < m_slots.size(); ++i)
    {
        if (FormationEntityExists(state, m_slots[i].entity))
            return true;
    }
    return false;
}

uint32_t Formation::CountOccupied() const
{
    uint32_t count = 0;
    for (const FormationSlot& slot : m_slots)
    {
        if (slot.entity != Varn::Entity::INVALID_ID)
            ++count;
    }
    return count;
}

void Formation::PullForward(uint32_t slot, const Varn::EntitiesState& state)
{
    for (size_t i = static_cast<size_t>(slot) + 1; i < m_slots.size(); ++i)
    {
        if (FormationEntityExists(state, m_slots[i].entity))
        {
            m_slots[slot].entity = m_slots[i].entity;
            m_slots[i].entity = Varn::Entity::INVALID_ID;
            return;
        }
    }
}

void Formation::Compact(const Varn::EntitiesState& state)
{
    for (uint32_t i = 0; i < m_slots.size(); ++i)
    {
        if (!FormationEntityExists(state, m_slots[i].entity))
        {
            m_slots[i].entity = Varn::Entity::INVALID_ID;
            PullForward(i, state);
        }
    }
}

void Formation::ValidateFormationAtSpawn(Varn::World& world)
{
    const uint32_t leader = GetLeader();
    Varn::Node* leaderNode =
        leader != Varn::Entity::INVALID_ID ? world.GetNode(Varn::Entity(leader)) : nullptr;
    if (leaderNode == nullptr)
    {
        LogFormationInfo("ValidateFormationAtSpawn critical error!!!!!!", __LINE__);
        return;
    }
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const MovementComp* leaderMovement = state->Get<MovementComp>(Varn::Entity(leader));
    const Varn::Math::Transform transform = leaderNode->GetTransform();
    const Varn::Math::Vector3<float>& p = transform.position;

    Varn::Math::Vector3<float> facing = transform.orientation * Varn::Math::Vector3<float>(1.0f, 0.0f, 0.0f);
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
    if (length > 1.1920929e-7f)
        facing = Varn::Math::Vector3<float>(facing.x / length, facing.y / length, facing.z / length);
    // Z x facing: the ground is the X-Y plane and Z is up.
    const Varn::Math::Vector3<float> left(-facing.y, facing.x, 0.0f);

    for (size_t i = 1; i < m_slots.size(); ++i)
    {
        const Varn::Entity follower(m_slots[i].entity);
        if (!FormationEntityExists(*state, follower.id) || state->Get<AIComp>(follower) == nullptr)
            continue;
        MovementComp* movement = state->Get<MovementComp>(follower);
        if (movement == nullptr)
            continue;
        movement->m_targetPosition = p;
        // A leader without movement has no path point to hand on.
        if (leaderMovement != nullptr)
            movement->m_currentPathPoint = leaderMovement->m_currentPathPoint;
        const float ox = m_slots[i].offsetX;
        const float oy = m_slots[i].offsetY;
        if (Varn::Node* node = world.GetNode(follower))
            node->SetPosition(Varn::Math::Vector3<float>(p.x + ox * facing.x + oy * left.x,
                                                         p.y + ox * facing.y + oy * left.y, p.z));
    }
}

bool Formation::HoldsUnit(uint32_t entity) const
{
    // Empty slots hold INVALID_ID: no entity is not a member anywhere.
    if (entity == Varn::Entity::INVALID_ID)
        return false;
    for (const FormationSlot& slot : m_slots)
    {
        if (slot.entity == entity)
            return true;
    }
    return false;
}

// ---- FormationData ----

FormationData::FormationData() : MissionSingleData(KIND_FORMATIONS), m_formations(16)
{
    m_formations.max_load_factor(1.0f);
}

FormationData::FormationData(const FormationData& other)
    : MissionSingleData(other), m_formations(other.m_formations)
{
}

Formation* FormationData::FindFormation(const Varn::UtfString& name)
{
    const auto found = m_formations.find(FormationKey(name));
    return found != m_formations.end() ? &found->second : nullptr;
}

void FormationData::CreateFormation(const Varn::UtfString& name, const Varn::UtfString& descriptionName,
                                    uint32_t firstUnit, uint32_t leader, int32_t kind)
{
    if (FindFormation(name) != nullptr)
    {
        LogFormationInfo("Formation has no unique name!!! Already exist!!!", __LINE__);
        return;
    }
    FormationDb* db = FormationDb::GetInstance();
    if (db == nullptr)
    {
        LogFormationInfo(("There is no formation description : " + descriptionName).c_str(), __LINE__);
        return;
    }
    const Varn::SharedPtr<FormationDef> description = db->GetFormationDesc(descriptionName);
    if (!description)
        return;
    const Varn::Vector<Varn::Math::Vector2<float>>& offsets = description->GetOffsets();
    if (offsets.size() <= 1)
    {
        LogFormationInfo("Formation is to small!!!", __LINE__);
        return;
    }
    const bool hasLeader = leader != Varn::Entity::INVALID_ID;
    Formation formation(name, hasLeader, kind);
    Varn::Vector<FormationSlot>& slots = formation.GetSlots();
    if (hasLeader)
        slots.push_back(FormationSlot{leader, offsets[0].x, offsets[0].y});
    slots.push_back(FormationSlot{firstUnit, offsets[0].x, offsets[0].y});
    for (size_t k = 1; k < offsets.size(); ++k)
        slots.push_back(FormationSlot{Varn::Entity::INVALID_ID, offsets[k].x, offsets[k].y});
    // An insertion may rehash: an iteration under way ends.
    m_hasCursor = false;
    m_formations.emplace(FormationKey(name), std::move(formation));
}

void FormationData::AddToFormation(const Varn::UtfString& name, uint32_t unit, int32_t k)
{
    Formation* formation = FindFormation(name);
    if (formation == nullptr)
    {
        LogFormationInfo("Formation does not exist!!! Create it first before adding units!!!", __LINE__);
        return;
    }
    const int64_t slot = static_cast<int64_t>(k) + (formation->HasLeader() ? 1 : 0);
    // A negative number is as far out of the formation as one past its end.
    formation->SetSlot(unit, slot < 0 ? UINT32_MAX : static_cast<uint32_t>(slot));
}

void FormationData::ValidateFormationAtSpawn(const Varn::UtfString& name, Varn::World& world)
{
    if (Formation* formation = FindFormation(name))
        formation->ValidateFormationAtSpawn(world);
}

void FormationData::CompactFormation(const Varn::UtfString& name, Varn::World& world)
{
    if (Formation* formation = FindFormation(name))
    {
        Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
        formation->Compact(*state);
    }
}

void FormationData::MarkForRemoval(const Varn::UtfString& name)
{
    if (Formation* formation = FindFormation(name))
        formation->RequestRemove();
}

void FormationData::MarkPlaced(const Varn::UtfString& name)
{
    if (Formation* formation = FindFormation(name))
        formation->SetPlaced();
}

void FormationData::MarkFormationOfUnitForRemoval(uint32_t unit)
{
    for (auto& entry : m_formations)
    {
        if (entry.second.HoldsUnit(unit))
        {
            entry.second.RequestRemove();
            return;
        }
    }
}

void FormationData::RemoveUnit(uint32_t unit)
{
    for (auto& entry : m_formations)
    {
        Varn::Vector<FormationSlot>& slots = entry.second.GetSlots();
        if (slots.size() == 1)
            continue;
        for (size_t i = slots.size(); i-- > 1;)
        {
            if (slots[i].entity == unit)
            {
                slots[i].entity = Varn::Entity::INVALID_ID;
                return;
            }
        }
    }
}

uint32_t FormationData::TakeLastUnit(const Varn::UtfString& name)
{
    Formation* formation = FindFormation(name);
    if (formation == nullptr)
        return Varn::Entity::INVALID_ID;
    Varn::Vector<FormationSlot>& slots = formation->GetSlots();
    for (size_t i = slots.size(); i-- > 1;)
    {
        if (slots[i].entity != Varn::Entity::INVALID_ID)
        {
            const uint32_t entity = slots[i].entity;
            slots[i].entity = Varn::Entity::INVALID_ID;
            return entity;
        }
    }
    return Varn::Entity::INVALID_ID;
}

Formation& FormationData::FindFormationOfUnit(uint32_t unit)
{
    for (auto& entry : m_formations)
    {
        if (entry.second.HoldsUnit(unit))
            return entry.second;
    }
    static Formation empty;
    // Callers may have written to it: it is handed out empty every time.
    empty = Formation();
    return empty;
}

uint32_t FormationData::CountOtherMembers(uint32_t unit) const
{
    for (const auto& entry : m_formations)
    {
        if (!entry.second.HoldsUnit(unit))
            continue;
        uint32_t count = 0;
        for (const FormationSlot& slot : entry.second.GetSlots())
        {
            if (slot.entity != Varn::Entity::INVALID_ID && slot.entity != unit)
                ++count;
        }
        return count;
    }
    return 0;
}

void FormationData::RemoveDeadFormations(Varn::World& world)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    for (auto it = m_formations.begin(); it != m_formations.end();)
    {
        Formation& formation = it->second;
        if (formation.HasLivingMember(*state) && !formation.IsRemoveRequested())
        {
            ++it;
            continue;
        }
        if (formation.HasLeader())
        {
            const uint32_t leader = formation.GetLeader();
            if (leader != Varn::Entity::INVALID_ID && world.IsEntityAlive(Varn::Entity(leader)))
                world.DestroyEntity(Varn::Entity(leader));
        }
        m_hasCursor = false;
        it = m_formations.erase(it);
    }
}

Formation FormationData::CursorFormation() const
{
    if (m_hasCursor)
        return m_cursor->second;
    static const Formation dummy(Varn::UtfString("dummy"), false, 0);
    return dummy;
}

Formation FormationData::FirstFormation()
{
    m_cursor = m_formations.begin();
    m_hasCursor = m_cursor != m_formations.end();
    return CursorFormation();
}

Formation FormationData::NextFormation()
{
    if (m_hasCursor)
    {
        ++m_cursor;
        m_hasCursor = m_cursor != m_formations.end();
    }
    return CursorFormation();
}

// ---- The formation's leader ----

uint32_t SpawnFormationLeader(const MovementComp* movement, const AIComp* ai, const TeamComp* team,
                              const Varn::Math::Quaternion<float>& orientation,
                              const Varn::Math::Vector3<float>& position, World& world)
{
    Varn::Math::Transform transform;
    transform.orientation = orientation;
    transform.position = position;
    const Varn::Entity leader = world.CreateRootNodeEntity(transform);
    if (!leader.IsValid())
        return Varn::Entity::INVALID_ID;
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    if (movement != nullptr)
    {
        if (MoveSystem* moves = world.GetMoveSystem())
            moves->ApplyMovementDesc(leader.id, *movement);
        else if (MovementComp* copy = state->GetOrAdd<MovementComp>(leader))
            *copy = *movement;
    }
    if (ai != nullptr)
    {
        if (AISystem* aiSystem = world.GetAISystem())
            aiSystem->AddAIComp(leader.id, *ai);
        else if (AIComp* copy = state->GetOrAdd<AIComp>(leader))
            *copy = *ai;
    }
    if (team != nullptr)
    {
        if (TeamComp* copy = state->GetOrAdd<TeamComp>(leader))
            copy->m_team = team->m_team;
    }
    return leader.id;
}

void RegisterFormationType()
{
    Varn::TypeRegistry::RegisterFields<Formation>();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Formation>()
{
    Get().GetOrRegister<Tarvik::Formation>()->m_flags |= TYPE_SELF_AWARE;
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Tarvik::RegisterFormationType)
