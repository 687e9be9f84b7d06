#pragma once
// The screen that ends a won mission. It explains the stored score: every
// score category counts up from zero to the player's value with its grade
// and points, then the total counts to the score before the difficulty's
// multiplier, pauses, shows the multiplier on the rows and counts on to the
// stored score while the level bar fills towards gold; the medal follows.
// A footer compares the score with the mission's leaderboard (the nearest
// friend, else the player's own best and rank). The screen is a node of the
// local server's router.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiItem;
class GuiTextLine;
class Leaderboards;
class Workshop;
} // namespace Varn

namespace Tarvik
{
class StatisticsInfo;
class Statistics;
class World;

// One animated counter of the screen.
struct StatisticsRow
{
    Varn::UtfString name;
    float start = 0.0f;
    float end = 0.0f;
    // -1 when the row shows no second player's value.
    float secondStart = -1.0f;
    float secondEnd = -1.0f;
    // Negative while the row pauses.
    float elapsed = 0.0f;
    float duration = 1.0f;
    float score = 0.0f;
    Varn::GuiItem* displayItem = nullptr;
    // Empty for the total.
    Varn::UtfString counterVariable;
    bool secondPhase = false;
};

// What the footer compares: 0 nothing, 1 a friend is better, 2 a friend is
// worse, 3 the player's own rank, 4 the player's own better best.
enum StatisticsFooterCase : int32_t
{
    STATISTICS_FOOTER_NONE = 0,
    STATISTICS_FOOTER_FRIEND_BETTER = 1,
    STATISTICS_FOOTER_FRIEND_WORSE = 2,
    STATISTICS_FOOTER_OWN_RANK = 3,
    STATISTICS_FOOTER_OWN_BEST = 4,
};

class StatisticsMenuScreen : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    // The names of the vote popup's up and down buttons hash to these.
    static constexpr uint32_t VOTE_UP_NODE_HASH = 0x41A3E4F3u;
    static constexpr uint32_t VOTE_DOWN_NODE_HASH = 0x35A1C326u;

    explicit StatisticsMenuScreen(World* world);

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;

    const Varn::Vector<StatisticsRow>& GetRows() const { return m_rows; }
    const StatisticsRow* FindRow(const Varn::UtfString& name) const;
    int32_t GetFooterCase() const { return m_footerCase; }
    float GetFullLevel() const { return m_fullLevel; }
    float GetScoreMultiplier() const { return m_scoreMultiplier; }
    bool IsLastMission() const { return m_lastMission; }
    bool IsSurvival() const { return m_survival; }

protected:
    // What the screen shows: the leading player's record (and info), the
    // second player's record (null with one player) and the mission's kind.
    struct Standings
    {
        PlayerInfo leadInfo;
        const Statistics* lead = nullptr;
        const Statistics* second = nullptr;
        bool survival = false;
    };
    // The world's players and mission; false without a leading player.
    virtual bool ReadStandings(Standings& out) const;
    // The platform's services; null when there are none.
    virtual Varn::Leaderboards* GetLeaderboards() const;
    virtual Varn::Workshop* GetWorkshop() const;

private:
    void ShowDifficulty();
    void AddRows(const Standings& standings, const StatisticsInfo& info);
    void AddCoreHealthRow(const Statistics& lead, const StatisticsInfo& info);
    void AddWavesRow(const Statistics& lead, const StatisticsInfo& info);
    void AddPlayTimeRow(const Statistics& lead, const StatisticsInfo& info);
    void AddSkippedCountdownRow(const Statistics& lead, const StatisticsInfo& info);
    void AddDeathsRow(const Standings& standings, const StatisticsInfo& info);
    void AddDebrisRow(const Standings& standings, const StatisticsInfo& info);
    void AddTotalRow(const Statistics& lead, const StatisticsInfo& info);
    StatisticsRow MakeRow(const char* name, const char* item, const char* counterVariable) const;
    // The row's multiplier text and counter variable (its points with "%.0f",
    // or with nine digits when precise), then the row itself.
    void AppendRow(const StatisticsRow& row, const char* group, bool precise);
    void SetScaleText(const char* group);
    void SetGrade(const char* group, int32_t grade);
    void ClearVictory(const char* group);

    void CountRow(StatisticsRow& row, float dt);
    void MoveMask(float offset);
    void ShowMedalGroup();
    void UpdateFooter(float dt);
    bool EvaluateFriends(Varn::Leaderboards& boards);
    void EvaluateAroundUser(Varn::Leaderboards& boards);

    Varn::GuiItem* Item(const char* path) const;
    Varn::GuiTextLine* Text(const char* path) const;
    void SetText(const char* path, const Varn::UtfString& text) const;
    void SetVisible(const char* path, bool visible) const;

    World* m_world;
    Varn::Vector<StatisticsRow> m_rows;
    bool m_lastMission;
    Varn::UtfString m_campaignName;
    Varn::UtfString m_missionName;
    Varn::User m_leadUser;
    float m_scoreMultiplier;
    float m_fullLevel;
    float m_maskEndOffset;
    float m_maskStartOffset;
    float m_maskHeight;
    Varn::Math::Vector2<float> m_maskPosition;
    bool m_friendsHandled;
    bool m_aroundUserHandled;
    float m_storedScore;
    float m_leaderboardTimer;
    bool m_requested;
    bool m_survival;
    int32_t m_footerCase;
    Varn::Vector<int32_t> m_requestKinds;
    // The count has reached the stored score (logged once per visit).
    bool m_scoreCounted;
};
} // namespace Tarvik
