#pragma once
// The players at the machine: each one's persistent record (who they are,
// whether they lead, their controls and settings, their progress) and the
// shared, locked list of those records that the application states hand
// round.
#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/CampaignsProgress.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/input/InputEvent.h"
#include "varn/serialization/TypeId.h"
#include "varn/user/User.h"

#include <cstdint>
#include <list>
#include <mutex>

namespace Tarvik
{
// Which health bars the HUD shows.
constexpr uint32_t HEALTH_BAR_PLAYER = 1;
constexpr uint32_t HEALTH_BAR_UNITS = 2;
constexpr uint32_t HEALTH_BAR_TOWERS = 4;
constexpr uint32_t HEALTH_BAR_BOSSES = 8;

class PlayerInfo
{
public:
    VARN_TYPE_NAME("PlayerInfo")

    // An empty user, not leading (what the type registry builds before reading).
    PlayerInfo();
    // The default bindings, the preset for the user's devices, colour "blue"
    // when leading and "green" otherwise, the id from the user id.
    PlayerInfo(const Varn::User& user, bool leading);

    // The player id of a user id: the engine's 32-bit name hash of its bytes,
    // each byte sign-extended before it is mixed in.
    static uint64_t MakePlayerId(const Varn::UtfString& userId);

    const Varn::User& GetUser() const { return m_user; }
    const Varn::UtfString& GetUserId() const { return m_user.id; }
    const Varn::Vector<Varn::ControllerId>& GetDevices() const { return m_user.controllers; }
    // The devices change through the user record; SelectControllerPreset
    // follows the change.
    void SetUser(const Varn::User& user) { m_user = user; }
    bool IsLeading() const { return is_leading_player; }

    // "blue" for colour index 0, "green" for 1.
    Varn::UtfString GetColorName() const;
    int32_t GetColorIndex() const { return m_colorIndex; }
    void SetColorIndex(int32_t index) { m_colorIndex = index; }
    // Sets (or clears) the mask's bits in health_bars.
    void SetHealthBarFlag(uint8_t mask, bool value);

    const Varn::UtfString& GetCurrentMissionName() const { return m_currentMissionName; }
    // A mission has a name: an empty one is a failed check (and still stored).
    void SetCurrentMissionName(const Varn::UtfString& name);
    const Varn::UtfString& GetCurrentCampaignName() const { return m_currentCampaignName; }
    void SetCurrentCampaignName(const Varn::UtfString& name) { m_currentCampaignName = name; }
    // Null when the player has no progress in the campaign.
    SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign);
    const SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign) const;
    CampaignsProgress& GetCampaignsProgress() { return m_campaignsProgress; }
    const CampaignsProgress& GetCampaignsProgress() const { return m_campaignsProgress; }
    // Brings the progress in line with the campaigns installed (it resets
    // nothing): CampaignsProgress::UpdateFromCampaignsDb.
    void PatchCampaignsProgress() { m_campaignsProgress.UpdateFromCampaignsDb(); }

    // Replaces the whole key configuration when it has the four presets;
    // otherwise logs "Invalid presets!" and keeps the old one (false).
    bool SetControllerPresets(const PlayerKeyConfig& config);
    // The preset for the present devices and leading flag.
    void SelectControllerPreset();
    ControllerPreset GetControllerPreset() const { return current_controller_preset; }
    // "pad1", "pad2", "keyboard" or "keyboard2" (the HUD's crosshair shapes
    // carry these names); a preset outside the four, as a damaged save could
    // hold, reads as "keyboard".
    Varn::UtfString GetControllerPresetName() const;
    const PlayerKeyConfig& GetKeyConfig() const { return controller_presets; }
    PlayerKeyConfig& GetKeyConfig() { return controller_presets; }

    // Saved fields (the "player_info" stream), under these names.
    uint64_t id = 0;
    bool is_leading_player = false;
    ControllerPreset current_controller_preset = KEYBOARD2;
    PlayerKeyConfig controller_presets;
    uint32_t health_bars = HEALTH_BAR_PLAYER | HEALTH_BAR_BOSSES;
    bool camera_shake = true;
    bool difficulty_change_msg_shown = false;
    bool laser_autoaim = true;
    bool first_mission_finished = false;

private:
    Varn::User m_user;
    int32_t m_colorIndex = 1;
    CampaignsProgress m_campaignsProgress;
    Varn::UtfString m_currentMissionName;
    Varn::UtfString m_currentCampaignName;
};

// Registers PlayerInfo (and its key configuration) with the type registry.
void RegisterPlayerInfoType();

// The records of everybody at the machine, in the order they were added.
// No operation locks: every caller holds Lock() around its reads and changes
// and keeps the pointers it got only while it holds the lock.
class PlayerInfoCollection
{
public:
    // Told of every change, on the thread that made it, with the
    // collection's lock held: it may only take note.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnChanged() = 0;
    };

    PlayerInfoCollection() = default;
    // The records only: the copy has its own lock and no listener. Locks the
    // source while copying.
    PlayerInfoCollection(const PlayerInfoCollection& other);
    PlayerInfoCollection& operator=(const PlayerInfoCollection&) = delete;

    PlayerInfoCollection& Lock()
    {
        m_mutex.lock();
        return *this;
    }
    void Unlock() { m_mutex.unlock(); }

    void SetListener(Listener* listener) { m_listener = listener; }
    // Appends a copy. Refused (false, nothing changes, nobody told) when the
    // user is already in, or when the record leads and another one does.
    bool AddPlayer(const PlayerInfo& info);
    // Removes the record of that user; false, and nobody told, when none.
    bool RemovePlayer(const Varn::UtfString& userId);
    // Replaces the record of the same user (it moves to the end) or adds it.
    // A record that AddPlayer would refuse leaves the old one in place (false).
    bool UpdatePlayer(const PlayerInfo& info);
    // Byte-for-byte equal user id; null when none.
    PlayerInfo* FindPlayer(const Varn::UtfString& userId);
    const PlayerInfo* FindPlayer(const Varn::UtfString& userId) const;
    // The first leading record; null when none.
    PlayerInfo* GetLeadingPlayer();
    const PlayerInfo* GetLeadingPlayer() const;
    // The record at that position; null when the position is not below the count.
    PlayerInfo* GetPlayer(uint64_t index);
    const PlayerInfo* GetPlayer(uint64_t index) const;
    size_t GetCount() const { return m_entries.size(); }
    // Drops every record; nobody is told.
    void Clear() { m_entries.clear(); }

private:
    void NotifyChanged();

    // A list, so that records keep their addresses while others come and go.
    std::list<PlayerInfo> m_entries;
    Listener* m_listener = nullptr;
    std::mutex m_mutex;
};
} // namespace Tarvik
