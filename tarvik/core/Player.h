#pragma once
// A player in the running mission: the engine's player bound to the game's
// controller, with its own copy of the player's record and the mission's
// statistics.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/entity/Player.h"
#include "varn/serialization/TypeId.h"

namespace Tarvik
{
class PlayerControllerCompound;

// How many buildings of each name a player got during a mission.
class BuildingsStatistic
{
public:
    void Add(const Varn::UtfString& name) { ++m_counts[name]; }
    // Adds the count to the named counter (made when missing).
    void Add(const Varn::UtfString& name, uint32_t count) { m_counts[name] += count; }
    // 0 for a name never counted.
    uint32_t GetCount(const Varn::UtfString& name) const
    {
        const auto found = m_counts.find(name);
        return found == m_counts.end() ? 0u : found->second;
    }

private:
    Varn::Map<Varn::UtfString, uint32_t> m_counts;
};

// One mission's statistics of one player.
class Statistics
{
public:
    VARN_TYPE_NAME("Statistics")

    Statistics() = default;
    explicit Statistics(const Varn::UtfString& missionName) : m_missionName(missionName) {}
    // The fields a mission save keeps; callable again (nothing registers twice).
    static void RegisterType();
    const Varn::UtfString& GetMissionName() const { return m_missionName; }

    // What the mission's score is multiplied by; the difficulty only ever
    // lowers it during a mission.
    float GetScoreMultiplier() const { return m_scoreMultiplier; }
    void SetScoreMultiplier(float multiplier) { m_scoreMultiplier = multiplier; }
    // The shares of the core's maximum health regained at intermissions.
    float GetCoreRegeneration() const { return m_coreRegeneration; }
    void AddCoreRegeneration(float share) { m_coreRegeneration += share; }
    // The score of a won mission and the core's share of health it was
    // computed from.
    float GetMissionScore() const { return m_missionScore; }
    float GetCoreHealthShare() const { return m_coreHealthShare; }
    void SetMissionScore(float score, float coreHealthShare)
    {
        m_missionScore = score;
        m_coreHealthShare = coreHealthShare;
    }

    BuildingsStatistic& GetBuildings() { return m_buildings; }
    const BuildingsStatistic& GetBuildings() const { return m_buildings; }

    // ---- Gameplay counters and times ----
    // While stopped (the mission has ended) the tower counters and the two
    // times stay as they are.
    void SetStopped(bool stopped) { m_stopped = stopped; }
    bool IsStopped() const { return m_stopped; }
    // The counters "tower_sold" and "tower_moved".
    void AddTowerSold(uint32_t amount);
    void AddTowerMoved(uint32_t amount);
    // Seconds the ship spent in fighter mode / in build mode.
    void AddTimeInFighter(float seconds);
    void AddTimeInGhost(float seconds);
    float GetTimeInFighter() const { return m_timeInFighter; }
    float GetTimeInGhost() const { return m_timeInGhost; }
    // A recorded event ("player_death", "debris_collect") counted by name.
    void AddEvent(const Varn::UtfString& name, uint32_t count) { m_buildings.Add(name, count); }
    // 0 for a name never counted.
    uint32_t GetCount(const Varn::UtfString& name) const { return m_buildings.GetCount(name); }
    // "last_intermission": survival intermissions entered; and
    // "intermission_survival_time_skip": seconds of countdown skipped.
    void AddLastIntermission(int32_t count) { m_lastIntermission += count; }
    int32_t GetLastIntermission() const { return m_lastIntermission; }
    void AddIntermissionSurvivalTimeSkip(float seconds) { m_intermissionSurvivalTimeSkip += seconds; }
    float GetIntermissionSurvivalTimeSkip() const { return m_intermissionSurvivalTimeSkip; }

private:
    Varn::UtfString m_missionName;
    BuildingsStatistic m_buildings;
    float m_scoreMultiplier = 1.0f;
    float m_coreRegeneration = 0.0f;
    float m_missionScore = 0.0f;
    float m_coreHealthShare = 0.0f;
    float m_timeInFighter = 0.0f;
    float m_timeInGhost = 0.0f;
    int32_t m_lastIntermission = 0;
    float m_intermissionSurvivalTimeSkip = 0.0f;
    bool m_stopped = false;
};

class Player : public Varn::Player
{
public:
    // The name and devices come from the record's user; the record is copied.
    Player(const Varn::IntrusivePtr<PlayerControllerCompound>& controller, const PlayerInfo& info);
    ~Player() override;

    const PlayerInfo& GetInfo() const { return m_info; }
    PlayerInfo& GetInfo() { return m_info; }
    PlayerControllerCompound* GetGameController() const;

    // Takes the new record, keeping the rewards and points of the campaign
    // being played as this player has them.
    void UpdateInfo(const PlayerInfo& info);
    // A new statistics record named after the mission (replacing any).
    void CreateStatistics(const Varn::UtfString& missionName);
    Statistics* GetStatistics() const { return m_statistics.get(); }

    // The player's part of the screen, in normalised screen units; the
    // whole screen unless the view is split.
    struct ScreenRect
    {
        float left = 0.0f;
        float top = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };
    const ScreenRect& GetScreenRect() const { return m_screenRect; }
    void SetScreenRect(const ScreenRect& rect) { m_screenRect = rect; }

private:
    ScreenRect m_screenRect;
    PlayerInfo m_info;
    Varn::UniquePtr<Statistics> m_statistics;
};
} // namespace Tarvik
