#pragma once
// The wave of flying units: every group of an entry is made at the wave's
// spawn point (or at the first point of its spline when the point is not
// found) and either follows the spline, sampled into a path, or hunts at the
// height it was made at. The wave registers an air path named after itself
// for the path planner and shows the towers in its route's danger zone while
// it runs. The survival variant draws its spawn point from a list and takes
// the spline named after that point.
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/SurvivalWave.h"

#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <string>

namespace Tarvik
{
class SetAirWaveParametersMsg;
class UpdatePathMsg;
struct AIComp;
struct SplineRecord;

// The steps air and transport waves share when they make a flying unit.
namespace AirFlight
{
// Where a group starts: the spawn point's node, else the spline's first
// point facing nowhere; turned towards the spline's first point when the
// spline has more than one. False when there is neither a node nor a point.
bool FindSpawnTransform(World& world, Varn::Entity spawnPoint, const SplineRecord* spline,
                        Varn::Math::Transform& transform);
// The report of a wave that has neither: the wave's words ("Wave ",
// "Transport wave "), its id, the point's and the spline's names.
std::string NoSpawnPlaceText(const char* wave, const Varn::UtfString& selfId,
                             const Varn::UtfString& spawnPoint, const Varn::UtfString& spline);
// The rotation whose X axis points from the position to the target, with
// Y = up x X and Z = X x Y.
Varn::Math::Quaternion<float> FacingRotation(const Varn::Math::Vector3<float>& from,
                                             const Varn::Math::Vector3<float>& to);
// Hunting units (chase, assault, kamikaze) keep the spawn height; the
// separation steering of the air wave's hunters is the caller's.
void SetUpHunting(MovementComp& movement, const AIComp& ai, const SplineRecord* spline,
                  const Varn::Math::Vector3<float>& position);
// The spline as the unit's path: 19 samples inside every segment, looped as
// the spline is, followed instead of hunted.
void FollowSpline(MovementComp& movement, const SplineRecord& spline);
// The spline name a path message carries: the name when the library holds
// it, else the shared invalid name.
Varn::UtfString PathSplineName(const Varn::UtfString& spline);
// The spline of a survival wave's reserved spawn point: "spline_" and the
// name; one the library does not hold is reported (and flown without).
Varn::UtfString SurvivalSplineName(const Varn::UtfString& spawnPoint);
} // namespace AirFlight

class WaveAir : public BaseWave
{
public:
    VARN_SELF_AWARE_TYPE("WaveAir")

    // The hunters' separation weights without a spline.
    static constexpr float CHASE_SEPARATION_WEIGHT = 2.5f;
    static constexpr float ASSAULT_SEPARATION_WEIGHT = 10.5f;

    WaveAir();
    WaveAir(const WaveAir& other) = default;
    MissionChunk* CopyForSave() const override;

    void InitWave(World* world) override;
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;
    void RemovePaths() override;

    // The path of the wave is registered again and shown as the wave says.
    void OnUpdatePathMsg(const UpdatePathMsg& message);
    void OnSetAirWaveParametersMsg(const SetAirWaveParametersMsg& message);
    // The towers in the spline's danger zone are marked, or unmarked.
    void ShowSplineDanger();
    void HideSplineDanger();

    // The file's key.
    Varn::UtfString m_spline;

private:
    // Always counts as spawned: a group without a place to start is
    // counted as gone and the entry goes on.
    bool SpawnGroup(Enemy& enemy);
};

class WaveAirSurvival : public SurvivalWave<WaveAir, WaveAirSurvival>
{
public:
    VARN_SELF_AWARE_TYPE("WaveAirSurvival")

    // The variant's order: the kind's set-up before the retry timer, the
    // draw before the entry line, no line when the point is given back and
    // none of its own at exit.
    static constexpr bool SURVIVAL_TIMER_FIRST = false;
    static constexpr bool SURVIVAL_LOG_BEFORE_RESERVE = false;
    static constexpr bool SURVIVAL_LOG_RELEASE = false;
    static constexpr bool SURVIVAL_LOG_EXIT = false;

    WaveAirSurvival();
    WaveAirSurvival(const WaveAirSurvival& other) = default;

    // The reserved spawn point is resolved and the spline chosen for it.
    void TakeReservedSpawnPoint();
    // "spline_" and the spawn point with "use_spline", else no spline.
    void ChooseSurvivalSpline();

    bool m_useSpline = false;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAir>();
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirSurvival>();
} // namespace Varn
