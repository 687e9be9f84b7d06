#include "tarvik/menu/screen/StatisticsMenuScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/menu/UserNames.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/PopupManager.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/user/Leaderboards.h"
#include "varn/user/UserServices.h"
#include "varn/user/Workshop.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace Tarvik
{
const char* const StatisticsMenuScreen::NAME = "gui/menu/statistics";

namespace
{
constexpr uint32_t STATISTICS_SURVIVAL_MODE = 1;
constexpr float STATISTICS_LEADERBOARD_DELAY = 4.0f;

enum StatisticsGrade
{
    STATISTICS_GRADE_HIGHEST,
    STATISTICS_GRADE_HIGH,
    STATISTICS_GRADE_MEDIUM,
    STATISTICS_GRADE_POOR,
};

const char* const STATISTICS_GRADE_STYLES[] = {"gradation_highest", "gradation_high", "gradation_medium", "gradation_poor"};
const char* const STATISTICS_GRADE_TEXTS[] = {"gui/menu/statistics/grade_highest", "gui/menu/statistics/grade_high",
                                   "gui/menu/statistics/grade_medium", "gui/menu/statistics/grade_low"};

const char* const STATISTICS_ROW_CORE_HEALTH = "statistic_core_health";
const char* const STATISTICS_ROW_WAVES = "statistic_waves_survived";
const char* const STATISTICS_ROW_PLAY_TIME = "statistic_play_time";
const char* const STATISTICS_ROW_DEATHS = "statistic_player_deaths";
const char* const STATISTICS_ROW_DEBRIS = "statistic_debris";
const char* const STATISTICS_ROW_TOTAL = "stats_total_counter";
const char* const STATISTICS_MASK_PATH = "level.img_group.#MASK#.mask";

// Fewer deaths are better: above x poor, above y medium, above z high.
int32_t StatisticsGradeFromAbove(float value, const Varn::Math::Vector3<float>& g)
{
    if (value > g.x)
        return STATISTICS_GRADE_POOR;
    if (value > g.y)
        return STATISTICS_GRADE_MEDIUM;
    if (value > g.z)
        return STATISTICS_GRADE_HIGH;
    return STATISTICS_GRADE_HIGHEST;
}

float StatisticsDeathsScore(uint32_t deaths, bool survival, const StatisticsInfo& info)
{
    if (survival)
        return -(info.regenerations_survival * static_cast<float>(deaths));
    const int64_t left = static_cast<int64_t>(info.death_max_count) - static_cast<int64_t>(deaths);
    return info.death_score * static_cast<float>(std::max<int64_t>(left, 0));
}

int32_t StatisticsDebrisGrade(float count, const Varn::Math::Vector3<float>& g)
{
    if (count < g.x)
        return STATISTICS_GRADE_POOR;
    if (count < g.y)
        return STATISTICS_GRADE_MEDIUM;
    if (count < g.z)
        return STATISTICS_GRADE_HIGH;
    return STATISTICS_GRADE_HIGHEST;
}

Varn::UtfString StatisticsMultiplier(float multiplier)
{
    return "x" + Varn::UtfString::Format("%.2g", static_cast<double>(multiplier));
}

bool StatisticsDiffers(const Varn::Math::Vector2<float>& a, const Varn::Math::Vector2<float>& b)
{
    return std::fabs(a.x - b.x) > FLT_EPSILON || std::fabs(a.y - b.y) > FLT_EPSILON;
}

void SetStatisticsVariable(const Varn::UtfString& name, const Varn::UtfString& value)
{
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
        dictionary->SetOrAddVariable(name, value);
}

const MissionRule* StatisticsFindRule(const Varn::UtfString& campaign, const Varn::UtfString& mission)
{
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    return flow != nullptr ? flow->FindMissionRule(mission) : nullptr;
}
} // namespace

StatisticsMenuScreen::StatisticsMenuScreen(World* world)
    : Varn::MenuScreen(NAME), m_world(world), m_lastMission(false), m_scoreMultiplier(1.0f), m_fullLevel(1.0f),
      m_maskEndOffset(0.0f), m_maskStartOffset(0.0f), m_maskHeight(0.0f), m_maskPosition(0.0f, 0.0f),
      m_friendsHandled(false), m_aroundUserHandled(false), m_storedScore(0.0f), m_leaderboardTimer(0.0f),
      m_requested(false), m_survival(false), m_footerCase(STATISTICS_FOOTER_NONE),
      m_requestKinds{Varn::LEADERBOARD_VIEW_GLOBAL, Varn::LEADERBOARD_VIEW_FRIENDS,
                     Varn::LEADERBOARD_VIEW_AROUND_USER},
      m_scoreCounted(false)
{
}

bool StatisticsMenuScreen::ReadStandings(Standings& out) const
{
    if (m_world == nullptr)
        return false;
    const Player* lead = m_world->GetLeadPlayer();
    if (lead == nullptr || lead->GetStatistics() == nullptr)
        return false;
    out.leadInfo = lead->GetInfo();
    out.lead = lead->GetStatistics();
    out.second = nullptr;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player && !player->GetInfo().IsLeading())
        {
            out.second = player->GetStatistics();
            break;
        }
    const MissionService* service = m_world->GetMissionService();
    const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    out.survival = mission != nullptr && mission->GetGameMode() == STATISTICS_SURVIVAL_MODE;
    return true;
}

