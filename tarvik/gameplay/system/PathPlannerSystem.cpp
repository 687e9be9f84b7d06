// The path planner system: its message handlers and per-frame update.
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EventManager.h"

#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
void LogPlannerInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string PlannerText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}
} // namespace

void WritePathEventRecord(World* world, uint32_t channel, const uint32_t* words, uint32_t count)
{
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    const uint64_t bytes = sizeof(uint32_t) * count;
    std::memcpy(events->BeginWrite(channel, bytes), words, bytes);
    events->EndWrite(channel);
}

PathPlannerSystem::PathPlannerSystem(World* world) : WorldSystem(world), m_logic(world)
{
    RegisterHandler(
        Varn::GetTypeId<RegisterPathPlannerMsg>(), [this](Varn::Cms::Message& message)
        { m_logic.SetPathPlannerData(static_cast<RegisterPathPlannerMsg&>(message).m_pathPlanner); });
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
                        WritePathEventRecord(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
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
    RegisterHandler(
        Varn::GetTypeId<RemovePathMsg>(),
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
                WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
            }
        });
    // Planning the paths again, the towers' danger marks and the planner's
    // intermission and last-unit bookkeeping come with the planner's search;
    // until then the requests are only logged. Some of these messages are
    // declared by their senders, so they are known here by their names.
    RegisterHandler(Varn::GetTypeId<UpdatePathMsg>(),
                    [](Varn::Cms::Message& message)
                    {
                        LogPlannerInfo("Path planner: no planning yet for path " +
                                           PlannerText(static_cast<const UpdatePathMsg&>(message).m_pathName),
                                       __LINE__);
                    });
    RegisterAirPathHandler();
    for (const char* waiting : {"RemoveAllDangerEffectsMsg", "UpdateAllPathsMsg", "ShowTowersInDangerMsg",
                                "HideTowersInDangerMsg", "CheckLastUnitSpawnedMsg", "ResetOnIntermissonMsg"})
        RegisterHandler(
            ::HashString(waiting), [waiting](Varn::Cms::Message&)
            { LogPlannerInfo(std::string("Path planner: not acted on yet: ") + waiting, __LINE__); });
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

PathPlannerSystem::~PathPlannerSystem() = default;

PathPlannerHelperLogic* World::GetPathPlannerHelperLogic() const noexcept
{
    return m_pathPlannerSystem != nullptr ? &m_pathPlannerSystem->GetHelperLogic() : nullptr;
}
} // namespace Tarvik
