#pragma once
// The pause between two stretches of waves. While it runs the waves behind it
// wait; it ends when its delay has run out or when the player asks for the
// next wave, which may first take a checkpoint save.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"
#include "varn/container/Map.h"

#include <cstdint>

namespace Tarvik
{
class BaseWave;
class NextWaveMsg;
class World;

class Intermission : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("Intermission")

    Intermission() { m_type = INTERMISSION; }
    // Every value of the block, with a fresh timer set to "delay"; no script
    // object, handlers or registration.
    Intermission(const Intermission& other);
    MissionChunk* CopyForSave() const override;

    // Once, when the flow starts: the global-message handler, the script
    // object (as "intermission"), the save check's default and the database.
    void Setup(World* world);

    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    // The ids of the waves that come before the next intermission along the
    // flow, breadth first from this block; tells the HUD which intermission
    // this is.
    void RefreshUpcomingWaves();
    const Varn::Vector<Varn::UtfString>& GetUpcomingWaves() const noexcept { return m_upcomingWaves; }
    // The current difficulty's intermission money, shared evenly among the
    // world's players.
    void GiveIntermissionMoney();
    const FlowTimer& GetTimer() const noexcept { return m_timer; }
    World* GetWorld() const noexcept { return m_world; }

    // Seconds it lasts; not above 0: until the player asks for the next wave.
    float m_delay = 1.0f;
    // -1 until the flow (or the file) numbers it.
    int32_t m_currentIntermissionNumber = -1;
    // -1 until the flow stores the count of real intermissions on the way.
    int32_t m_maxIntermissionsCount = -1;
    // A fake intermission shares the number of the real one before it.
    bool m_fakeIntermission = false;
    // Asking for the next wave takes a checkpoint save first.
    bool m_shouldSave = true;
    // The first entry regenerates the core, then clears it.
    bool m_regenerateHealth = true;

private:
    void OnNextWave(const NextWaveMsg& message);
    // The coming waves that play put down their end points and bring their
    // paths up to date; their units still to come are added to the counts.
    void PrepareUpcomingWaves(Varn::Map<Varn::UtfString, Varn::Map<uint32_t, int32_t>>& counts);
    // The wave of the id when it plays with the world's players; null otherwise.
    BaseWave* FindPlayingWave(const Varn::UtfString& id) const;

    FlowTimer m_timer;
    Varn::Vector<Varn::UtfString> m_upcomingWaves;
    World* m_world = nullptr;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Intermission>();
} // namespace Varn
