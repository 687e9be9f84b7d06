#pragma once
// What a game counts per player and per mission: kills by attacker, weapon
// and kind of victim; named events (towers built, sold and moved, fences,
// deaths, debris) and the mission's figures (ship-mode times, score, core
// regeneration, survival intermissions); and the keeper in which a campaign's
// progress files the records of its finished missions under their names and
// under "global". All of them are reflected, so they travel as text in the
// campaign streams of "playerinfo" and in a mission save's ".stats" streams.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

#include <cfloat>
#include <cstdint>

namespace Tarvik
{
class StatisticsInfo;
class World;

// The base of the statistics records: a kind tag and a name.
class GameStatistic : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("GameStatistic")

    static constexpr int32_t KIND = 0;

    GameStatistic() : GameStatistic(KIND, "game_statistic") {}
    GameStatistic(const GameStatistic& other)
        : Varn::SelfAwareType(other), Varn::RefCounter(), m_kind(other.m_kind), m_name(other.m_name)
    {
    }
    GameStatistic& operator=(const GameStatistic& other)
    {
        m_kind = other.m_kind;
        m_name = other.m_name;
        return *this;
    }

    const Varn::UtfString& GetName() const noexcept { return m_name; }
    void SetName(const Varn::UtfString& name) { m_name = name; }
    int32_t GetKind() const noexcept { return m_kind; }

protected:
    GameStatistic(int32_t kind, const Varn::UtfString& name) : m_kind(kind), m_name(name) {}

public:
    int32_t m_kind;
    // Saved only as the "name" of a Statistics record.
    Varn::UtfString m_name;
};

// Kills counted by the attacker's blueprint (the owner of the damage), the
// damage source's name (the ammunition's blueprint) and the killed entity's
// statistic type.
class KillStatistic : public GameStatistic
{
public:
    VARN_SELF_AWARE_TYPE("KillStatistic")

    static constexpr int32_t KIND = 2;

    using VictimCounts = Varn::Map<Varn::UtfString, uint32_t>;
    using SourceCounts = Varn::Map<Varn::UtfString, VictimCounts>;
    using KillTable = Varn::Map<Varn::UtfString, SourceCounts>;

    KillStatistic() : GameStatistic(KIND, "kill_statistic") {}
    KillStatistic(const KillStatistic&) = default;
    KillStatistic& operator=(const KillStatistic&) = default;

    // Adds count to the entry, made with the count when missing (counts wrap).
    void AddKill(const Varn::UtfString& owner, const Varn::UtfString& source,
                 const Varn::UtfString& victimType, uint32_t count);
    // Adds every entry of this table, in key order, to the target's.
    void MergeInto(KillStatistic& target) const;
    void AddTo(KillStatistic& target) const { MergeInto(target); }

    // Sums; 0 when nothing matches. Names compare byte for byte.
    // Every kill of the owner, over all its sources and victims.
    uint32_t CountKillsBySource(const Varn::UtfString& owner) const;
    // Every kill under a source of that name, over all owners.
    uint32_t CountKillsByWeapon(const Varn::UtfString& source) const;
    // Every kill of that kind of victim.
    uint32_t CountKillsOfKind(const Varn::UtfString& victimType) const;
    // The same sums as signed numbers, for the screens.
    int32_t GetKillsByOwner(const Varn::UtfString& owner) const
    {
        return static_cast<int32_t>(CountKillsBySource(owner));
    }
    int32_t GetKillsBySource(const Varn::UtfString& source) const
    {
        return static_cast<int32_t>(CountKillsByWeapon(source));
    }
    int32_t GetKillsByVictimType(const Varn::UtfString& victimType) const
    {
        return static_cast<int32_t>(CountKillsOfKind(victimType));
    }

    // Saved as "KillsByPlayer".
    KillTable KillsByPlayer;
};

