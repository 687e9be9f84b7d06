#pragma once
// The wave of flying units: every group of an entry is made at the wave's
// spawn point (or at the first point of its spline when the point is not
// found) and either follows the spline, sampled into a path, or hunts at the
// height it was made at. The wave registers an air path named after itself
// for the path planner and shows the towers in its route's danger zone while
// it runs.
#include "tarvik/gameplay/mission/flow/BaseWave.h"

namespace Tarvik
{
class SetAirWaveParametersMsg;
class UpdatePathMsg;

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

} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAir>();
} // namespace Varn
