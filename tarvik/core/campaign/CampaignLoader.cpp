#include "tarvik/core/campaign/CampaignLoader.h"

#include "tarvik/app/Vfs.h"
#include "tarvik/core/CampaignsDb.h"
#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"

namespace Tarvik
{
namespace
{
// Reads the file into a flow; false when it cannot be read.
bool ReadCampaignScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName, CampaignFlow& flow)
{
    if (!stream)
        return false;
    Varn::OgreDataStream source(stream);
    if (!ReadCampaignFile(source, stream->getName().c_str(), flow))
        return false;
    if (Vfs::IsWorkshopGroup(groupName.c_str()))
        flow.is_user_content = true;
    return true;
}

void LogCampaignFile(const char* kind, Ogre::DataStreamPtr& stream, const Ogre::String& groupName,
                     const CampaignFlow& flow, bool added)
{
    Varn::Log((Varn::UtfString(kind) + " file " + stream->getName().c_str() + " (group " + groupName.c_str() +
               "): campaign " + flow.campaign_name + ", " +
               Varn::UtfString::FromUInt(flow.MissionInfos.size()) + " missions" +
               (added ? "" : ", not loaded"))
                  .c_str(),
              VARN_SOURCE, __LINE__);
}
} // namespace

void CampaignLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    CampaignsDb* database = CampaignsDb::Instance();
    CampaignFlow flow;
    if (database == nullptr || !ReadCampaignScript(stream, groupName, flow))
        return;
    const bool added = database->AddCampaign(flow);
    LogCampaignFile("Campaign", stream, groupName, flow, added);
}

void CampaignPatchLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    CampaignPatchDb* database = CampaignsDb::PatchInstance();
    CampaignFlow flow;
    if (database == nullptr || !ReadCampaignScript(stream, groupName, flow))
        return;
    const bool added = database->AddPatch(flow);
    LogCampaignFile("Campaign patch", stream, groupName, flow, added);
}
} // namespace Tarvik
