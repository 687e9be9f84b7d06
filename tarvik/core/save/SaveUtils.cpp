#include "tarvik/core/save/SaveUtils.h"

#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/gui/Dictionary.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace Tarvik
{
namespace SaveUtils
{
const char* const PLAYER_INFO_PACKAGE = "playerinfo";
const char* const CONFIG_PACKAGE = "config";
const char* const CONFIG_STREAM = "config.cfg";

namespace
{
const char* const TITLE_KEY = "SAVE_DATA_TITLE/title";
const char* const NAME_KEY_PREFIX = "SAVE_DATA_NAME/";

boost::shared_future<Varn::SaveResult> ReadyResult(int32_t status)
{
    Varn::SaveResult result;
    result.status = status;
    boost::promise<Varn::SaveResult> done;
    done.set_value(result);
    return done.get_future().share();
}

void Answer(SaveReply& reply, int32_t status)
{
    try
    {
        reply.set_value(ReadyResult(status));
    }
    catch (const boost::future_error&)
    {
    }
}

Varn::UserWithAttributes WithSaveAttributes(Varn::UserWithAttributes user, const Varn::UtfString& name)
{
    user.attributes["title"] = GetSaveDataTitle();
    user.attributes["subtitle"] = GetSaveDataName(name);
    return user;
}

// Hands the store to the processor; false (the reply answered with a
// failure) when the sender cannot reach it.
bool SendStore(Varn::Cms::Node& sender, const Varn::UtfString& name, Varn::SavePackage package,
               const Varn::UserWithAttributes& user, SaveReply reply)
{
    if (sender.GetRouter() == nullptr)
    {
        Varn::Log(
            ("Error: SaveUtils: the save " + name + " was asked for by a node without a router").c_str(),
            VARN_SOURCE, __LINE__);
        Answer(reply, Varn::SaveResult::STATUS_FAILURE);
        return false;
    }
    sender.Send(SaveRequestProcessor::GetRequestReceiver(),
                Varn::IntrusivePtr<Varn::Cms::Message>(new StartSaveStoreReqMsg(
                    name, boost::make_ready_future(std::move(package)), user, std::move(reply))));
    return true;
}

// Logs the refusal of an unsafe package name; the reply hears of a failure.
void Refuse(const char* request, const Varn::UtfString& name, SaveReply& reply)
{
    Varn::Log(("Error: SaveUtils: " + Varn::UtfString(request) + " of the save \"" + name +
               "\" is refused: the name cannot name a save package")
                  .c_str(),
              VARN_SOURCE, __LINE__);
    Answer(reply, Varn::SaveResult::STATUS_FAILURE);
}

// A plain file name that is not a temporary file's: anything else could
// reach another directory or a file the back end sweeps.
bool IsPackageName(const Varn::UtfString& name)
{
    return CampaignsProgress::IsCampaignStreamName(name);
}

void SendLoad(Varn::Cms::Node& sender, const Varn::UtfString& name, const Varn::UserWithAttributes& user,
              SaveReply reply)
{
    if (sender.GetRouter() == nullptr)
    {
        Varn::Log(
            ("Error: SaveUtils: the load of " + name + " was asked for by a node without a router").c_str(),
            VARN_SOURCE, __LINE__);
        Answer(reply, Varn::SaveResult::STATUS_FAILURE);
        return;
    }
    sender.Send(
        SaveRequestProcessor::GetRequestReceiver(),
        Varn::IntrusivePtr<Varn::Cms::Message>(new StartSaveLoadReqMsg(name, user, std::move(reply))));
}
} // namespace

Varn::UtfString NormalizeSaveName(const Varn::UtfString& name)
{
    Varn::UtfString normalized;
    const char* text = name.c_str();
    const size_t size = name.size();
    size_t at = 0;
    while (at < size)
    {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        if (at + length > size)
            length = size - at;
        if (length == 1 && lead == '-')
            normalized.push_back('_');
        else
            normalized.append(text + at, length);
        at += length;
    }
    return normalized;
}

bool IsMissionSaveName(const Varn::UtfString& normalized)
{
    // A campaign named like a fixed package would replace the player's
    // progress or configuration with a checkpoint.
    return IsPackageName(normalized) && normalized != PLAYER_INFO_PACKAGE && normalized != CONFIG_PACKAGE;
}

void LoadSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, const Varn::UtfString& saveName)
{
    LoadSave(sender, user, saveName, SaveReply());
}

void LoadSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, const Varn::UtfString& saveName,
              SaveReply reply)
{
    const Varn::UtfString name = NormalizeSaveName(saveName);
    if (!IsMissionSaveName(name))
    {
        Refuse("the load", saveName, reply);
        return;
    }
    SendLoad(sender, name, user, std::move(reply));
}

void RemoveSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                const Varn::UtfString& saveName)
{
    const Varn::UtfString name = NormalizeSaveName(saveName);
    if (!IsMissionSaveName(name))
    {
        SaveReply none;
        Refuse("the removal", saveName, none);
        return;
    }
    RemovePackage(sender, user, name);
}

void RemovePackage(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, const Varn::UtfString& name)
{
    if (IsSaveDisabled())
        return;
    if (!IsPackageName(name))
    {
        SaveReply none;
        Refuse("the removal", name, none);
        return;
    }
    SendStore(sender, name, Varn::SavePackage(), user, SaveReply());
}

void SetAsidePackage(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                     const Varn::UtfString& name)
{
    if (IsSaveDisabled())
        return;
    if (!IsPackageName(name))
    {
        SaveReply none;
        Refuse("setting aside", name, none);
        return;
    }
    if (sender.GetRouter() == nullptr)
    {
        Varn::Log(
            ("Error: SaveUtils: setting aside " + name + " was asked for by a node without a router").c_str(),
            VARN_SOURCE, __LINE__);
        return;
    }
    StartSaveStoreReqMsg* request =
        new StartSaveStoreReqMsg(name, boost::make_ready_future(Varn::SavePackage()), user);
    request->m_setAside = true;
    sender.Send(SaveRequestProcessor::GetRequestReceiver(), Varn::IntrusivePtr<Varn::Cms::Message>(request));
}

bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, Mission& mission)
{
    return StoreMissionSave(sender, user, saveName, mission, SaveReply());
}

bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, Mission& mission, SaveReply reply)
{
    if (IsSaveDisabled())
        return true;
    if (!IsMissionSaveName(NormalizeSaveName(saveName)))
    {
        Refuse("the store", saveName, reply);
        return false;
    }
    return StoreMissionSave(sender, user, saveName, mission.BuildSave(saveName), std::move(reply));
}

bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, boost::future<Varn::SavePackage> package)
{
    return StoreMissionSave(sender, user, saveName, std::move(package), SaveReply());
}

bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, boost::future<Varn::SavePackage> package,
                      SaveReply reply)
{
    if (IsSaveDisabled())
        return true;
    const Varn::UtfString name = NormalizeSaveName(saveName);
    if (!IsMissionSaveName(name))
    {
        Refuse("the store", saveName, reply);
        return false;
    }
    if (sender.GetRouter() == nullptr)
    {
        Varn::Log(
            ("Error: SaveUtils: the save " + name + " was asked for by a node without a router").c_str(),
            VARN_SOURCE, __LINE__);
        Answer(reply, Varn::SaveResult::STATUS_FAILURE);
        return false;
    }
    // The subtitle names the save as the player knows it.
    sender.Send(SaveRequestProcessor::GetRequestReceiver(),
                Varn::IntrusivePtr<Varn::Cms::Message>(new StartSaveStoreReqMsg(
                    name, std::move(package), WithSaveAttributes(user, saveName), std::move(reply))));
    return true;
}

void LoadPlayerInfo(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user)
{
    SendLoad(sender, PLAYER_INFO_PACKAGE, user, SaveReply());
}

void LoadConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user)
{
    LoadConfig(sender, user, SaveReply());
}

void LoadConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, SaveReply reply)
{
    SendLoad(sender, CONFIG_PACKAGE, user, std::move(reply));
}

bool StorePlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player)
{
    return StorePlayerInfo(sender, player, SaveReply());
}

bool StorePlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player, SaveReply reply)
{
    if (IsSaveDisabled())
    {
        Answer(reply, Varn::SaveResult::STATUS_SUCCESS);
        return true;
    }
    Varn::SavePackage package;
    if (!WritePlayerInfoStreams(player, package))
    {
        // Nothing is stored over the saved package; the requester hears of it.
        Varn::Log(("Error: SaveUtils: the player record of " + player.GetUserId() + " could not be written")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        Answer(reply, Varn::SaveResult::STATUS_FAILURE);
        return false;
    }
    return SendStore(sender, PLAYER_INFO_PACKAGE, std::move(package),
                     WithSaveAttributes(Varn::UserWithAttributes(player.GetUser()), PLAYER_INFO_PACKAGE),
                     std::move(reply));
}

bool StoreConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user)
{
    return StoreConfig(sender, user, SaveReply());
}

