#pragma once
// The script loaders of the campaign files ("*.campaign") and the campaign
// patches ("*.campatch"): each file read fills the campaign database or the
// patch database (tarvik/core/CampaignsDb.h).
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class CampaignLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campaign") {}
    // A campaign of a workshop item's group is user content.
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};

class CampaignPatchLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignPatchLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campatch") {}
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Tarvik
