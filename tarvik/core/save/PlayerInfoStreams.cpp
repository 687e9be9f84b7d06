// The streams of the "playerinfo" save package: the player's record, the
// lists of its campaigns and one stream per campaign, all KVP text.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/save/FileBasedSave.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace Tarvik
{
namespace SaveUtils
{
const char* const PLAYER_INFO_STREAM = "player_info";
const char* const CAMPAIGN_LIST_STREAM = "campaign_list";
const char* const USER_CAMPAIGN_LIST_STREAM = "user_campaign_list";
} // namespace SaveUtils

namespace SaveUtils
{
bool ReadRecordStream(const Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name,
                      const Varn::TypeDesc* type, void* record)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::Find(package, name);
    if (stream == nullptr || stream->GetSize() == 0)
        return true;
    // The serializer reads what it can of a broken text; the parse alone
    // tells whether the text was whole.
    stream->Seek(0, 0);
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree, 1);
    const bool parsed = reader.Read(*stream);
    stream->Seek(0, 0);
    if (!parsed)
        return false;
    Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_READ);
    return serializer.Serialize(type, record);
}

bool WriteRecordStream(Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name,
                       const Varn::TypeDesc* type, const void* record)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    if (stream == nullptr)
        return false;
    stream->Clear();
    // The serializer walks the record without changing it when writing.
    Varn::TextSerializer serializer(*stream, Varn::Serializer::MODE_WRITE, false);
    return serializer.Serialize(type, const_cast<void*>(record));
}
} // namespace SaveUtils

namespace
{
template <class T>
bool ReadRecord(const Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name, T& record)
{
    return SaveUtils::ReadRecordStream(package, name, Varn::TypeRegistry::Get().GetOrRegister<T>(), &record);
}

template <class T>
bool WriteRecord(Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name, const T& record)
{
    return SaveUtils::WriteRecordStream(package, name, Varn::TypeRegistry::Get().GetOrRegister<T>(), &record);
}
} // namespace

namespace SaveUtils
{
namespace
{
bool WriteStreams(const PlayerInfo& player, Varn::SavePackage& package)
{
    const CampaignsProgress& progress = player.GetCampaignsProgress();
    return WriteRecord(package, PLAYER_INFO_STREAM, player) &&
           WriteRecord(package, CAMPAIGN_LIST_STREAM, progress.GetOfficialCampaignNames()) &&
           WriteRecord(package, USER_CAMPAIGN_LIST_STREAM, progress.GetUserCampaignNames()) &&
           progress.WriteCampaignStreams(package);
}

bool SameBytes(Varn::NamedMemoryStream& a, Varn::NamedMemoryStream& b)
{
    return a.GetName() == b.GetName() && a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetSize())) == 0);
}
} // namespace

bool WritePlayerInfoStreams(const PlayerInfo& player, Varn::SavePackage& package)
{
    if (!WriteStreams(player, package))
        return false;
    // The text form has no escapes: a text holding a quote, a line break or
    // "//" would come back cut short or unreadable, and the next sign-in
    // would set the whole package aside. What does not read back as it was
    // written is therefore never handed out.
    PlayerInfo readBack;
    Varn::SavePackage again;
    bool faithful = ReadPlayerInfoStreams(package, readBack) && WriteStreams(readBack, again) &&
                    again.size() == package.size();
    for (size_t i = 0; faithful && i < package.size(); ++i)
        faithful = SameBytes(*package[i], *again[i]);
    for (const Varn::IntrusivePtr<Varn::NamedMemoryStream>& stream : package)
        stream->Seek(0, 0);
    if (!faithful)
        Varn::Log(("Error: the player record of " + player.GetUserId() +
                   " holds a text that its save cannot keep (a quote, a line break or \"//\")")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    return faithful;
}

bool ReadPlayerInfoStreams(const Varn::SavePackage& package, PlayerInfo& player)
{
    Varn::Vector<Varn::UtfString> campaigns;
    Varn::Vector<Varn::UtfString> userCampaigns;
    if (!ReadRecord(package, PLAYER_INFO_STREAM, player) ||
        !ReadRecord(package, CAMPAIGN_LIST_STREAM, campaigns) ||
        !ReadRecord(package, USER_CAMPAIGN_LIST_STREAM, userCampaigns))
        return false;
    CampaignsProgress& progress = player.GetCampaignsProgress();
    for (const Varn::UtfString& campaign : campaigns)
        progress.AddOfficialCampaignName(campaign);
    for (const Varn::UtfString& campaign : userCampaigns)
        progress.AddUserCampaignName(campaign);
    return progress.ReadCampaignStreams(package);
}
} // namespace SaveUtils
} // namespace Tarvik
