#include "tarvik/core/stats/Statistics.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/OwnedRecords.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
const char* const BuildingsStatistic::DEBRIS_COLLECT = "debris_collect";
const char* const BuildingsStatistic::LASER_FENCE_CONNECTED = "laser_fence_connected";
const char* const BuildingsStatistic::LASER_FENCE_DISCONNECTED = "laser_fence_disconnected";
const char* const BuildingsStatistic::PLAYER_DEATH = "player_death";
const char* const BuildingsStatistic::PROPS_DESTROYED = "props_destroyed";
const char* const BuildingsStatistic::TOWER_MOVED = "tower_moved";
const char* const BuildingsStatistic::TOWER_SOLD = "tower_sold";

// ---- Kills ----

void KillStatistic::AddKill(const Varn::UtfString& owner, const Varn::UtfString& source,
                            const Varn::UtfString& victimType, uint32_t count)
{
    VictimCounts& victims = KillsByPlayer[owner][source];
    const auto found = victims.find(victimType);
    if (found != victims.end())
        found->second += count;
    else
        victims.emplace(victimType, count);
}

void KillStatistic::MergeInto(KillStatistic& target) const
{
    if (&target == this)
    {
        // Merging into itself doubles every count, as adding a copy would.
        const KillStatistic copy(*this);
        copy.MergeInto(target);
        return;
    }
    for (const auto& owner : KillsByPlayer)
        for (const auto& source : owner.second)
            for (const auto& victim : source.second)
                target.AddKill(owner.first, source.first, victim.first, victim.second);
}

uint32_t KillStatistic::CountKillsBySource(const Varn::UtfString& owner) const
{
    const auto found = KillsByPlayer.find(owner);
    uint32_t sum = 0;
    if (found == KillsByPlayer.end())
        return sum;
    for (const auto& source : found->second)
        for (const auto& victim : source.second)
            sum += victim.second;
    return sum;
}

uint32_t KillStatistic::CountKillsByWeapon(const Varn::UtfString& source) const
{
    uint32_t sum = 0;
    for (const auto& owner : KillsByPlayer)
    {
        const auto found = owner.second.find(source);
        if (found == owner.second.end())
            continue;
        for (const auto& victim : found->second)
            sum += victim.second;
    }
    return sum;
}

uint32_t KillStatistic::CountKillsOfKind(const Varn::UtfString& victimType) const
{
    uint32_t sum = 0;
    for (const auto& owner : KillsByPlayer)
        for (const auto& source : owner.second)
        {
            const auto found = source.second.find(victimType);
            if (found != source.second.end())
                sum += found->second;
        }
    return sum;
}

// ---- Events and figures ----

void BuildingsStatistic::AddEvent(const Varn::UtfString& name, uint32_t count)
{
    const auto found = Buildings.find(name);
    if (found != Buildings.end())
        found->second += count;
    else
        Buildings.emplace(name, count);
}

uint32_t BuildingsStatistic::GetEventCount(const Varn::UtfString& name) const
{
    const auto found = Buildings.find(name);
    return found != Buildings.end() ? found->second : 0u;
}

void BuildingsStatistic::MergeInto(BuildingsStatistic& target) const
{
    if (&target == this)
    {
        const BuildingsStatistic copy(*this);
        copy.MergeInto(target);
        return;
    }
    for (const auto& event : Buildings)
        target.AddEvent(event.first, event.second);
    if (score > target.score)
        target.score = score;
    if (last_intermission > target.last_intermission)
        target.last_intermission = last_intermission;
    if (time_in_fighter + time_in_ghost > target.time_in_ghost + target.time_in_fighter)
    {
        target.time_in_ghost = time_in_ghost;
        target.time_in_fighter = time_in_fighter;
    }
}

// ---- The keeper ----

StatisticsKeeper::~StatisticsKeeper()
{
    DestroyOwned(GameStatistics);
}

void StatisticsKeeper::AppendCopies(const StatisticsKeeper& other)
{
    // Copied first: the other keeper may be this one.
    Varn::Vector<Statistics*> copies;
    copies.reserve(other.GameStatistics.size());
    for (const Statistics* record : other.GameStatistics)
    {
        if (record == nullptr)
            continue;
        Varn::UniquePtr<Statistics> copy =
            Varn::MakeUnique<Statistics>(Varn::AllocatorCore::Instance(), *record);
        if (copy)
            copies.push_back(copy.release());
    }
    GameStatistics.insert(GameStatistics.end(), copies.begin(), copies.end());
}

Statistics* StatisticsKeeper::FindStatistics(const Varn::UtfString& name) const
{
    for (Statistics* record : GameStatistics)
    {
        if (record != nullptr && record->GetName() == name)
            return record;
    }
    return nullptr;
}

