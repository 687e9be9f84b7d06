#include "tarvik/core/PlayerInfo.h"

#include "varn/base/Errors.h"

#include <algorithm>

namespace Tarvik
{
PlayerInfo::PlayerInfo(uint32_t index, const Varn::User& user, bool leading)
    : m_index(index), m_user(user), m_leading(leading)
{
}

void PlayerInfo::SetName(const Varn::UtfString& mission)
{
    VARN_CHECK(!mission.empty());
    m_currentMission = mission;
}

CampaignProgress& PlayerInfo::GetCampaignProgress(const Varn::UtfString& campaign)
{
    return m_campaigns[campaign];
}

const CampaignProgress* PlayerInfo::FindCampaignProgress(const Varn::UtfString& campaign) const
{
    const auto found = m_campaigns.find(campaign);
    return found != m_campaigns.end() ? &found->second : nullptr;
}

PlayerInfoCollection::PlayerInfoCollection(const PlayerInfoCollection& other) : m_players(other.GetPlayers())
{
}

void PlayerInfoCollection::SetListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_listener = listener;
}

void PlayerInfoCollection::NotifyChanged()
{
    if (m_listener != nullptr)
        m_listener->OnPlayerInfoCollectionChanged();
}

void PlayerInfoCollection::AddPlayer(const PlayerInfo& player)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_players.push_back(player);
    NotifyChanged();
}

void PlayerInfoCollection::RemovePlayer(const Varn::UtfString& userId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found =
        std::find_if(m_players.begin(), m_players.end(),
                     [&userId](const PlayerInfo& player) { return player.GetUserId() == userId; });
    if (found == m_players.end())
        return;
    m_players.erase(found);
    NotifyChanged();
}

void PlayerInfoCollection::UpdatePlayer(const PlayerInfo& player)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (PlayerInfo& held : m_players)
    {
        if (held.GetUserId() == player.GetUserId())
        {
            held = player;
            NotifyChanged();
            return;
        }
    }
}

void PlayerInfoCollection::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_players.clear();
    NotifyChanged();
}

void PlayerInfoCollection::SetPlayers(const PlayerList& players)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_players = players;
    NotifyChanged();
}

bool PlayerInfoCollection::FindByUserId(const Varn::UtfString& userId, PlayerInfo& out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const PlayerInfo& player : m_players)
    {
        if (player.GetUserId() == userId)
        {
            out = player;
            return true;
        }
    }
    return false;
}

bool PlayerInfoCollection::GetLeadingPlayer(PlayerInfo& out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const PlayerInfo& player : m_players)
    {
        if (player.IsLeading())
        {
            out = player;
            return true;
        }
    }
    return false;
}

PlayerInfoCollection::PlayerList PlayerInfoCollection::GetPlayers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_players;
}

size_t PlayerInfoCollection::GetCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_players.size();
}
} // namespace Tarvik
