// The systems' message handling: the path planner's registry and path
// messages, the AI system's formation messages and the entity system's
// removals.
#include "tarvik/gameplay/GameplaySystems.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"

#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
// Path display records: the name's id and what happened to the path.
constexpr uint32_t PATH_DISPLAY_CHANNEL = 111;
constexpr uint32_t PATH_SHOWN = 1;
constexpr uint32_t PATH_REMOVED = 3;
// Path unit records: the name's id, what happened and the unit.
constexpr uint32_t PATH_UNIT_CHANNEL = 112;
constexpr uint32_t PATH_UNIT_LEFT = 2;

void LogSystemsInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string SystemsText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

void WritePathEvent(World* world, uint32_t channel, const uint32_t* words, uint32_t count)
{
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    const uint64_t bytes = sizeof(uint32_t) * count;
    std::memcpy(events->BeginWrite(channel, bytes), words, bytes);
    events->EndWrite(channel);
}
} // namespace

// ---- The path planner ----

void PathPlannerHelperLogic::CreatePath(const Varn::UtfString& pathName, uint32_t start, uint32_t target,
                                        Varn::Vector<Varn::SharedPtr<MovementIgnore>> movementRules,
                                        Varn::Vector<int32_t> unitSizes, uint32_t movementTypes, bool endsAtEndPoint,
                                        const Varn::UtfString& owner, uint32_t kind)
{
    if (m_data == nullptr)
    {
        LogSystemsInfo("Path " + SystemsText(pathName) + " of " + SystemsText(owner) +
                           " not created: the mission has no path registry",
                       __LINE__);
        return;
    }
    PathPlannerSingleData* path = m_data->AddPath(pathName, start, target, std::move(movementRules),
                                                  std::move(unitSizes), movementTypes, endsAtEndPoint, kind, owner);
    if (kind == PathPlannerSingleData::KIND_GHOST)
    {
        path->m_shown = true;
        const uint32_t record[2] = {::HashString(pathName.c_str()), PATH_SHOWN};
        WritePathEvent(m_world, PATH_DISPLAY_CHANNEL, record, 2);
    }
}

PathPlannerSystem::PathPlannerSystem(World* world) : WorldSystem(world), m_helper(world)
{
    RegisterHandler(Varn::GetTypeId<RegisterPathPlannerMsg>(), [this](Varn::Cms::Message& message)
                    { m_helper.SetPathPlannerData(static_cast<RegisterPathPlannerMsg&>(message).m_pathPlanner); });
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterHandler(Varn::GetTypeId<AddUnitToPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& add = static_cast<const AddUnitToPathMsg&>(message);
                        if (PathPlannerData* data = GetPathPlannerData())
                            data->AddUnitToPath(add.m_pathName, add.m_unit.id);
                    });
    RegisterHandler(Varn::GetTypeId<RemoveUnitFromPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<const RemoveUnitFromPathMsg&>(message);
                        PathPlannerData* data = GetPathPlannerData();
                        if (data == nullptr)
                            return;
                        data->ClearUnitFromPath(remove.m_pathName, remove.m_unit.id);
                        const uint32_t record[3] = {::HashString(remove.m_pathName.c_str()), PATH_UNIT_LEFT,
                                                    remove.m_unit.id};
                        WritePathEvent(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
                    });
    RegisterHandler(Varn::GetTypeId<DisplayPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& display = static_cast<const DisplayPathMsg&>(message);
                        if (PathPlannerData* data = GetPathPlannerData())
                            data->SetDisplay(display.m_pathName, display.m_display);
                    });
    RegisterHandler(Varn::GetTypeId<DisplayPathChangeMsg>(), [this](Varn::Cms::Message& message)
                    { m_showPathChanges = static_cast<const DisplayPathChangeMsg&>(message).m_display; });
    RegisterHandler(Varn::GetTypeId<RemovePathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<const RemovePathMsg&>(message);
                        PathPlannerData* data = GetPathPlannerData();
                        if (data == nullptr)
                            return;
                        // Read before the path goes.
                        const PathPlannerSingleData* path = data->FindPath(remove.m_pathName);
                        const bool displayed = path != nullptr && path->m_display;
                        if (data->RemovePath(remove.m_pathName, remove.m_owner) && displayed)
                        {
                            const uint32_t record[2] = {::HashString(remove.m_pathName.c_str()), PATH_REMOVED};
                            WritePathEvent(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
                        }
                    });
    // Planning the paths again and the towers' danger marks come with the
    // planner's search; until then the requests are only logged.
    RegisterHandler(Varn::GetTypeId<UpdatePathMsg>(),
                    [](Varn::Cms::Message& message)
                    {
                        LogSystemsInfo("Path planner: no planning yet for path " +
                                           SystemsText(static_cast<const UpdatePathMsg&>(message).m_pathName),
                                       __LINE__);
                    });
    RegisterHandler(Varn::GetTypeId<RemoveAllDangerEffectsMsg>(), [](Varn::Cms::Message&)
                    { LogSystemsInfo("Path planner: no tower danger effects yet", __LINE__); });
}