// Named events and the mission's figures of one player.
class BuildingsStatistic : public GameStatistic
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsStatistic")

    static constexpr int32_t KIND = 4;

    BuildingsStatistic() : GameStatistic(KIND, "buildings_statistic") {}
    BuildingsStatistic(const BuildingsStatistic&) = default;
    BuildingsStatistic& operator=(const BuildingsStatistic&) = default;

    // Adds count to the named event, made with the count when missing
    // (counts wrap).
    void AddEvent(const Varn::UtfString& name, uint32_t count);
    void AddDebrisCollect(uint32_t count) { AddEvent(DEBRIS_COLLECT, count); }
    void AddLaserFenceConnected(uint32_t count) { AddEvent(LASER_FENCE_CONNECTED, count); }
    void AddLaserFenceDisconnected(uint32_t count) { AddEvent(LASER_FENCE_DISCONNECTED, count); }
    void AddPlayerDeath(uint32_t count) { AddEvent(PLAYER_DEATH, count); }
    void AddPropsDestroyed(uint32_t count) { AddEvent(PROPS_DESTROYED, count); }
    void AddTowerMoved(uint32_t count) { AddEvent(TOWER_MOVED, count); }
    void AddTowerSold(uint32_t count) { AddEvent(TOWER_SOLD, count); }

    // 0 for an event never recorded.
    uint32_t GetEventCount(const Varn::UtfString& name) const;
    uint32_t GetDebrisCollectCount() const { return GetEventCount(DEBRIS_COLLECT); }
    uint32_t GetLaserFenceConnectedCount() const { return GetEventCount(LASER_FENCE_CONNECTED); }
    uint32_t GetLaserFenceDisconnectedCount() const { return GetEventCount(LASER_FENCE_DISCONNECTED); }
    uint32_t GetPlayerDeathCount() const { return GetEventCount(PLAYER_DEATH); }
    uint32_t GetTowerMovedCount() const { return GetEventCount(TOWER_MOVED); }
    uint32_t GetTowerSoldCount() const { return GetEventCount(TOWER_SOLD); }

    void AddCoreRegeneration(float fraction) { core_regeneration += fraction; }
    void AddLastIntermission(int32_t count) { last_intermission += count; }
    // "score_multiplier" keeps the smallest multiplier it was given.
    void ApplyScoreMultiplier(float multiplier)
    {
        if (multiplier < score_multiplier)
            score_multiplier = multiplier;
    }

    // Adds the events into the target's; the target keeps the larger score
    // and the larger intermission count, and takes both ship-mode times when
    // their sum is larger than its own. Nothing else of the target changes.
    void MergeInto(BuildingsStatistic& target) const;
    void AddTo(BuildingsStatistic& target) const { MergeInto(target); }

    static const char* const DEBRIS_COLLECT;
    static const char* const LASER_FENCE_CONNECTED;
    static const char* const LASER_FENCE_DISCONNECTED;
    static const char* const PLAYER_DEATH;
    static const char* const PROPS_DESTROYED;
    static const char* const TOWER_MOVED;
    static const char* const TOWER_SOLD;

    // Saved as "Buildings".
    Varn::Map<Varn::UtfString, uint32_t> Buildings;
    // Not saved: the core's share of its health and the fences' total length
    // when the mission was won.
    float m_coreHealth = 100.0f;
    float m_laserFenceLength = 0.0f;
    float time_in_ghost = 0.0f;
    float time_in_fighter = 0.0f;
    float score = 0.0f;
    float core_regeneration = 0.0f;
    float score_multiplier = FLT_MAX;
    float intermission_survival_time_skip = 0.0f;
    int32_t last_intermission = 0;
};

// One player's record of one mission (or a campaign's "global" aggregate).
class Statistics : public GameStatistic
{
public:
    VARN_SELF_AWARE_TYPE("Statistics")

    static constexpr int32_t KIND = 5;

    Statistics() : GameStatistic(KIND, "statistics") {}
    explicit Statistics(const Varn::UtfString& name) : GameStatistic(KIND, name) {}
    Statistics(const Statistics&) = default;
    Statistics& operator=(const Statistics&) = default;

    // ---- Recording ----
    void AddKill(const Varn::UtfString& owner, const Varn::UtfString& source,
                 const Varn::UtfString& victimType, uint32_t count)
    {
        m_killStatistic.AddKill(owner, source, victimType, count);
    }
    void AddEvent(const Varn::UtfString& name, uint32_t count) { m_buildingsStatistic.AddEvent(name, count); }
    void AddDebrisCollect(uint32_t count) { m_buildingsStatistic.AddDebrisCollect(count); }
    void AddDebrisCollected(uint32_t count) { AddDebrisCollect(count); }
    void AddLaserFenceConnected(uint32_t count) { m_buildingsStatistic.AddLaserFenceConnected(count); }
    void AddLaserFenceDisconnected(uint32_t count) { m_buildingsStatistic.AddLaserFenceDisconnected(count); }
    void AddPlayerDeath(uint32_t count) { m_buildingsStatistic.AddPlayerDeath(count); }
    void AddPropsDestroyed(uint32_t count) { m_buildingsStatistic.AddPropsDestroyed(count); }
    void AddTowerMoved(uint32_t count) { m_buildingsStatistic.AddTowerMoved(count); }
    void AddTowerSold(uint32_t count) { m_buildingsStatistic.AddTowerSold(count); }
    void AddCoreRegeneration(float fraction) { m_buildingsStatistic.AddCoreRegeneration(fraction); }
    // The ship-mode times stop growing once the mission's score is stored.
    void AddTimeInFighter(float dt)
    {
        if (!m_finished)
            m_buildingsStatistic.time_in_fighter += dt;
    }
    void AddTimeInGhost(float dt)
    {
        if (!m_finished)
            m_buildingsStatistic.time_in_ghost += dt;
    }
    void AddFighterTime(float dt) { AddTimeInFighter(dt); }
    void AddGhostTime(float dt) { AddTimeInGhost(dt); }