Varn::Leaderboards* StatisticsMenuScreen::GetLeaderboards() const
{
    return Varn::UserServices::GetLeaderboards();
}

Varn::Workshop* StatisticsMenuScreen::GetWorkshop() const
{
    return Varn::UserServices::GetWorkshop();
}

const StatisticsRow* StatisticsMenuScreen::FindRow(const Varn::UtfString& name) const
{
    for (const StatisticsRow& row : m_rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

Varn::GuiItem* StatisticsMenuScreen::Item(const char* path) const
{
    return GetRoot() != nullptr ? GetRoot()->GetItem(path) : nullptr;
}

Varn::GuiTextLine* StatisticsMenuScreen::Text(const char* path) const
{
    return dynamic_cast<Varn::GuiTextLine*>(Item(path));
}

void StatisticsMenuScreen::SetText(const char* path, const Varn::UtfString& text) const
{
    if (Varn::GuiTextLine* line = Text(path))
        line->SetText(text);
}

void StatisticsMenuScreen::SetVisible(const char* path, bool visible) const
{
    if (Varn::GuiItem* item = Item(path))
        item->SetVisible(visible);
}

void StatisticsMenuScreen::OnEnter()
{
    m_friendsHandled = false;
    m_aroundUserHandled = false;
    m_requested = false;
    m_footerCase = STATISTICS_FOOTER_NONE;
    m_storedScore = 0.0f;
    m_leaderboardTimer = 0.0f;
    m_scoreCounted = false;
    m_rows.clear();

    Standings standings;
    if (!ReadStandings(standings))
    {
        Varn::Log("Error: the statistics screen has no leading player with statistics", VARN_SOURCE, __LINE__);
        return;
    }
    m_campaignName = standings.leadInfo.GetCurrentCampaignName();
    m_missionName = standings.leadInfo.GetCurrentMissionName();
    m_leadUser = standings.leadInfo.GetUser();
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(m_campaignName) : nullptr;
    m_lastMission = false;
    if (const MissionRule* rule = flow != nullptr ? flow->FindMissionRule(m_missionName) : nullptr)
        m_lastMission = rule->last_mission;

    static const StatisticsInfo DEFAULT_INFO;
    const StatisticsInfo& info = flow != nullptr ? flow->GetStatisticsInfo(m_missionName) : DEFAULT_INFO;
    m_scoreMultiplier = standings.lead->GetBuildingsStatistic().score_multiplier;
    ShowDifficulty();
    m_survival = standings.survival;
    AddRows(standings, info);

    if (auto* restart = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString("button_restart"))))
        restart->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/restart_level");
}

