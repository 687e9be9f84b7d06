#include "tarvik/gameplay/mission/flow/WaveAir.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/AirFlight.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> WaveAirMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}
} // namespace

// ---- WaveAir ----

WaveAir::WaveAir()
{
    m_type = WAVE_AIR;
}

MissionChunk* WaveAir::CopyForSave() const
{
    return new WaveAir(*this);
}

void WaveAir::InitWave(World* world)
{
    BeginInit(world);
    HandleWith(&WaveAir::OnUpdatePathMsg);
    HandleWith(&WaveAir::OnSetAirWaveParametersMsg);
    EndInit("marker/blue");
}

void WaveAir::OnUpdatePathMsg(const UpdatePathMsg& /*message*/)
{
    const Varn::UtfString splineName = AirFlight::PathSplineName(m_spline);
    const int32_t unitSize = GetLargestEntryUnitSize();
    const int32_t mode = GetDrawPathMode();
    MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    const Varn::Entity core(missions != nullptr ? missions->GetCoreId() : Varn::Entity::INVALID_ID);
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    Send(systems, WaveAirMessage(new CreateAirPathMsg(m_selfId, splineName, unitSize, core, mode)));
    Send(systems, WaveAirMessage(new DisplayPathMsg(m_selfId, m_displayPath)));
    m_pathsRegistered = true;
}

void WaveAir::OnSetAirWaveParametersMsg(const SetAirWaveParametersMsg& message)
{
    const WaveParameters& parameters = message.m_parameters;
    if (!TakeWaveParameters(parameters))
        return;
    m_spline = parameters.secondName;
    m_enemies.push_back(Enemy(parameters.entryDelay, parameters.blueprint, Varn::UtfString(),
                              Varn::UtfString(), parameters.count, 0.0f, parameters.thirdName));
}

void WaveAir::ShowSplineDanger()
{
    if (SplineRecord* spline = SplineLibrary::Instance().Find(m_spline))
    {
        spline->m_dangerRadius = m_displayPath ? GetMaxDangerZoneRadius() : 0;
        spline->m_danger = spline->m_dangerRadius > 0;
    }
    Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveAirMessage(new ShowTowersInDangerMsg(m_spline)));
}

void WaveAir::HideSplineDanger()
{
    Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveAirMessage(new HideTowersInDangerMsg(m_spline)));
}

void WaveAir::RemovePaths()
{
    if (!m_pathsRegistered)
        return;
    HideSplineDanger();
    Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveAirMessage(new RemovePathMsg(m_selfId, m_selfId)));
    m_pathsRegistered = false;
}

void WaveAir::Enter()
{
    if (StartRun("WaveAir", VARN_SOURCE, __LINE__))
        ShowSplineDanger();
}

void WaveAir::Execute(float dt)
{
    RunSpawningTick(dt, [this](Enemy& enemy) { return SpawnGroup(enemy); });
}

bool WaveAir::SpawnGroup(Enemy& enemy)
{
    if (m_world == nullptr)
        return true;
    World& world = *m_world;
    const SplineRecord* spline = SplineLibrary::Instance().Find(m_spline);
    Varn::Math::Transform transform;
    if (!AirFlight::FindSpawnTransform(world, m_spawnPointEntity, spline, transform))
    {
        // Nowhere to start: the group never comes, so it no longer holds the wave.
        LogDataErrorOnce(m_spawnPlaceReported,
                         AirFlight::NoSpawnPlaceText("Wave ", m_selfId, m_spawnPoint, m_spline), VARN_SOURCE,
                         __LINE__);
        --m_remainingUnits;
        return true;
    }

    GroupSpawn group = BeginGroup(enemy);
    const float handicap = GetMoveHandicap();
    for (uint32_t n = 0; n < group.size; ++n)
    {
        const Varn::Entity unit =
            CreateWaveUnit(enemy.m_blueprint.GetValue(), transform, ENEMY_TEAM, m_groupName);
        const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
        ScaleUnitSpeed(unit, handicap);
        SetUpUnitScript(unit, enemy);
        PlaceInFormation(group, enemy, unit, n, Formation::KIND_AIR, 1,
                         [&]() -> uint32_t
                         {
                             const AIComp* ai = state->Get<AIComp>(unit);
                             const uint32_t behavior =
                                 ai != nullptr ? Behavior::GetOrDefault(*ai).m_type : Behavior::TYPE_NONE;
                             if (spline != nullptr || behavior == Behavior::TYPE_CHASE ||
                                 behavior == Behavior::TYPE_ASSAULT)
                                 return SpawnLeaderLike(unit, true, transform.orientation,
                                                        transform.position);
                             return Varn::Entity::INVALID_ID;
                         });

        MovementComp* movement = state->Get<MovementComp>(unit);
        const AIComp* ai = state->Get<AIComp>(unit);
        // Without a movement component there is nothing to fly with: the
        // unit keeps what its blueprint gives.
        if (movement != nullptr && ai != nullptr && !ai->m_behaviors.empty())
        {
            AirFlight::SetUpHunting(*movement, *ai, spline, transform.position);
            const uint32_t behavior = Behavior::GetOrDefault(*ai).m_type;
            if (behavior == Behavior::TYPE_ASSAULT && spline == nullptr)
            {
                movement->m_types |= MovementComp::MOVE_SEPARATION_REGION;
                movement->m_separationWeight = ASSAULT_SEPARATION_WEIGHT;
                if (!enemy.HasFormation())
                    movement->m_types |= MovementComp::MOVE_SEPARATION;
            }
            else if (behavior == Behavior::TYPE_CHASE && spline == nullptr)
            {
                movement->m_types |= MovementComp::MOVE_SEPARATION_REGION;
                movement->m_separationWeight = CHASE_SEPARATION_WEIGHT;
                movement->m_separation = true;
            }
        }
        if (movement != nullptr && spline != nullptr)
            AirFlight::FollowSpline(*movement, *spline);
        if (movement != nullptr)
            HandMovementToLeader(group.leader, *movement);
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveAirMessage(new AddUnitToPathMsg(m_selfId, unit)));
        OnUnitSpawned(unit);
        PlaceMarkerOrClear(unit);
    }
    if (group.size > 1)
        Post(Varn::GetTypeId<Varn::Cms::Node>(),
             WaveAirMessage(new ValidateFormationAtSpawnMsg(group.formation)));
    return true;
}

void WaveAir::Exit()
{
    if (IsPlaying() && !m_skipped)
    {
        RemovePaths();
        LogInfo(std::string("[EXIT] WaveAir ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
        Send(Varn::Cms::ALL_NODES, WaveAirMessage(new WaveEndedMsg(m_selfId)));
        m_active = false;
    }
    else
        LogInfo(std::string("Skipping [EXIT] WaveAir ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
