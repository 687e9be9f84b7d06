#pragma once
// The campaigns ("*.campaign") and the campaign patches ("*.campatch") with
// their script loaders. Both databases are made when the resources start and
// destroyed when they shut down; until campaign files are read they stay
// empty and the loaders only report the files their groups hand them.
// Patches load at a lower order than campaigns, so within one group every
// patch is parsed before any campaign.
#include "varn/GlobalInstance.h"
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class CampaignsDb : public Varn::GlobalInstance<CampaignsDb>
{
};

class CampaignPatchDb : public Varn::GlobalInstance<CampaignPatchDb>
{
};

class CampaignLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campaign") {}
};

class CampaignPatchLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignPatchLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campatch") {}
};
} // namespace Tarvik