void StatisticsMenuScreen::ShowDifficulty()
{
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    const DifficultyDef* current =
        difficulties != nullptr ? difficulties->FindDifficulty(difficulties->GetDifficultyName()) : nullptr;
    Varn::GuiTextLine* name = Text("difficulty_name");
    if (name != nullptr && current != nullptr)
        name->SetText(current->localization);
    if (Varn::GuiTextLine* value = Text("difficulty_value"))
    {
        if (name != nullptr)
        {
            const Varn::Math::Vector2<float> target(name->GetOffset().x + name->GetTextSize().x + 5.0f,
                                                    name->GetOffset().y);
            if (StatisticsDiffers(target, value->GetOffset()))
            {
                value->SetPosition2D(target);
                value->UpdateTransform();
            }
        }
        value->SetText(StatisticsMultiplier(m_scoreMultiplier));
    }
}

void StatisticsMenuScreen::AddRows(const Standings& standings, const StatisticsInfo& info)
{
    const Statistics& lead = *standings.lead;
    if (m_survival)
        AddWavesRow(lead, info);
    else
        AddCoreHealthRow(lead, info);
    if (m_survival)
        AddSkippedCountdownRow(lead, info);
    else
        AddPlayTimeRow(lead, info);
    AddDeathsRow(standings, info);
    AddDebrisRow(standings, info);
    AddTotalRow(lead, info);
}

StatisticsRow StatisticsMenuScreen::MakeRow(const char* name, const char* item, const char* counterVariable) const
{
    StatisticsRow row;
    row.name = name;
    row.displayItem = Item(item);
    row.counterVariable = counterVariable;
    return row;
}

void StatisticsMenuScreen::AppendRow(const StatisticsRow& row, const char* group, bool precise)
{
    SetScaleText(group);
    const double points = static_cast<double>(row.score);
    SetStatisticsVariable(row.counterVariable, precise ? Varn::UtfString::Format("%.*g", 9, points)
                                                       : Varn::UtfString::Format("%.0f", points));
    m_rows.push_back(row);
}

void StatisticsMenuScreen::SetScaleText(const char* group)
{
    SetText((Varn::UtfString(group) + ".scale").c_str(), StatisticsMultiplier(m_scoreMultiplier));
}

void StatisticsMenuScreen::SetGrade(const char* group, int32_t grade)
{
    if (Varn::GuiTextLine* victory = Text((Varn::UtfString(group) + ".victory").c_str()))
    {
        victory->SetStyle(STATISTICS_GRADE_STYLES[grade]);
        victory->SetText(STATISTICS_GRADE_TEXTS[grade]);
    }
}

void StatisticsMenuScreen::ClearVictory(const char* group)
{
    SetText((Varn::UtfString(group) + ".victory").c_str(), "");
}

void StatisticsMenuScreen::AddCoreHealthRow(const Statistics& lead, const StatisticsInfo& info)
{
    const BuildingsStatistic& buildings = lead.GetBuildingsStatistic();
    const float lost = 1.0f - buildings.m_coreHealth + buildings.core_regeneration;
    StatisticsRow row = MakeRow(STATISTICS_ROW_CORE_HEALTH, "core_health.score", "stats_core_health_counter");
    row.end = lost * 100.0f;
    row.score = lost >= 1.0f ? 0.0f : info.core_health_score * 100.0f * (1.0f - lost);
    const Varn::Math::Vector3<float>& g = info.core_health_score_gradation;
    SetGrade("core_health", lost <= 1.0f - g.z   ? STATISTICS_GRADE_HIGHEST
                            : lost <= 1.0f - g.y ? STATISTICS_GRADE_HIGH
                            : lost <= 1.0f - g.x ? STATISTICS_GRADE_MEDIUM
                                                 : STATISTICS_GRADE_POOR);
    AppendRow(row, "core_health", false);
}

