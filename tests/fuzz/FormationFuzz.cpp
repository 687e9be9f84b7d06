// Formation files on arbitrary bytes: the input is handed to the formation
// script loader as one "*.formation" file, then a group is spawned in that
// formation on a small world, once with a separate leader and once led by its
// first unit: the formation is created and filled (one unit too many), its
// followers placed around a turned leader, every other unit killed and the
// rest closed up, and the formations removed with their leaders. Formation
// files come with the data and with downloaded content: none of this may
// crash, hang or fail a check, and the store's own rules must hold.
#include "FuzzSupport.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <OgreDataStream.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// More units than this only repeat what the first ones show.
constexpr uint32_t MAX_FUZZ_UNITS = 64;
constexpr uint32_t NO_ENTITY = Varn::Entity::INVALID_ID;

Varn::World& FormationFuzzWorld()
{
    static Varn::World* const world = []
    {
        Varn::WorldSetup setup;
        setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0),
                                                 Varn::Math::Vector3<float>(100, 50, 100));
        // Kept to the end of the process: what its Lua state holds is
        // reachable only through memory the leak checker does not scan.
        const __lsan::ScopedDisabler keptForGood;
        return Varn::IntrusivePtr<Varn::World>(new Varn::World(setup)).Detach();
    }();
    return *world;
}

uint32_t SpawnFuzzUnit(Varn::World& world, const Varn::Math::Vector3<float>& position,
                       const Varn::Math::Quaternion<float>& orientation, std::vector<uint32_t>& made)
{
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = orientation;
    const Varn::Entity entity = world.CreateRootNodeEntity(transform);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    state->GetOrAdd<Tarvik::MovementComp>(entity)->m_currentPathPoint = 3;
    state->GetOrAdd<Tarvik::AIComp>(entity);
    made.push_back(entity.id);
    return entity.id;
}

void SpawnFuzzGroup(const Tarvik::FormationDef& description, bool separateLeader, float angle)
{
    Varn::World& world = FormationFuzzWorld();
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const uint32_t offsets = description.GetOffsetCount();
    const uint32_t units = std::min(std::max(offsets, 1u), MAX_FUZZ_UNITS);
    const Varn::Math::Quaternion<float> turned(std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f));
    const Varn::Math::Vector3<float> spawn(5.0f, -7.0f, 2.5f);

    std::vector<uint32_t> made;
    const uint32_t leader = separateLeader ? SpawnFuzzUnit(world, spawn, turned, made) : NO_ENTITY;
    const uint32_t first = SpawnFuzzUnit(world, spawn, turned, made);
    const Varn::UtfString name("fuzz_group");
    Tarvik::FormationData store;
    store.CreateFormation(name, description.GetName(), first, leader, Tarvik::Formation::KIND_GROUND);
    Tarvik::Formation* formation = store.FindFormation(name);
    VarnFuzz::Require((formation != nullptr) == (offsets >= 2));
    if (formation != nullptr)
    {
        const uint32_t slots = offsets + (separateLeader ? 1u : 0u);
        VarnFuzz::Require(formation->GetSlots().size() == slots);
        VarnFuzz::Require(formation->GetLeader() == (separateLeader ? leader : first));
        // One unit too many: refused.
        for (uint32_t k = 1; k <= units; ++k)
            store.AddToFormation(name, SpawnFuzzUnit(world, Varn::Math::Vector3<float>(), turned, made),
                                 static_cast<int32_t>(k));
        VarnFuzz::Require(formation->CountOccupied() ==
                          (separateLeader ? 1u : 0u) + 1u + std::min(units, offsets - 1u));
        store.ValidateFormationAtSpawn(name, world);
        // Followers take the leader's height whatever their offsets.
        for (size_t i = 1; i < formation->GetSlots().size(); ++i)
        {
            const uint32_t unit = formation->GetSlots()[i].entity;
            if (unit == NO_ENTITY)
                continue;
            VarnFuzz::Require(world.GetNode(Varn::Entity(unit))->GetPosition().z == spawn.z);
            VarnFuzz::Require(state->Get<Tarvik::MovementComp>(Varn::Entity(unit))->m_targetPosition ==
                              spawn);
        }

        // Every other member dies; the rest close up in order.
        for (size_t i = separateLeader ? 1 : 0; i < formation->GetSlots().size(); i += 2)
        {
            const uint32_t unit = formation->GetSlots()[i].entity;
            if (unit != NO_ENTITY)
                world.DestroyEntity(Varn::Entity(unit));
        }
        store.CompactFormation(name, world);
        bool gap = false;
        for (const Tarvik::FormationSlot& slot : formation->GetSlots())
        {
            if (slot.entity == NO_ENTITY)
                gap = true;
            else
                VarnFuzz::Require(!gap && state->HasEntity(Varn::Entity(slot.entity)));
        }
        const uint32_t taken = store.TakeLastUnit(name);
        VarnFuzz::Require(taken == NO_ENTITY || formation->GetLeader() != taken);
        store.RemoveUnit(first);
        store.CountOtherMembers(first);
        store.MarkFormationOfUnitForRemoval(formation->GetLeader());
    }
    store.RemoveDeadFormations(world);
    VarnFuzz::Require(store.GetFormations().empty());
    if (separateLeader)
        VarnFuzz::Require(formation == nullptr || !world.IsEntityAlive(Varn::Entity(leader)));
    for (const uint32_t entity : made)
    {
        if (world.IsEntityAlive(Varn::Entity(entity)))
            world.DestroyEntity(Varn::Entity(entity));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    FormationFuzzWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tarvik::FormationDb* db = Tarvik::FormationDb::CreateInstance();
    {
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream("fuzz.formation", const_cast<uint8_t*>(data), size, false, true));
        Tarvik::FormationLoader loader(90.0f);
        loader.parseScript(stream, "General");
    }
    // One file gives exactly one formation, "dummy" when it names none.
    VarnFuzz::Require(db->GetFormations().size() == 1);
    const Tarvik::FormationDef& description = *db->GetFormations().begin()->second;
    const float angle = size > 0 ? static_cast<float>(data[0]) * 0.0246f : 0.0f;
    SpawnFuzzGroup(description, true, angle);
    SpawnFuzzGroup(description, false, angle);
    Tarvik::FormationDb::DestroyInstance();
    return 0;
}