bool StoreConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, SaveReply reply)
{
    if (IsSaveDisabled())
    {
        Answer(reply, Varn::SaveResult::STATUS_SUCCESS);
        return true;
    }
    Varn::SavePackage package;
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, CONFIG_STREAM);
    if (stream == nullptr || !WriteUserConfiguration(*stream))
    {
        Varn::Log("Error: SaveUtils: the user configuration could not be written", VARN_SOURCE, __LINE__);
        Answer(reply, Varn::SaveResult::STATUS_FAILURE);
        return false;
    }
    return SendStore(sender, CONFIG_PACKAGE, std::move(package), WithSaveAttributes(user, CONFIG_PACKAGE),
                     std::move(reply));
}

boost::shared_future<void> StoreConfigAndPlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player,
                                                    const char* requester)
{
    return StoreConfigAndPlayerInfo(sender, player, requester, Varn::UtfString(), Varn::UserWithAttributes());
}

boost::shared_future<void> StoreConfigAndPlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player,
                                                    const char* requester, const Varn::UtfString& spentSave,
                                                    const Varn::UserWithAttributes& spentSaveUser)
{
    using Answer = boost::future<boost::shared_future<Varn::SaveResult>>;
    SaveReply configReply;
    SaveReply playerReply;
    Answer answers[] = {configReply.get_future(), playerReply.get_future()};
    StoreConfig(sender, Varn::UserWithAttributes(player.GetUser()), std::move(configReply));
    StorePlayerInfo(sender, player, std::move(playerReply));
    // Both answers come from the save request processor; each is taken on
    // the engine's task pool and the later of the two completes the one
    // future. (boost::when_all would wait on a detached thread of its own,
    // which can still be running when the process ends.)
    struct Pending
    {
        std::atomic<int32_t> left{2};
        // Config, then playerinfo.
        int32_t statuses[2] = {Varn::SaveResult::STATUS_SUCCESS, Varn::SaveResult::STATUS_SUCCESS};
        Varn::UtfString requester;
        boost::promise<void> done;
        // The spent save's removal, queued behind both stores: an empty
        // package once both are stored, a failure (nothing is removed)
        // otherwise.
        boost::promise<Varn::SavePackage> removal;
        bool removes = false;

        static int32_t Status(Answer& answer)
        {
            try
            {
                return answer.get().get().status;
            }
            catch (const std::exception&)
            {
                return Varn::SaveResult::STATUS_FAILURE;
            }
        }
        void Take(size_t which, Answer& answer)
        {
            statuses[which] = Status(answer);
            if (left.fetch_sub(1) != 1)
                return;
            const bool stored = statuses[0] == Varn::SaveResult::STATUS_SUCCESS &&
                                statuses[1] == Varn::SaveResult::STATUS_SUCCESS;
            if (!stored)
                Varn::Log(Varn::UtfString::Format(
                              "Error: %s: the progress saves failed (config %d, playerinfo %d)",
                              requester.c_str(), static_cast<int>(statuses[0]), static_cast<int>(statuses[1]))
                              .c_str(),
                          VARN_SOURCE, __LINE__);
            else if (Varn::enable_logs)
                Varn::Log((requester + ": progress saves stored").c_str(), VARN_SOURCE, __LINE__);
            if (removes && stored)
                removal.set_value(Varn::SavePackage());
            else if (removes)
                removal.set_exception(boost::copy_exception(
                    std::runtime_error("the progress it was spent for was not stored; it is kept")));
            done.set_value();
        }
    };
    const std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    pending->requester = requester;
    pending->removes = !spentSave.empty() &&
                       StoreMissionSave(sender, spentSaveUser, spentSave, pending->removal.get_future());
    boost::shared_future<void> stored = pending->done.get_future().share();
    for (size_t which = 0; which < 2; ++which)
        answers[which].then(Varn::GetDefaultTaskExecutor(),
                            [pending, which](Answer answer) { pending->Take(which, answer); });
    return stored;
}

bool IsSaveDisabled()
{
    bool disabled = false;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("disable_save", disabled, false);
    return disabled;
}

Varn::UtfString GetSaveDataTitle()
{
    Varn::UtfString text = TITLE_KEY;
    if (const Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
        dictionary->Translate(TITLE_KEY, text, true);
    return text;
}

Varn::UtfString GetSaveDataName(const Varn::UtfString& name)
{
    const Varn::UtfString key = NAME_KEY_PREFIX + name;
    Varn::UtfString text = key;
    if (const Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
        dictionary->Translate(key, text, true);
    return text;
}
} // namespace SaveUtils
} // namespace Tarvik