    // ---- The mission's end ----
    void SetCoreHealth(float fraction) { m_buildingsStatistic.m_coreHealth = fraction; }
    void SetCoreHealthFraction(float fraction) { SetCoreHealth(fraction); }
    void SetLaserFenceLength(float length) { m_buildingsStatistic.m_laserFenceLength = length; }
    void SetScore(float score) { m_buildingsStatistic.score = score; }
    // Set once the score is stored; nothing clears it.
    void Freeze() { m_finished = true; }
    bool IsFinished() const noexcept { return m_finished; }

    // 0 for an event never recorded.
    uint32_t GetEventCount(const Varn::UtfString& name) const
    {
        return m_buildingsStatistic.GetEventCount(name);
    }
    KillStatistic& GetKillStatistic() noexcept { return m_killStatistic; }
    const KillStatistic& GetKillStatistic() const noexcept { return m_killStatistic; }
    BuildingsStatistic& GetBuildingsStatistic() noexcept { return m_buildingsStatistic; }
    const BuildingsStatistic& GetBuildingsStatistic() const noexcept { return m_buildingsStatistic; }

    // Saved as "Statistic_1" and "Statistic_2".
    KillStatistic m_killStatistic;
    BuildingsStatistic m_buildingsStatistic;
    bool m_finished = false;
};

// The statistics of a campaign's finished missions: one record per mission
// name and one named "global", in the order they were made. The records are
// owned; they come from the default allocator core, as the serializers make
// them.
class StatisticsKeeper
{
public:
    VARN_TYPE_NAME("StatisticsKeeper")

    StatisticsKeeper() = default;
    StatisticsKeeper(const StatisticsKeeper& other) { AppendCopies(other); }
    // Appends copies of the other's records after the ones held: a campaign
    // progress assigned over keeps the statistics it had.
    StatisticsKeeper& operator=(const StatisticsKeeper& other)
    {
        if (this != &other)
            AppendCopies(other);
        return *this;
    }
    virtual ~StatisticsKeeper();

    virtual const char* GetTypeName() const { return "StatisticsKeeper"; }
    virtual uint32_t GetTypeId() const { return Varn::GetTypeId<StatisticsKeeper>(); }

    void AppendCopies(const StatisticsKeeper& other);
    // The first record of that name (byte for byte), or null.
    Statistics* FindStatistics(const Varn::UtfString& name) const;
    Statistics* Find(const Varn::UtfString& name) const { return FindStatistics(name); }

    // Files a finished mission: the kills of every player's record (in the
    // world's order) go into "global" and the mission's record, both made
    // when missing ("global" first); the events and figures come from the
    // lead player's record alone.
    void UpdateStatistics(const World& world, const Statistics& lead);
    void Accumulate(const World& world, const Statistics& lead) { UpdateStatistics(world, lead); }
    // The same with the players' records given in order (null entries are
    // passed over).
    void UpdateStatistics(const Varn::Vector<const Statistics*>& players, const Statistics& lead);

    // Saved as "GameStatistics".
    Varn::Vector<Statistics*> GameStatistics;
};

// The score of a won mission for the player whose record is given, from the
// mission's scoring parameters, the core's share of its health and the
// records of every player (deaths and debris count over all of them).
float ComputeMissionScore(const Statistics& player, const StatisticsInfo& info, bool survival,
                          float coreHealth, const Varn::Vector<const Statistics*>& players);

// Registers the statistics records; callable again.
void RegisterStatisticsTypes();
} // namespace Tarvik

namespace Varn
{
// "GameStatistic": no fields, polymorphic.
template <>
void TypeRegistry::RegisterFields<Tarvik::GameStatistic>();
// "KillStatistic": "KillsByPlayer".
template <>
void TypeRegistry::RegisterFields<Tarvik::KillStatistic>();
// "BuildingsStatistic": "Buildings", "score", "core_regeneration", "time_in_ghost",
// "time_in_fighter", "intermission_survival_time_skip", "score_multiplier", "last_intermission".
template <>
void TypeRegistry::RegisterFields<Tarvik::BuildingsStatistic>();
// "Statistics": "Statistic_1", "Statistic_2", "name".
template <>
void TypeRegistry::RegisterFields<Tarvik::Statistics>();
// "StatisticsKeeper": "GameStatistics".
template <>
void TypeRegistry::RegisterFields<Tarvik::StatisticsKeeper>();
} // namespace Varn