void StatisticsMenuScreen::AddWavesRow(const Statistics& lead, const StatisticsInfo& info)
{
    StatisticsRow row = MakeRow(STATISTICS_ROW_WAVES, "core_health.score", "stats_core_health_counter");
    row.end = static_cast<float>(lead.GetBuildingsStatistic().last_intermission);
    row.score = info.waves_survived_score * row.end;
    SetText("core_health.label", "COMMON_stat_waves_survived");
    SetText("core_health.score", "gui/menu/statistics/waves_survived/score");
    if (auto* image = dynamic_cast<Varn::GuiImage*>(Item("core_health.image")))
        image->SetMaterial(Varn::IdString("hud/stat_icon_waves"));
    ClearVictory("core_health");
    AppendRow(row, "core_health", false);
}

void StatisticsMenuScreen::AddPlayTimeRow(const Statistics& lead, const StatisticsInfo& info)
{
    const BuildingsStatistic& buildings = lead.GetBuildingsStatistic();
    const float t = buildings.time_in_fighter + buildings.time_in_ghost;
    float bonus = 0.0f;
    float f = 0.0f;
    if (t <= info.time_good_value)
    {
        bonus = std::ceil(info.time_good_value - t) * info.additional_time_score;
        f = 1.0f;
    }
    else if (t < info.time_bad_value)
        f = 1.0f - (t - info.time_good_value) / (info.time_bad_value - info.time_good_value);
    StatisticsRow row = MakeRow(STATISTICS_ROW_PLAY_TIME, "time.score", "stats_time_counter");
    row.end = t;
    row.score = info.time_score * f + bonus;
    SetGrade("time", StatisticsGradeFromAbove(t, info.time_score_gradation));
    AppendRow(row, "time", false);
}

void StatisticsMenuScreen::AddSkippedCountdownRow(const Statistics& lead, const StatisticsInfo& info)
{
    StatisticsRow row = MakeRow(STATISTICS_ROW_PLAY_TIME, "time.score", "stats_time_counter");
    row.end = lead.GetBuildingsStatistic().intermission_survival_time_skip;
    row.score = info.skipped_countdown_score * row.end;
    ClearVictory("time");
    SetText("time.label", "COMMON_stat_skipped_countdown");
    AppendRow(row, "time", false);
}

void StatisticsMenuScreen::AddDeathsRow(const Standings& standings, const StatisticsInfo& info)
{
    const uint32_t deaths = standings.lead->GetBuildingsStatistic().GetPlayerDeathCount();
    StatisticsRow row;
    row.name = STATISTICS_ROW_DEATHS;
    row.end = static_cast<float>(deaths);
    row.displayItem = Item("deaths.score");
    uint32_t total = deaths;
    if (standings.second != nullptr)
    {
        const uint32_t second = standings.second->GetBuildingsStatistic().GetPlayerDeathCount();
        row.secondStart = 0.0f;
        row.secondEnd = static_cast<float>(second);
        total += second;
    }
    row.score = StatisticsDeathsScore(total, m_survival, info);
    if (m_survival)
    {
        row.counterVariable = "stats_deaths_survival_counter";
        ClearVictory("deaths");
        if (Varn::GuiTextLine* counter = Text("deaths.counter"))
        {
            counter->SetStyle("statistics_red");
            counter->SetText("gui/menu/statistics/deaths_survival.counter");
        }
    }
    else
    {
        row.counterVariable = "stats_deaths_counter";
        SetGrade("deaths", StatisticsGradeFromAbove(static_cast<float>(total), info.death_score_gradation));
    }
    AppendRow(row, "deaths", true);
}

void StatisticsMenuScreen::AddDebrisRow(const Standings& standings, const StatisticsInfo& info)
{
    const float count = static_cast<float>(standings.lead->GetBuildingsStatistic().GetDebrisCollectCount());
    StatisticsRow row = MakeRow(STATISTICS_ROW_DEBRIS, "debris.score", "stats_debris_counter");
    row.end = count;
    row.score = count;
    if (standings.second != nullptr)
    {
        const float second = static_cast<float>(standings.second->GetBuildingsStatistic().GetDebrisCollectCount());
        row.secondStart = 0.0f;
        row.secondEnd = second;
        row.score = count + second;
    }
    if (m_survival)
        ClearVictory("debris");
    else
        SetGrade("debris", StatisticsDebrisGrade(row.score, info.debris_score_gradation));
    AppendRow(row, "debris", true);
}

