#include "tarvik/gameplay/mission/flow/WaveAir.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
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
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"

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

Varn::Math::Vector3<float> WaveAirCross(const Varn::Math::Vector3<float>& a,
                                        const Varn::Math::Vector3<float>& b)
{
    return Varn::Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

// ---- The shared flight steps ----

Varn::Math::Quaternion<float> AirFlight::FacingRotation(const Varn::Math::Vector3<float>& from,
                                                        const Varn::Math::Vector3<float>& to)
{
    Varn::Math::Vector3<float> xAxis = to - from;
    xAxis.Normalise();
    Varn::Math::Vector3<float> yAxis = WaveAirCross(Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f), xAxis);
    yAxis.Normalise();
    Varn::Math::Vector3<float> zAxis = WaveAirCross(xAxis, yAxis);
    zAxis.Normalise();
    return Varn::Math::QuaternionFromAxes(xAxis, yAxis, zAxis);
}

bool AirFlight::FindSpawnTransform(World& world, Varn::Entity spawnPoint, const SplineRecord* spline,
                                   Varn::Math::Transform& transform)
{
    Varn::Node* node = spawnPoint.IsValid() ? world.GetNode(spawnPoint) : nullptr;
    if (node != nullptr)
    {
        const Varn::Math::Transform derived = node->UpdateAndGetDerivedTransform();
        transform.position = derived.position;
        transform.orientation = derived.orientation;
    }
    else if (spline != nullptr && !spline->m_points.empty())
    {
        transform.position = spline->m_points.front();
        transform.orientation = Varn::Math::Quaternion<float>();
    }
    else
        return false;
    // Starting on the first point itself there is no direction to face: the
    // orientation stays rather than becoming a rotation of no axes.
    if (spline != nullptr && spline->m_points.size() > 1 &&
        (spline->m_points.front() - transform.position).Length() > 1.1920929e-7f)
        transform.orientation = FacingRotation(transform.position, spline->m_points.front());
    return true;
}

std::string AirFlight::NoSpawnPlaceText(const char* wave, const Varn::UtfString& selfId,
                                        const Varn::UtfString& spawnPoint, const Varn::UtfString& spline)
{
    return std::string(wave) + selfId.c_str() + " has neither the spawn point \"" + spawnPoint.c_str() +
           "\" nor a point of the spline \"" + spline.c_str() + "\"; its groups are counted as gone";
}

void AirFlight::SetUpHunting(MovementComp& movement, const AIComp& ai, const SplineRecord* spline,
                             const Varn::Math::Vector3<float>& position)
{
    const Behavior& behavior = Behavior::GetOrDefault(ai);
    if (behavior.m_type == Behavior::TYPE_CHASE || behavior.m_type == Behavior::TYPE_ASSAULT ||
        behavior.m_type == Behavior::TYPE_KAMIKAZE)
    {
        if ((movement.m_types & MovementComp::MOVE_PATH_FOLLOW) == 0 && spline != nullptr &&
            !spline->m_points.empty())
        {
            Varn::Random::Engine& random = Varn::Random::GetEngine();
            const float b = Varn::Random::UniformFloat(random, -10.0f, 10.0f);
            const float a = Varn::Random::UniformFloat(random, -10.0f, 10.0f);
            movement.m_targetPosition =
                Varn::Math::Vector3<float>(position.x + a, position.y + b, position.z);
        }
        movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
        movement.m_keepHeight = position.z;
    }
    if (behavior.m_type == Behavior::TYPE_ASSAULT)
        movement.m_isInFormation = true;
}

void AirFlight::FollowSpline(MovementComp& movement, const SplineRecord& spline)
{
    Varn::Math::Bezier curves;
    spline.BuildCurves(curves);
    for (size_t segment = 0; segment < curves.GetCurveCount(); ++segment)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(segment);
        // Summed in single precision as the samples always were: 0.05 to
        // 0.95, neither end of the segment.
        for (float t = 0.05f; t <= 1.0f; t += 0.05f)
        {
            PathPoint point;
            point.m_position = curve.Evaluate(t);
            point.m_kind = PathPoint::KIND_SAMPLED;
            movement.m_pathPoints.push_back(point);
        }
    }
    movement.m_pathLoop = spline.m_loop;
    movement.m_types &= ~(MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT);
    movement.m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement.UpdateTargetOnPath();
}

Varn::UtfString AirFlight::PathSplineName(const Varn::UtfString& spline)
{
    return SplineLibrary::Instance().Find(spline) != nullptr ? spline : INVALID_SPLINE_NAME;
}

Varn::UtfString AirFlight::SurvivalSplineName(const Varn::UtfString& spawnPoint)
{
    Varn::UtfString spline("spline_");
    spline += spawnPoint;
    if (SplineLibrary::Instance().Find(spline) == nullptr)
        Varn::Log((std::string("There is no such spline : ") + spline.c_str()).c_str(), VARN_SOURCE,
                  __LINE__);
    return spline;
}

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
    if (StartRun("WaveAir"))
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
                         AirFlight::NoSpawnPlaceText("Wave ", m_selfId, m_spawnPoint, m_spline), __LINE__);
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
        LogInfo(std::string("[EXIT] WaveAir ") + m_selfId.c_str(), __LINE__);
        Send(Varn::Cms::ALL_NODES, WaveAirMessage(new WaveEndedMsg(m_selfId)));
        m_active = false;
    }
    else
        LogInfo(std::string("Skipping [EXIT] WaveAir ") + m_selfId.c_str(), __LINE__);
}

// ---- WaveAirSurvival ----

WaveAirSurvival::WaveAirSurvival()
{
    m_type = WAVE_AIR_SURVIVAL;
}

void WaveAirSurvival::ChooseSurvivalSpline()
{
    m_spline =
        m_useSpline ? AirFlight::SurvivalSplineName(m_spawnPoint) : Varn::UtfString(INVALID_SPLINE_NAME);
}

void WaveAirSurvival::TakeReservedSpawnPoint()
{
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    ChooseSurvivalSpline();
    ReportMissingPoint("spawn point", m_spawnPoint, m_spawnPointEntity);
}
} // namespace Tarvik