void PathPlannerSystem::Update(float dt, float realDt, uint32_t pass)
{
    WorldSystem::Update(dt, realDt, pass);
    PathPlannerData* data = GetPathPlannerData();
    World* world = GetWorld();
    if (data == nullptr || world == nullptr)
        return;
    for (const auto& entry : data->GetPaths())
        entry.second->RemoveDeadUnits(*world);
}

// ---- The AI system ----

AISystem::AISystem(World* world) : WorldSystem(world)
{
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterHandler(Varn::GetTypeId<CreateFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& create = static_cast<const CreateFormationMsg&>(message);
                        if (m_formations != nullptr)
                            m_formations->CreateFormation(create.m_name, create.m_descriptionName,
                                                          create.m_firstUnit, create.m_leader, create.m_kind);
                        else
                            LogSystemsInfo("Formation " + SystemsText(create.m_name) +
                                               " not created: the mission has no formation store",
                                           __LINE__);
                    });
    RegisterHandler(Varn::GetTypeId<AddToFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& add = static_cast<const AddToFormationMsg&>(message);
                        if (m_formations != nullptr)
                            m_formations->AddToFormation(add.m_name, add.m_unit, add.m_k);
                    });
    RegisterHandler(Varn::GetTypeId<ValidateFormationAtSpawnMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr && GetWorld() != nullptr)
                            m_formations->ValidateFormationAtSpawn(
                                static_cast<const ValidateFormationAtSpawnMsg&>(message).m_name, *GetWorld());
                    });
    RegisterHandler(Varn::GetTypeId<RemoveFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr)
                            m_formations->MarkFormationOfUnitForRemoval(
                                static_cast<const RemoveFormationMsg&>(message).m_unit);
                    });
    RegisterHandler(Varn::GetTypeId<RemoveUnitFromFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr)
                            m_formations->RemoveUnit(static_cast<const RemoveUnitFromFormationMsg&>(message).m_unit);
                    });
}

void AISystem::Update(float dt, float realDt, uint32_t pass)
{
    WorldSystem::Update(dt, realDt, pass);
    World* world = GetWorld();
    if (m_formations == nullptr || world == nullptr)
        return;
    // Following the leader and breaking up come with the AI's behaviours:
    // the pass only marks the formations it has seen once.
    for (Formation formation = m_formations->FirstFormation(); m_formations->HasCursor();
         formation = m_formations->NextFormation())
    {
        if (!formation.IsRemoveRequested() && !formation.IsPlaced())
            m_formations->MarkPlaced(formation.GetName());
    }
    m_formations->RemoveDeadFormations(*world);
}

void AISystem::AddAIComp(uint32_t entity, const AIComp& aiTemplate)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (AIComp* ai = state->GetOrAdd<AIComp>(Varn::Entity(entity)))
    {
        ai->m_behaviors = aiTemplate.m_behaviors;
        ai->m_registered = aiTemplate.m_registered;
        ai->m_enabled = aiTemplate.m_enabled;
        ai->m_currentBehavior = aiTemplate.m_currentBehavior;
        Register(entity);
    }
}

// ---- The move system ----

void MoveSystem::ApplyMovementDesc(uint32_t entity, const MovementComp& movement)
{
    if (MovementComp* copy = GetEntitiesState()->GetOrAdd<MovementComp>(Varn::Entity(entity)))
    {
        *copy = movement;
        Register(entity);
    }
}

// ---- The entity system ----

EntitySystem::EntitySystem(World* world) : WorldSystem(world)
{
    RegisterHandler(Varn::GetTypeId<RemoveEntityMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const Varn::Entity entity(static_cast<const RemoveEntityMsg&>(message).m_entity);
                        // A unit may be gone before the removal arrives.
                        if (GetWorld() != nullptr && entity.IsValid() && GetWorld()->IsEntityAlive(entity))
                            GetWorld()->DestroyEntity(entity);
                    });
}

PathPlannerHelperLogic* World::GetPathPlannerHelperLogic() const noexcept
{
    return m_pathPlannerSystem != nullptr ? &m_pathPlannerSystem->GetHelperLogic() : nullptr;
}
} // namespace Tarvik
