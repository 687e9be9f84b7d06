#pragma once
// The wave that brings ground units by air: for every unit of an entry a
// transport of the wave's own blueprint is made at the air spawn point and
// flies like an air unit, with the entry's unit (its cargo) hanging at its
// hook. Near the drop point the transport's script is told to drop the
// cargo, which then walks the entry's path from there. Transports and cargo
// are both units of the wave.
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "varn/container/Map.h"

#include <string>

namespace Tarvik
{
class MissionFlow;
class UpdatePathMsg;
struct SplineRecord;

class WaveAirTransport : public BaseWave
{
public:
    VARN_SELF_AWARE_TYPE("WaveAirTransport")

    // Transports closer than this (horizontally) to the drop point drop.
    static constexpr float DROP_DISTANCE = 4.0f;
    // The script hears of its cargo this much later than the spawn.
    static constexpr float ATTACH_CARGO_DELAY = 0.1f;
    static constexpr const char* LOW_HOOK_BLUEPRINT = "units/ground/large_mech";

    WaveAirTransport();
    WaveAirTransport(const WaveAirTransport& other) = default;
    ~WaveAirTransport() override;
    MissionChunk* CopyForSave() const override;

    void InitWave(World* world) override;
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;
    // The "draw_path" of the transports' blueprint; 1 without one.
    int32_t GetDrawPathMode() override;
    void RemovePaths() override;

    // The cargo paths (through the mission's core answer) and the air path.
    void OnUpdatePathMsg(const UpdatePathMsg& message);
    void OnCoreIdMsg(const CoreIdMsg& message);
    // Transports near the drop point drop; once every transport has come
    // and dropped (or is gone), the path graph manager hears of it.
    void CheckCargoDrops();
    // The attachment the entry's cargo hangs at.
    static const char* CargoHook(const Enemy& enemy);

    int32_t GetExpectedTransports() const noexcept { return m_expectedTransports; }
    const Varn::Map<uint32_t, bool>& GetTransports() const noexcept { return m_transports; }
    Varn::Entity GetDropPointEntity() const noexcept { return m_dropPointEntity; }
    Varn::Entity GetAirSpawnPointEntity() const noexcept { return m_airSpawnPointEntity; }

    // The file's keys.
    Varn::UtfString m_blueprint;
    Varn::UtfString m_spline;
    Varn::UtfString m_spawnPointAir;
    Varn::UtfString m_spawnPointGround;

protected:
    Varn::Entity m_airSpawnPointEntity;
    Varn::Entity m_dropPointEntity;

private:
    // A transport with its cargo for every unit of the group.
    void SpawnTransports(Enemy& enemy);

    int32_t m_expectedTransports = 0;
    // Transport entity id -> whether it has dropped its cargo.
    Varn::Map<uint32_t, bool> m_transports;
    float m_unitSpeedFactor = 100.0f;
    bool m_noDropPointReported = false;
};

// The ground entry points of the survival waves reached from a block over
// "child_id" links, breadth first, as a set of names:
// ground survival waves give their "SpawnPoints", transport survival waves
// "drop_point_" and each of theirs.
Varn::Set<Varn::UtfString> CollectSurvivalGroundPoints(const MissionFlow& flow, const Varn::UtfString& start);
// As above, from the waves whose last entry of the blueprint jumps.
Varn::Set<Varn::UtfString> CollectSurvivalJumpPoints(const MissionFlow& flow, const Varn::UtfString& start,
                                                     Varn::IdString blueprint);
// As above, from the survival waves that play, air survival waves included.
Varn::Set<Varn::UtfString> CollectSurvivalSpawnPoints(const MissionFlow& flow, const Varn::UtfString& start);
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirTransport>();
} // namespace Varn
