#pragma once
// The mission's live formations: the units of one enemy group bound to fixed
// 2D offsets around a leader. Waves and the entity service create and fill
// them through the messages below; the AI system owns their run-time
// behaviour and walks the store once per update.
#include "tarvik/gameplay/mission/logic/MissionSingleData.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class World;
} // namespace Varn

namespace Tarvik
{
class World;
struct AIComp;
struct MovementComp;
struct TeamComp;

struct FormationSlot
{
    // INVALID_ID: the slot is empty.
    uint32_t entity = Varn::Entity::INVALID_ID;
    // Along the leader's facing axis, and along its left axis.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

class Formation : public Varn::SelfAwareType
{
public:
    VARN_SELF_AWARE_TYPE("Formation")

    // Formations of the air and air-transport waves; the AI system tests for it.
    static constexpr int32_t KIND_AIR = 1;
    // Ground waves and the entity service's ground formations.
    static constexpr int32_t KIND_GROUND = 2;

    Formation() = default;
    Formation(const Formation&) = default;
    Formation& operator=(const Formation&) = default;
    Formation(const Varn::UtfString& name, bool hasLeader, int32_t kind);

    // Fills an empty slot; a taken slot or an index past the end is logged
    // and changes nothing.
    void SetSlot(uint32_t entity, uint32_t slot);
    // Slot 0's entity, whatever it holds; INVALID_ID (logged) without slots.
    uint32_t GetLeader() const;
    // A member other than a separate leader still exists.
    bool HasLivingMember(const Varn::EntitiesState& state) const;
    uint32_t CountOccupied() const;
    // The first existing entity behind the slot moves into it.
    void PullForward(uint32_t slot, const Varn::EntitiesState& state);
    // Empties the slots of entities that no longer exist and closes the
    // members up towards the front, keeping their order.
    void Compact(const Varn::EntitiesState& state);
    // Places the followers around the leader right after a spawn.
    void ValidateFormationAtSpawn(Varn::World& world);

    // Whether a slot holds the entity (slot 0 included); never for INVALID_ID.
    bool HoldsUnit(uint32_t entity) const;

    const Varn::Vector<FormationSlot>& GetSlots() const noexcept { return m_slots; }
    Varn::Vector<FormationSlot>& GetSlots() noexcept { return m_slots; }
    const Varn::UtfString& GetName() const noexcept { return m_name; }
    bool IsRemoveRequested() const noexcept { return m_removeRequested; }
    void RequestRemove() noexcept { m_removeRequested = true; }
    bool IsPlaced() const noexcept { return m_placed; }
    void SetPlaced() noexcept { m_placed = true; }
    bool HasLeader() const noexcept { return m_hasLeader; }
    int32_t GetKind() const noexcept { return m_kind; }

private:
    // Slot 0 is the leader's.
    Varn::Vector<FormationSlot> m_slots;
    bool m_removeRequested = false;
    Varn::UtfString m_name;
    bool m_placed = false;
    // Slot 0 holds a separate, invisible leader rather than the first unit.
    bool m_hasLeader = false;
    int32_t m_kind = 0;
};

class FormationData : public MissionSingleData
{
public:
    VARN_SELF_AWARE_TYPE("FormationData")

    using FormationMap = Varn::UnorderedMap<uint32_t, Formation>;

    FormationData();
    // The copy has copies of the formations and no iteration under way.
    FormationData(const FormationData& other);

    // Every name below is looked up by its IdString hash.

