#pragma once
// The shop of a survival mission between waves: three rewards, one per slot,
// drawn from the campaign's reward lists less what the mission already has;
// the mission's intermission may force a reward into a slot with a chance.
// Taking one resumes the game.
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"

#include <cstdint>

namespace Tarvik
{
class CampaignRewards;
class Mission;
class Rewards;
class World;

class SurvivalActionMenuScreen : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    // Seconds after each enter during which presses are ignored.
    static constexpr float INPUT_LOCK_SECONDS = 1.0f;

    struct SurvivalShopEntry
    {
        Varn::UtfString imagePrefix;
        Varn::UtfString infoGroup;
        Varn::UtfString sound;
    };
    struct SurvivalOfferedReward
    {
        Varn::UtfString reward{"DUMMY_REWARD_MATCH_NAME"};
        Varn::UtfString imagePrefix{"DUMMY_ICON_MATCH_NAME"};
        Varn::UtfString infoGroup;
        Varn::UtfString sound;
        bool filled = false;
    };

    explicit SurvivalActionMenuScreen(World* world);

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // Whether rewards were drawn and none taken yet: a pause in between
    // comes back here.
    bool HasOpenOffer() const noexcept { return !m_needsNewRewards; }
    float GetInputLock() const noexcept { return m_inputLock; }
    const Varn::Map<int32_t, SurvivalOfferedReward>& GetSlots() const noexcept { return m_slots; }
    const Varn::Map<Varn::UtfString, SurvivalShopEntry>& GetRewardTable() const noexcept { return m_rewardTable; }

private:
    void ResetSlots();
    // The rewards of the list the mission may still get: not active, their
    // prerequisite (when named) active.
    void CollectAvailableRewards(const Rewards& list, Varn::Vector<Varn::UtfString>& out) const;
    // Fills the slot from the preferred list, or from the three lists
    // together when it is empty; false when nothing was left.
    bool FillSlot(int32_t slot, Varn::Vector<Varn::UtfString>& preferred);
    // Draws a name from the list (it leaves the list) into the slot; false
    // when the shop's table lacks it. The name drawn goes to drawn.
    bool PickRandomReward(int32_t slot, Varn::Vector<Varn::UtfString>& list, Varn::UtfString* drawn = nullptr);
    // The slot button named name enabled or not, its state images showing
    // the reward's pictures named by the prefix.
    void SetRewardButton(const Varn::UtfString& name, const Varn::UtfString& prefix, bool enabled);
    // The slot's record, or null for a name other than "0", "1", "2".
    SurvivalOfferedReward* FindSlot(const Varn::UtfString& name);
    void ShowInfo(const SurvivalOfferedReward& slot, bool shown);
    Mission* GetMission() const;
    // The running campaign's rewards as its definition has them; null
    // without a leading player, its progress or the campaign.
    const CampaignRewards* GetCampaignRewards() const;
    // Makes sure the leading player's progress copy holds the reward.
    void AddToProgress(const Varn::UtfString& name) const;

    World* m_world;
    Varn::Map<Varn::UtfString, SurvivalShopEntry> m_rewardTable;
    Varn::Map<int32_t, SurvivalOfferedReward> m_slots;
    Varn::Vector<Varn::UtfString> m_listA;
    Varn::Vector<Varn::UtfString> m_listB;
    Varn::Vector<Varn::UtfString> m_listC;
    bool m_needsNewRewards = true;
    float m_inputLock = INPUT_LOCK_SECONDS;
};
} // namespace Tarvik