void StatisticsMenuScreen::AddTotalRow(const Statistics& lead, const StatisticsInfo& info)
{
    m_storedScore = lead.GetBuildingsStatistic().score;
    StatisticsRow row;
    row.name = STATISTICS_ROW_TOTAL;
    // A record that never had a multiplier applied counts as 1.
    const float multiplier = m_scoreMultiplier > 0.0f && m_scoreMultiplier < FLT_MAX ? m_scoreMultiplier : 1.0f;
    m_scoreMultiplier = multiplier;
    row.end = m_storedScore / multiplier;
    row.duration = 2.0f;
    row.displayItem = Item("total.counter");
    const float gold = info.gold_medal_score;
    const float baseLevel = gold > 0.0f ? std::clamp(row.end / gold, 0.0f, 1.0f) : 1.0f;
    m_fullLevel = gold > 0.0f ? std::clamp(multiplier * row.end / gold, 0.0f, 1.0f) : 1.0f;

    m_maskHeight = 0.0f;
    if (Varn::GuiItem* mask = Item(STATISTICS_MASK_PATH))
    {
        m_maskHeight = mask->GetSize().y;
        m_maskPosition = mask->GetOffset();
        const Varn::Math::Vector2<float> empty(m_maskPosition.x, m_maskPosition.y + m_maskHeight);
        if (StatisticsDiffers(empty, mask->GetOffset()))
        {
            mask->SetPosition2D(empty);
            mask->UpdateTransform();
        }
    }
    m_maskStartOffset = m_maskHeight;
    m_maskEndOffset = m_maskHeight - m_maskHeight * baseLevel;

    const float s = row.end * multiplier;
    const char* medal = nullptr;
    const char* text = nullptr;
    const char* style = nullptr;
    if (s >= info.gold_medal_score)
    {
        medal = "medal.gold";
        text = "gui/menu/statistics/grade_medal_highest";
    }
    else if (s >= info.silver_medal_score)
    {
        medal = "medal.silver";
        text = "gui/menu/statistics/grade_medal_high";
        style = "medal_silver";
    }
    else if (s >= info.bronze_medal_score)
    {
        medal = "medal.bronze";
        text = "gui/menu/statistics/grade_medal_medium";
        style = "medal_bronze";
    }
    for (const char* each : {"medal.gold", "medal.silver", "medal.bronze", "medal.victory"})
        SetVisible(each, false);
    if (medal != nullptr)
    {
        SetVisible(medal, true);
        SetVisible("medal.victory", true);
        if (Varn::GuiTextLine* victory = Text("medal.victory"))
        {
            if (style != nullptr)
                victory->SetStyle(style);
            victory->SetText(text);
        }
    }
    m_rows.push_back(row);
}

void StatisticsMenuScreen::MoveMask(float offset)
{
    Varn::GuiItem* mask = Item(STATISTICS_MASK_PATH);
    if (mask == nullptr)
        return;
    const Varn::Math::Vector2<float> target(m_maskPosition.x, m_maskPosition.y + offset);
    if (StatisticsDiffers(target, mask->GetOffset()))
    {
        mask->SetPosition2D(target);
        mask->UpdateTransform();
    }
}

void StatisticsMenuScreen::ShowMedalGroup()
{
    SetVisible("medal", true);
}

