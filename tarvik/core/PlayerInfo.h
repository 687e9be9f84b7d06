#pragma once
// The players of the running game: who they are, the controllers that act
// for them and how far they are in each campaign; and the shared, locked
// list of them that the application states hand round.
#include "varn/Containers.h"
#include "varn/UtfString.h"
#include "varn/input/InputEvent.h"
#include "varn/user/User.h"

#include <cstdint>
#include <mutex>

namespace Tarvik
{
// How far a player is in one campaign.
struct CampaignProgress
{
    Varn::UtfString missionInProgress;
    Varn::UtfString difficulty;
};

class PlayerInfo
{
public:
    PlayerInfo() = default;
    PlayerInfo(uint32_t index, const Varn::User& user, bool leading);

    uint32_t GetIndex() const { return m_index; }
    const Varn::User& GetUser() const { return m_user; }
    void SetUser(const Varn::User& user) { m_user = user; }
    const Varn::UtfString& GetUserId() const { return m_user.id; }
    const Varn::Vector<Varn::ControllerId>& GetDevices() const { return m_user.controllers; }
    bool IsLeading() const { return m_leading; }

    const Varn::UtfString& GetCurrentMission() const { return m_currentMission; }
    // A mission has a name: an empty one is a failed check (and still stored).
    void SetName(const Varn::UtfString& mission);
    const Varn::UtfString& GetCurrentCampaign() const { return m_currentCampaign; }
    void SetCurrentCampaign(const Varn::UtfString& campaign) { m_currentCampaign = campaign; }
    int32_t GetColour() const { return m_colour; }
    void SetColour(int32_t colour) { m_colour = colour; }

    // The progress of the campaign, made on first use.
    CampaignProgress& GetCampaignProgress(const Varn::UtfString& campaign);
    // Null when the player has none for the campaign.
    const CampaignProgress* FindCampaignProgress(const Varn::UtfString& campaign) const;
    void ResetCampaignsProgress() { m_campaigns.clear(); }

private:
    uint32_t m_index = 0;
    Varn::User m_user;
    bool m_leading = false;
    Varn::UtfString m_currentMission;
    Varn::UtfString m_currentCampaign;
    int32_t m_colour = 0;
    Varn::Map<Varn::UtfString, CampaignProgress> m_campaigns;
};

class PlayerInfoCollection
{
public:
    using PlayerList = Varn::Vector<PlayerInfo>;

    // Told after every change, on the thread that made it, with the
    // collection's lock held: it may only take note.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnPlayerInfoCollectionChanged() = 0;
    };

    PlayerInfoCollection() = default;
    // The players only: the copy has its own lock and no listener.
    PlayerInfoCollection(const PlayerInfoCollection& other);
    PlayerInfoCollection& operator=(const PlayerInfoCollection&) = delete;

    // Held around every series of reads and changes that must stay together;
    // the single operations below lock for themselves as well.
    void Lock() const { m_mutex.lock(); }
    void Unlock() const { m_mutex.unlock(); }

    void SetListener(Listener* listener);
    void AddPlayer(const PlayerInfo& player);
    // Removes the player of that user; nothing when there is none.
    void RemovePlayer(const Varn::UtfString& userId);
    // Replaces the player of the same user; nothing when there is none.
    void UpdatePlayer(const PlayerInfo& player);
    void Clear();
    void SetPlayers(const PlayerList& players);

    // Copies, so that they stay valid after the lock is let go; false (and
    // the output untouched) when there is no such player.
    bool FindByUserId(const Varn::UtfString& userId, PlayerInfo& out) const;
    bool GetLeadingPlayer(PlayerInfo& out) const;
    PlayerList GetPlayers() const;
    size_t GetCount() const;

private:
    void NotifyChanged();

    mutable std::recursive_mutex m_mutex;
    PlayerList m_players;
    Listener* m_listener = nullptr;
};
} // namespace Tarvik
