#pragma once
// A player in the running mission: the engine's player bound to the game's
// controller, with its own copy of the player's record and the mission's
// statistics.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/entity/Player.h"
#include "varn/serialization/TypeId.h"

namespace Tarvik
{
class PlayerControllerCompound;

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