void StatisticsMenuScreen::CountRow(StatisticsRow& row, float dt)
{
    if (row.displayItem == nullptr || !row.displayItem->IsVisible())
        return;
    row.elapsed += dt;
    const float t = std::clamp(row.duration > 0.0f ? row.elapsed / row.duration : 1.0f, 0.0f, 1.0f);
    const float v = (1.0f - t) * row.start + t * row.end;
    Varn::UtfString text;
    if (row.name == STATISTICS_ROW_PLAY_TIME)
    {
        const int hours = static_cast<int>(v / 3600.0f);
        const int minutes = static_cast<int>((v - 3600.0f * static_cast<float>(hours)) / 60.0f);
        const int seconds =
            static_cast<int>(v - 3600.0f * static_cast<float>(hours) - 60.0f * static_cast<float>(minutes));
        text = m_survival ? Varn::UtfString::Format("%02d:%02d", minutes + 60 * hours, seconds)
                          : Varn::UtfString::Format("%02d:%02d:%02d", hours, minutes, seconds);
    }
    else if (row.name == STATISTICS_ROW_CORE_HEALTH)
        text = Varn::UtfString::Format("%.1f%%", static_cast<double>(v));
    else if (row.secondStart < 0.0f)
        text = Varn::UtfString::Format("%.0f", static_cast<double>(v));
    else
        text = Varn::UtfString::Format(
            "%.0f<style=\"statistic_white\">/</style><style=\"statistics_green\">%.0f</style>",
            static_cast<double>(v), static_cast<double>((1.0f - t) * row.secondStart + t * row.secondEnd));
    if (auto* line = dynamic_cast<Varn::GuiTextLine*>(row.displayItem))
        line->SetText(text);

    if (row.name != STATISTICS_ROW_TOTAL)
        return;
    MoveMask(t * m_maskEndOffset + (1.0f - t) * m_maskStartOffset);
    if (t >= 1.0f && !row.secondPhase)
    {
        row.elapsed = -0.5f;
        row.start = row.end;
        row.end = row.end * m_scoreMultiplier;
        m_maskStartOffset = m_maskEndOffset;
        m_maskEndOffset = m_maskHeight - m_maskHeight * m_fullLevel;
        row.secondPhase = true;
        return;
    }
    if (!row.secondPhase)
        return;
    if (t >= 1.0f && !m_scoreCounted)
    {
        m_scoreCounted = true;
        Varn::Log(("StatisticsMenuScreen: score counted up to " + text).c_str(), VARN_SOURCE, __LINE__);
    }
    if (row.elapsed >= 0.0f && row.elapsed <= dt)
    {
        if (m_scoreMultiplier != 1.0f)
        {
            for (StatisticsRow& each : m_rows)
            {
                if (each.displayItem == nullptr || each.displayItem->GetParent() == nullptr)
                    continue;
                if (m_survival && each.name == STATISTICS_ROW_DEATHS)
                    continue;
                Varn::GuiItem* scale = each.displayItem->GetParent()->GetItem("scale");
                if (scale == nullptr)
                    continue;
                scale->SetVisible(true);
                if (!each.counterVariable.empty())
                    SetStatisticsVariable(each.counterVariable, Varn::UtfString::Format(
                                                          "%.0f", static_cast<double>(each.score * m_scoreMultiplier)));
            }
        }
        else
            ShowMedalGroup();
    }
    else if (row.elapsed >= 1.0f)
        ShowMedalGroup();
}

void StatisticsMenuScreen::OnUpdate(float dt, const Varn::GuiTransformList& view)
{
    (void)view;
    for (StatisticsRow& row : m_rows)
        CountRow(row, dt);
    UpdateFooter(dt);
}

