#include "tarvik/app/LevelCaption.h"

#include "tarvik/core/CampaignFlow.h"
#include "varn/gui/Dictionary.h"

namespace Tarvik
{
LevelCaption FindLevelCaption(const Varn::Vector<const CampaignFlow*>& campaigns,
                              const Varn::UtfString& mission)
{
    LevelCaption caption{mission, Varn::UtfString()};
    for (const CampaignFlow* campaign : campaigns)
    {
        const MissionRule* rule = campaign != nullptr ? campaign->FindMissionRule(mission) : nullptr;
        if (rule != nullptr && !rule->display_name.empty())
        {
            caption.name = rule->display_name;
            break;
        }
    }
    const Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    Varn::UtfString description;
    if (dictionary != nullptr && dictionary->Translate(mission + "_description", description, false))
        caption.description = description;
    return caption;
}
} // namespace Tarvik
