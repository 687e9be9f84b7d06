// The settings screen's futures: the saves of a confirmed change (the
// configuration and the leading player's record) and the check that they
// have finished.
#include "tarvik/menu/screen/SettingsMenuScreen.h"

#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"

#include <boost/thread/future.hpp>

#include <memory>

namespace Tarvik
{
void SettingsMenuScreen::StartSaves()
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    if (found == nullptr)
    {
        // Nothing to store the player's part under; the configuration is
        // written at shutdown all the same.
        Varn::Log("Error: SettingsMenuScreen: no leading player to save the settings for", VARN_SOURCE,
                  __LINE__);
        boost::promise<void> done;
        done.set_value();
        m_saveCompletion = std::make_shared<boost::shared_future<void>>(done.get_future().share());
        return;
    }
    m_saveCompletion = std::make_shared<boost::shared_future<void>>(
        SaveUtils::StoreConfigAndPlayerInfo(m_owner, leading, "SettingsMenuScreen"));
}

bool SettingsMenuScreen::SavesFinished() const
{
    return m_saveCompletion && m_saveCompletion->valid() && m_saveCompletion->is_ready();
}
} // namespace Tarvik