void StatisticsMenuScreen::UpdateFooter(float dt)
{
    Varn::Leaderboards* boards = GetLeaderboards();
    if (m_rows.empty() || boards == nullptr)
        return;
    if (m_leaderboardTimer <= STATISTICS_LEADERBOARD_DELAY)
    {
        m_leaderboardTimer += dt;
        return;
    }
    if (!m_requested)
    {
        const MissionRule* rule = StatisticsFindRule(m_campaignName, m_missionName);
        if (rule == nullptr)
            return;
        m_requested = true;
        for (int32_t kind : m_requestKinds)
            boards->RequestScores(rule->GetLeaderboardName(), kind);
        return;
    }
    bool remember = false;
    for (int32_t kind : m_requestKinds)
    {
        const int32_t state = boards->GetRequestState(kind);
        const bool handled = m_friendsHandled || m_aroundUserHandled;
        if ((!handled && state == Varn::LEADERBOARD_STATE_FAILED) ||
            boards->GetState() == Varn::LEADERBOARD_STATE_NOT_FOUND)
        {
            SetVisible("stats", false);
            continue;
        }
        if (state != Varn::LEADERBOARD_STATE_READY)
        {
            if (!handled)
                remember = true;
            continue;
        }
        if (kind == Varn::LEADERBOARD_VIEW_FRIENDS && !m_friendsHandled)
        {
            remember = EvaluateFriends(*boards) || remember;
            continue;
        }
        if (!m_friendsHandled || m_footerCase != STATISTICS_FOOTER_NONE || m_aroundUserHandled ||
            kind != Varn::LEADERBOARD_VIEW_AROUND_USER)
            continue;
        m_aroundUserHandled = true;
        remember = true;
        EvaluateAroundUser(*boards);
    }
    if (!remember)
        return;
    static const char* const FOOTER_TEXTS[] = {nullptr, "gui/menu/statistics/footer_friend_better",
                                               "gui/menu/statistics/footer_friend_worse",
                                               "gui/menu/statistics/footer_nofriends",
                                               "gui/menu/statistics/footer_nofriends_worse"};
    if (m_footerCase == STATISTICS_FOOTER_NONE)
    {
        SetVisible("stats", false);
        return;
    }
    SetVisible("stats", true);
    SetText("stats", FOOTER_TEXTS[m_footerCase]);
}

bool StatisticsMenuScreen::EvaluateFriends(Varn::Leaderboards& boards)
{
    m_friendsHandled = true;
    const uint32_t count = boards.GetEntryCount(Varn::LEADERBOARD_VIEW_FRIENDS);
    const Varn::LeaderboardEntry* entries = boards.GetEntries(Varn::LEADERBOARD_VIEW_FRIENDS);
    if (count == 0 || entries == nullptr)
        return false;
    const float own = m_storedScore;
    for (uint32_t j = 0; j < count; ++j)
    {
        const Varn::LeaderboardEntry& entry = entries[j];
        if (entry.isLocalUser)
            continue;
        const float score = static_cast<float>(entry.score);
        const bool last = j + 1 == count;
        float value = 0.0f;
        if (score > own && !last &&
            (own >= static_cast<float>(entries[j + 1].score) || entries[j + 1].isLocalUser))
        {
            m_footerCase = STATISTICS_FOOTER_FRIEND_BETTER;
            value = score - own;
        }
        else if (own > score)
        {
            m_footerCase = STATISTICS_FOOTER_FRIEND_WORSE;
            value = own - score;
        }
        else if (last)
        {
            m_footerCase = STATISTICS_FOOTER_FRIEND_BETTER;
            value = score - own;
        }
        else
            continue;
        SetStatisticsVariable("statistics_name", PlainUserText(CutUserName(entry.userName)));
        SetStatisticsVariable("statistics_value", Varn::UtfString::Format("%.0f", static_cast<double>(value)));
        break;
    }
    return true;
}

void StatisticsMenuScreen::EvaluateAroundUser(Varn::Leaderboards& boards)
{
    const uint32_t count = boards.GetEntryCount(Varn::LEADERBOARD_VIEW_AROUND_USER);
    const Varn::LeaderboardEntry* entries = boards.GetEntries(Varn::LEADERBOARD_VIEW_AROUND_USER);
    const Varn::LeaderboardEntry* own = nullptr;
    for (uint32_t j = 0; entries != nullptr && j < count; ++j)
        if (entries[j].isLocalUser)
        {
            own = &entries[j];
            break;
        }
    if (own == nullptr)
        return;
    const int64_t stored = static_cast<int64_t>(std::trunc(m_storedScore));
    if (own->score == stored)
    {
        const uint32_t total = boards.GetTotalEntryCount(Varn::LEADERBOARD_VIEW_GLOBAL);
        // Before the global view has answered the whole board counts 0
        // entries: the share reads 0, not a division by zero.
        float value = total > 0 ? (1.0f - static_cast<float>(own->rank) / static_cast<float>(total)) * 100.0f : 0.0f;
        value = std::max(value, 0.0f);
        SetStatisticsVariable("statistics_value", Varn::UtfString::Format("%.0f", static_cast<double>(value)));
        m_footerCase = STATISTICS_FOOTER_OWN_RANK;
    }
    else
    {
        const float value = std::max(static_cast<float>(own->score - stored), 0.0f);
        SetStatisticsVariable("statistics_name", PlainUserText(CutUserName(own->userName)));
        SetStatisticsVariable("statistics_value", Varn::UtfString::Format("%.0f", static_cast<double>(value)));
        m_footerCase = STATISTICS_FOOTER_OWN_BEST;
    }
}

void StatisticsMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    const Varn::UtfString& name = item->GetName();
    const auto close = [this](const char* screen)
    {
        Post(Varn::GetTypeId<ListenServerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ServerCloseMsg(true, screen)));
    };
    if (name == "button_continue")
    {
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        if (campaigns != nullptr && campaigns->IsListedCampaign(m_campaignName))
        {
            const bool survival = m_campaignName == "main_survival" || m_campaignName == "main_survival_multiplayer" ||
                                  m_campaignName == "dlc_2" || m_campaignName == "dlc_2_multiplayer";
            close(m_lastMission && !survival ? "gui/menu/outro" : "gui/menu/mission_select");
            return;
        }
        // A custom scenario's campaign is named by its workshop item.
        errno = 0;
        char* endOfNumber = nullptr;
        const unsigned long long parsed = std::strtoull(m_campaignName.c_str(), &endOfNumber, 10);
        const bool isNumber = !m_campaignName.empty() && endOfNumber != nullptr && *endOfNumber == '\0' &&
                              errno == 0 && m_campaignName[0] != '-';
        Varn::Workshop* workshop = GetWorkshop();
        const Varn::WorkshopItemDescription* found =
            isNumber && workshop != nullptr ? workshop->FindItem(parsed) : nullptr;
        Varn::GuiManager* gui = Varn::GuiManager::Instance();
        if (found != nullptr && gui != nullptr &&
            (found->userVote == Varn::WORKSHOP_VOTE_NONE || found->userVote == Varn::WORKSHOP_VOTE_SKIPPED))
        {
            const Varn::PopupDesc popup =
                gui->ShowPopup("gui/popup/popup_template_vote", "gui/popup/vote_popup.content", true);
            if (Varn::SharedPtr<Varn::PopupAsyncResult> result = popup.GetAsyncResult())
            {
                Varn::PopupAsyncResult* answer = result.get();
                const uint64_t itemId = parsed;
                // The service is looked up when the answer comes: the
                // screen may be gone by then.
                result->SetCallback(
                    [answer, itemId]()
                    {
                        Varn::Workshop* service = Varn::UserServices::GetWorkshop();
                        if (service == nullptr)
                            return;
                        if (answer->GetAnswer() == VOTE_UP_NODE_HASH)
                            service->VoteItem(itemId, true);
                        else if (answer->GetAnswer() == VOTE_DOWN_NODE_HASH)
                            service->VoteItem(itemId, false);
                    });
            }
        }
        // A players' campaign of several missions goes on where its next
        // mission is picked; the workshop lists single scenarios only.
        const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(m_campaignName) : nullptr;
        close(flow != nullptr && flow->MissionInfos.size() > 1 ? "gui/menu/extra_campaign_mission_select"
                                                               : "gui/menu/workshop");
    }
    else if (name == "button_restart")
    {
        if (m_campaignName == "main_survival" || m_campaignName == "main_survival_multiplayer")
            Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RestartMissionMsg()));
        else
            close("gui/menu/shop");
    }
    else if (name == "button_more")
    {
        if (GetMenu() != nullptr)
            GetMenu()->ShowScreen("gui/menu/statistics_more");
    }
}

void StatisticsMenuScreen::OnLeave()
{
    m_rows.clear();
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->SelectMusicPlaylist("music/main_menu", 2.0f);
}
} // namespace Tarvik
