#pragma once
// The wave of a boss: the boss is a level entity named by "spawn_point".
// Once an intermission has the wave bring its path up to date, the wave
// starts the boss's movement over the navigation graph "default" towards
// the core (or an entry's end point) when it shows its path; while it runs
// it spawns its entries' units one at a time where the boss stands. It
// follows none of them: it finishes once every entry has spawned.
#include "tarvik/gameplay/mission/flow/BaseWave.h"

#include <string>

namespace Tarvik
{
class SplineNameForBossMsg;

class WaveBoss : public BaseWave
{
public:
    VARN_SELF_AWARE_TYPE("WaveBoss")

    // What the wave sends with the boss movement besides its own widths.
    static constexpr int32_t BOSS_MOVEMENT_FIRST_NUMBER = 10;
    static constexpr const char* BOSS_GRAPH = "default";

    WaveBoss();
    WaveBoss(const WaveBoss& other) = default;
    MissionChunk* CopyForSave() const override;

    void InitWave(World* world) override;
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    // The mission's core: the boss starts moving towards it (or an entry's
    // end point) when the wave plays and shows its path.
    void OnCoreIdMsg(const CoreIdMsg& message);
    // At the end of an intermission: the boss path goes, with the movement.
    void HideBossPath();

    const Varn::UtfString& GetBossSpline() const noexcept { return m_bossSpline; }

    // The file's keys.
    int32_t m_dangerZoneWidth = 5;
    int32_t m_pathWidth = 8;
    Varn::UtfString m_collisionGroup;

private:
    void LogBoss(const std::string& text, int32_t line) const;

    // As the boss movement system answered; the intermission names the
    // boss's units after it.
    Varn::UtfString m_bossSpline;
    // A boss that is gone while its entries still spawn is reported once.
    bool m_bossGoneReported = false;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveBoss>();
} // namespace Varn