void StatisticsKeeper::UpdateStatistics(const Varn::Vector<const Statistics*>& players,
                                        const Statistics& lead)
{
    static const Varn::UtfString GLOBAL("global");
    Statistics* global = nullptr;
    Statistics* mission = nullptr;
    for (Statistics* record : GameStatistics)
    {
        if (record == nullptr)
            continue;
        if (record->GetName() == GLOBAL)
            global = record;
        else if (record->GetName() == lead.GetName())
            mission = record;
    }
    // The lead record may be one of this keeper's own: merge from a copy.
    const Statistics leadCopy(lead);
    Varn::Vector<Statistics> playerCopies;
    playerCopies.reserve(players.size());
    for (const Statistics* player : players)
    {
        if (player != nullptr)
            playerCopies.push_back(*player);
    }
    auto append = [this](const Varn::UtfString& name) -> Statistics*
    {
        Varn::UniquePtr<Statistics> made =
            Varn::MakeUnique<Statistics>(Varn::AllocatorCore::Instance(), name);
        if (!made)
            return nullptr;
        GameStatistics.push_back(made.get());
        return made.release();
    };
    if (global == nullptr)
        global = append(GLOBAL);
    if (mission == nullptr)
        mission = append(leadCopy.GetName());
    for (const Statistics& player : playerCopies)
    {
        if (global != nullptr)
            player.GetKillStatistic().MergeInto(global->GetKillStatistic());
        if (mission != nullptr)
            player.GetKillStatistic().MergeInto(mission->GetKillStatistic());
    }
    if (global != nullptr)
        leadCopy.GetBuildingsStatistic().MergeInto(global->GetBuildingsStatistic());
    if (mission != nullptr)
        leadCopy.GetBuildingsStatistic().MergeInto(mission->GetBuildingsStatistic());
}

// ---- The mission score ----

float ComputeMissionScore(const Statistics& player, const StatisticsInfo& info, bool survival,
                          float coreHealth, const Varn::Vector<const Statistics*>& players)
{
    const BuildingsStatistic& own = player.GetBuildingsStatistic();
    uint32_t deaths = 0;
    float debris = 0.0f;
    for (const Statistics* each : players)
    {
        if (each == nullptr)
            continue;
        deaths += each->GetBuildingsStatistic().GetPlayerDeathCount();
        debris += static_cast<float>(each->GetBuildingsStatistic().GetDebrisCollectCount());
    }
    const float multiplier = own.score_multiplier;
    if (survival)
    {
        float score = static_cast<float>(own.last_intermission) * info.waves_survived_score * multiplier +
                      own.intermission_survival_time_skip * info.skipped_countdown_score * multiplier;
        for (const Statistics* each : players)
        {
            if (each != nullptr)
                score +=
                    static_cast<float>(each->GetBuildingsStatistic().GetDebrisCollectCount()) * multiplier;
        }
        return score - static_cast<float>(deaths) * info.regenerations_survival;
    }
    const float lost = 1.0f - coreHealth + own.core_regeneration;
    const float core = lost >= 1.0f ? 0.0f : info.core_health_score * 100.0f * (1.0f - lost);
    const int32_t livesLeft = static_cast<int32_t>(info.death_max_count - deaths);
    const float death = std::max(static_cast<float>(livesLeft) * info.death_score, 0.0f);
    const float time = own.time_in_ghost + own.time_in_fighter;
    float weight = 0.0f;
    float bonus = 0.0f;
    if (time <= info.time_good_value)
    {
        weight = 1.0f;
        bonus = info.additional_time_score * std::ceil(info.time_good_value - time);
    }
    else if (time < info.time_bad_value)
        weight = 1.0f - (time - info.time_good_value) / (info.time_bad_value - info.time_good_value);
    return (info.time_score * weight + bonus + core + debris + death) * multiplier;
}

void RegisterStatisticsTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<GameStatistic>();
    TypeRegistry::RegisterFields<KillStatistic>();
    TypeRegistry::RegisterFields<BuildingsStatistic>();
    TypeRegistry::RegisterFields<Statistics>();
    TypeRegistry::RegisterFields<StatisticsKeeper>();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::GameStatistic>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::GameStatistic>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::KillStatistic>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::KillStatistic>();
    if (!type->m_fields.empty())
        return;
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("KillsByPlayer", &Tarvik::KillStatistic::KillsByPlayer);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::BuildingsStatistic>()
{
    using Record = Tarvik::BuildingsStatistic;
    TypeDesc* type = Get().GetOrRegister<Record>();
    if (!type->m_fields.empty())
        return;
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("Buildings", &Record::Buildings);
    type->AddField("score", &Record::score);
    type->AddField("core_regeneration", &Record::core_regeneration);
    type->AddField("time_in_ghost", &Record::time_in_ghost);
    type->AddField("time_in_fighter", &Record::time_in_fighter);
    type->AddField("intermission_survival_time_skip", &Record::intermission_survival_time_skip);
    type->AddField("score_multiplier", &Record::score_multiplier);
    type->AddField("last_intermission", &Record::last_intermission);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Statistics>()
{
    using Record = Tarvik::Statistics;
    TypeDesc* type = Get().GetOrRegister<Record>();
    if (!type->m_fields.empty())
        return;
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("Statistic_1", &Record::m_killStatistic);
    type->AddField("Statistic_2", &Record::m_buildingsStatistic);
    type->AddField("name", &Record::m_name);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::StatisticsKeeper>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::StatisticsKeeper>();
    if (!type->m_fields.empty())
        return;
    type->AddField("GameStatistics", &Tarvik::StatisticsKeeper::GameStatistics).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::Statistics>;
    type->UpdateCompoundFlag();
}
} // namespace Varn