    // From the named description; a taken name, an unknown description or
    // one with fewer than two offsets is logged and creates nothing.
    // leader INVALID_ID: no separate leader, the first unit leads.
    void CreateFormation(const Varn::UtfString& name, const Varn::UtfString& descriptionName,
                         uint32_t firstUnit, uint32_t leader, int32_t kind);
    // The unit numbered k in its group (the first unit is 0).
    void AddToFormation(const Varn::UtfString& name, uint32_t unit, int32_t k);
    void ValidateFormationAtSpawn(const Varn::UtfString& name, Varn::World& world);
    void CompactFormation(const Varn::UtfString& name, Varn::World& world);
    void MarkForRemoval(const Varn::UtfString& name);
    void MarkPlaced(const Varn::UtfString& name);
    // The first formation holding the unit (slot 0 included) is marked.
    void MarkFormationOfUnitForRemoval(uint32_t unit);
    // Empties the first slot (from the last down to slot 1) holding the unit.
    void RemoveUnit(uint32_t unit);
    // Empties and returns the last occupied slot after slot 0; INVALID_ID
    // when there is none.
    uint32_t TakeLastUnit(const Varn::UtfString& name);
    // The first formation holding the unit; else a shared empty formation.
    Formation& FindFormationOfUnit(uint32_t unit);
    // Occupied slots of the unit's formation other than its own.
    uint32_t CountOtherMembers(uint32_t unit) const;
    // Erases the formations without living members or with a removal
    // requested; a separate leader is destroyed with its formation.
    void RemoveDeadFormations(Varn::World& world);

    // The AI system's pass: copies of the formations in map order, looping
    // while HasCursor(); past the end a copy of a formation named "dummy".
    // Creating or erasing formations ends an iteration under way.
    Formation FirstFormation();
    Formation NextFormation();
    bool HasCursor() const noexcept { return m_hasCursor; }

    // The formation of the name, or null.
    Formation* FindFormation(const Varn::UtfString& name);
    const FormationMap& GetFormations() const noexcept { return m_formations; }

private:
    Formation CursorFormation() const;

    FormationMap m_formations;
    FormationMap::iterator m_cursor;
    bool m_hasCursor = false;
};

// The invisible carrier of a group's movement, AI and team: an entity with a
// scene node at the transform and copies of the templates (any may be null).
uint32_t SpawnFormationLeader(const MovementComp* movement, const AIComp* ai, const TeamComp* team,
                              const Varn::Math::Quaternion<float>& orientation,
                              const Varn::Math::Vector3<float>& position, World& world);

// The formation messages; waves post them with delay 0 to the type "Node".

// A new formation from a description, holding its first unit.
class CreateFormationMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CreateFormationMsg")
    CreateFormationMsg(const Varn::UtfString& name, const Varn::UtfString& descriptionName,
                       uint32_t firstUnit, uint32_t leader, int32_t kind)
        : m_name(name), m_descriptionName(descriptionName), m_firstUnit(firstUnit), m_leader(leader),
          m_kind(kind)
    {
    }

    Varn::UtfString m_name;
    Varn::UtfString m_descriptionName;
    uint32_t m_firstUnit;
    // INVALID_ID: the first unit leads.
    uint32_t m_leader;
    int32_t m_kind;
};

// A further unit of a group; the first unit is number 0, so k >= 1.
class AddToFormationMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AddToFormationMsg")
    AddToFormationMsg(const Varn::UtfString& name, uint32_t unit, int32_t k)
        : m_name(name), m_unit(unit), m_k(k)
    {
    }

    Varn::UtfString m_name;
    uint32_t m_unit;
    int32_t m_k;
};

class ValidateFormationAtSpawnMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ValidateFormationAtSpawnMsg")
    explicit ValidateFormationAtSpawnMsg(const Varn::UtfString& name) : m_name(name) {}

    Varn::UtfString m_name;
};

// The formation holding the unit is to be removed.
class RemoveFormationMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveFormationMsg")
    explicit RemoveFormationMsg(uint32_t unit) : m_unit(unit) {}

    uint32_t m_unit;
};

// The unit leaves its formation.
class RemoveUnitFromFormationMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveUnitFromFormationMsg")
    explicit RemoveUnitFromFormationMsg(uint32_t unit) : m_unit(unit) {}

    uint32_t m_unit;
};

// "Formation": polymorphic, no keys.
void RegisterFormationType();
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Formation>();
} // namespace Varn
