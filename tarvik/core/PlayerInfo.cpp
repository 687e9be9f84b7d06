#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/core/OwnedRecords.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>

namespace Tarvik
{
// ---- One player's record ----

PlayerInfo::PlayerInfo() : PlayerInfo(Varn::User(), false) {}

PlayerInfo::PlayerInfo(const Varn::User& user, bool leading)
    : is_leading_player(leading), m_user(user), m_colorIndex(leading ? 0 : 1),
      m_currentCampaignName(MAIN_STORY_CAMPAIGN)
{
    id = MakePlayerId(m_user.id);
    SelectControllerPreset();
}

uint64_t PlayerInfo::MakePlayerId(const Varn::UtfString& userId)
{
    return static_cast<uint64_t>(::HashString(userId.c_str()));
}

Varn::UtfString PlayerInfo::GetColorName() const
{
    return Varn::UtfString(m_colorIndex == 0 ? "blue" : "green");
}

Varn::UtfString PlayerInfo::GetControllerPresetName() const
{
    switch (current_controller_preset)
    {
    case PAD1:
        return Varn::UtfString("pad1");
    case PAD2:
        return Varn::UtfString("pad2");
    case KEYBOARD2:
        return Varn::UtfString("keyboard2");
    default:
        return Varn::UtfString("keyboard");
    }
}

void PlayerInfo::SetHealthBarFlag(uint8_t mask, bool value)
{
    if (value)
        health_bars |= mask;
    else
        health_bars &= ~static_cast<uint32_t>(mask);
}

void PlayerInfo::SetCurrentMissionName(const Varn::UtfString& name)
{
    VARN_CHECK_TEXT(!name.empty(), "!name.empty()", __LINE__);
    m_currentMissionName = name;
}

SingleCampaignProgress* PlayerInfo::GetCampaignProgress(const Varn::UtfString& campaign)
{
    return m_campaignsProgress.GetCampaignProgress(campaign);
}

const SingleCampaignProgress* PlayerInfo::GetCampaignProgress(const Varn::UtfString& campaign) const
{
    return m_campaignsProgress.GetCampaignProgress(campaign);
}

bool PlayerInfo::SetControllerPresets(const PlayerKeyConfig& config)
{
    if (config.GetPresetCount() != CONTROLLER_PRESET_COUNT)
    {
        if (Varn::enable_logs)
            Varn::Log("Invalid presets!", VARN_SOURCE, __LINE__);
        return false;
    }
    controller_presets.presets = config.presets;
    return true;
}

void PlayerInfo::SelectControllerPreset()
{
    current_controller_preset = ChoosePreset(m_user.controllers, is_leading_player);
}

void RegisterPlayerInfoType()
{
    RegisterPlayerKeyConfigType();
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<PlayerInfo>();
    if (!type->m_fields.empty())
        return;
    type->AddField("is_leading_player", &PlayerInfo::is_leading_player);
    type->AddField("id", &PlayerInfo::id);
    type->AddField("current_controller_preset", &PlayerInfo::current_controller_preset);
    type->AddField("controller_presets", &PlayerInfo::controller_presets);
    type->AddField("camera_shake", &PlayerInfo::camera_shake);
    type->AddField("health_bars", &PlayerInfo::health_bars);
    type->AddField("difficulty_change_msg_shown", &PlayerInfo::difficulty_change_msg_shown);
    type->AddField("laser_autoaim", &PlayerInfo::laser_autoaim);
    type->AddField("first_mission_finished", &PlayerInfo::first_mission_finished);
    type->UpdateCompoundFlag();
}

// ---- The collection ----

PlayerInfoCollection::PlayerInfoCollection(const PlayerInfoCollection& other)
{
    PlayerInfoCollection& source = const_cast<PlayerInfoCollection&>(other);
    std::lock_guard<std::mutex> lock(source.m_mutex);
    m_entries = source.m_entries;
}

void PlayerInfoCollection::NotifyChanged()
{
    if (m_listener != nullptr)
        m_listener->OnChanged();
}

bool PlayerInfoCollection::AddPlayer(const PlayerInfo& info)
{
    const Varn::UtfString& userId = info.GetUserId();
    if (FindPlayer(userId) != nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log(("AddPlayer: userId " + userId + " already in playerinfocollection").c_str(),
                      VARN_SOURCE, __LINE__);
        return false;
    }
    if (info.is_leading_player && GetLeadingPlayer() != nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log("AddPlayer: adding second leader!", VARN_SOURCE, __LINE__);
        return false;
    }
    NotifyChanged();
    VARN_CHECK_TEXT(!info.GetUserId().empty(), "playerInfo.GetUser().IsValid()", __LINE__);
    m_entries.push_back(info);
    return true;
}

bool PlayerInfoCollection::RemovePlayer(const Varn::UtfString& userId)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (it->GetUserId() == userId)
        {
            m_entries.erase(it);
            NotifyChanged();
            return true;
        }
    }
    return false;
}

bool PlayerInfoCollection::UpdatePlayer(const PlayerInfo& info)
{
    // A second leader is refused before the old record goes: removing first
    // would lose the player for good.
    const auto held =
        std::find_if(m_entries.begin(), m_entries.end(),
                     [&info](const PlayerInfo& entry) { return entry.GetUserId() == info.GetUserId(); });
    if (info.is_leading_player)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            if (it != held && it->is_leading_player)
            {
                if (Varn::enable_logs)
                    Varn::Log("AddPlayer: adding second leader!", VARN_SOURCE, __LINE__);
                return false;
            }
        }
    }
    if (held != m_entries.end())
        RemovePlayer(info.GetUserId());
    return AddPlayer(info);
}

PlayerInfo* PlayerInfoCollection::FindPlayer(const Varn::UtfString& userId)
{
    for (PlayerInfo& entry : m_entries)
    {
        if (entry.GetUserId() == userId)
            return &entry;
    }
    return nullptr;
}

const PlayerInfo* PlayerInfoCollection::FindPlayer(const Varn::UtfString& userId) const
{
    return const_cast<PlayerInfoCollection*>(this)->FindPlayer(userId);
}

PlayerInfo* PlayerInfoCollection::GetLeadingPlayer()
{
    for (PlayerInfo& entry : m_entries)
    {
        if (entry.is_leading_player)
            return &entry;
    }
    return nullptr;
}

const PlayerInfo* PlayerInfoCollection::GetLeadingPlayer() const
{
    return const_cast<PlayerInfoCollection*>(this)->GetLeadingPlayer();
}

PlayerInfo* PlayerInfoCollection::GetPlayer(uint64_t index)
{
    if (index >= m_entries.size())
        return nullptr;
    auto it = m_entries.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return &*it;
}

const PlayerInfo* PlayerInfoCollection::GetPlayer(uint64_t index) const
{
    return const_cast<PlayerInfoCollection*>(this)->GetPlayer(index);
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterPlayerInfoType)
