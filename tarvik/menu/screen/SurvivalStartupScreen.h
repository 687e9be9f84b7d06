#pragma once
// The start of a survival mission: the upgrades the player brings into it,
// one icon and name per active reward, three to a row. Any press resumes
// the game.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"

#include <functional>
#include <utility>

namespace Tarvik
{
class World;

class SurvivalStartupScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;

    struct Upgrade
    {
        Varn::UtfString name;
        Varn::UtfString image;
        Varn::UtfString label;
    };

    explicit SurvivalStartupScreen(World* world);

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;

    // Sorted by name.
    const Varn::Vector<Upgrade>& GetUpgrades() const { return m_upgrades; }
    const Upgrade* FindUpgrade(const Varn::UtfString& name) const;
    // The active rewards' names: the core list, the tower list, then the
    // player list, each in its order.
    static Varn::Vector<Varn::UtfString> ActiveRewards(const CampaignRewards& rewards,
                                                       const std::function<bool(const Varn::UtfString&)>& active);

protected:
    // The active rewards of the leading player's campaign in the running mission.
    virtual Varn::Vector<Varn::UtfString> CollectActiveRewards() const;
    // Tells the local server to go on.
    virtual void Resume();

private:
    World* m_world;
    Varn::Vector<Upgrade> m_upgrades;
};
} // namespace Tarvik
