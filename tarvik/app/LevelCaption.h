#pragma once
// The two lines of the panel over a level's top left: the mission's name as
// its campaign lists it, and a line on what the level holds from the map's
// own texts ("<mission>_description" in its localizations.csv).
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Tarvik
{
class CampaignFlow;

struct LevelCaption
{
    Varn::UtfString name;
    Varn::UtfString description;
};

// The name of the first of the campaigns that lists the mission (the
// player's own comes first), else the mission's own name; the description
// in the current language, else none.
LevelCaption FindLevelCaption(const Varn::Vector<const CampaignFlow*>& campaigns,
                              const Varn::UtfString& mission);

// The dictionary's variables the panel's text lines show.
constexpr const char* LEVEL_NAME_VARIABLE = "level_name";
constexpr const char* LEVEL_DESCRIPTION_VARIABLE = "level_description";
} // namespace Tarvik
