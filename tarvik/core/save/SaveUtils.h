#pragma once
// The requests of the game's save packages: the user's "playerinfo" (settings
// and campaign progress), "config" (configuration lines) and the mission
// checkpoints, one package per save name. Each builds its
// package on the caller's thread and only sends the request to the save
// request processor; the answers come as the processor's completed messages
// and, when a reply is given, through the reply. The reply (a promise) is
// only declared here: a caller that passes one includes boost's futures.
#include "tarvik/app/SaveMsgs.h"
#include "varn/cms/Node.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/save/SaveInterface.h"

namespace Varn
{
class TypeDesc;
}

namespace Tarvik
{
class Mission;
class PlayerInfo;

namespace SaveUtils
{
extern const char* const PLAYER_INFO_PACKAGE;
extern const char* const CONFIG_PACKAGE;
// The streams of "playerinfo" besides one per campaign, and of "config".
extern const char* const PLAYER_INFO_STREAM;
extern const char* const CAMPAIGN_LIST_STREAM;
extern const char* const USER_CAMPAIGN_LIST_STREAM;
extern const char* const CONFIG_STREAM;

void LoadPlayerInfo(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user);
void LoadConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user);
void LoadConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, SaveReply reply);

// Stores the player's "playerinfo". With "disable_save" set nothing is sent
// and the reply gets a successful empty result at once. False (and logged)
// when the package cannot be written; nothing is sent then and the reply gets
// a failed result.
bool StorePlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player);
bool StorePlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player, SaveReply reply);
// Stores the live configuration as the user's "config", like
// StorePlayerInfo.
bool StoreConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user);
bool StoreConfig(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, SaveReply reply);
// Stores "config" and then "playerinfo" for the player; the future is
// ready once both have been answered (or saving is disabled). A failure of
// either is logged under the requester's name, success too while logging is
// on ("<requester>: progress saves stored").
boost::shared_future<void> StoreConfigAndPlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player,
                                                    const char* requester);
// The same, and then removes the mission save spentSave (as RemoveSave does,
// for that user) once both are stored: progress that could not be stored
// keeps the checkpoint it was made from, and nothing is removed. Nothing with
// an empty spentSave.
boost::shared_future<void> StoreConfigAndPlayerInfo(Varn::Cms::Node& sender, const PlayerInfo& player,
                                                    const char* requester, const Varn::UtfString& spentSave,
                                                    const Varn::UserWithAttributes& spentSaveUser);
// The configuration key "disable_save": stores and removals do nothing.
bool IsSaveDisabled();

// A mission save's package name: every '-' becomes '_' (a character of
// several bytes is kept whole), so a save is stored, loaded and removed
// under one name.
Varn::UtfString NormalizeSaveName(const Varn::UtfString& name);
// Whether a normalised mission save name may name a package: a plain file
// name that is neither a temporary file's nor one of the fixed packages.
// Save names come from campaign names, and user campaigns come from
// downloaded files.
bool IsMissionSaveName(const Varn::UtfString& normalized);

// The mission save's package under its normalised name. A name that may not
// name a package is refused (logged): nothing is sent and the reply gets a
// failed result.
void LoadSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, const Varn::UtfString& saveName);
void LoadSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user, const Varn::UtfString& saveName,
              SaveReply reply);
// Removes the mission save's package (a store without streams), refused
// like LoadSave; nothing with "disable_save" set.
void RemoveSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                const Varn::UtfString& saveName);
// Removes the package of that name as it stands ("playerinfo" and "config"
// included); a name that is no plain file name is refused (logged).
void RemovePackage(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                   const Varn::UtfString& name);
// Moves an unreadable package aside (it is kept, under another name) in its
// turn behind the requests queued before it; the package's name is free
// afterwards, as after a removal. Refused like RemovePackage; nothing with
// "disable_save" set.
void SetAsidePackage(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                     const Varn::UtfString& name);
// Stores the mission's checkpoint: the mission gathers the package for the
// save name as given, the processor stores it under the normalised name
// once it is ready. True when sent or saving is disabled (nothing is
// gathered then and the reply is left alone); false for a refused name (the
// reply gets a failed result).
bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, Mission& mission);
bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, Mission& mission, SaveReply reply);
// The same with the package already being gathered by the caller.
bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, boost::future<Varn::SavePackage> package);
bool StoreMissionSave(Varn::Cms::Node& sender, const Varn::UserWithAttributes& user,
                      const Varn::UtfString& saveName, boost::future<Varn::SavePackage> package,
                      SaveReply reply);

// The "title" and "subtitle" of a save as the player is shown them.
Varn::UtfString GetSaveDataTitle();
Varn::UtfString GetSaveDataName(const Varn::UtfString& name);

// The streams of "playerinfo": "player_info", "campaign_list",
// "user_campaign_list", then one per campaign. False when a stream cannot be
// written, or when what was written would not read back as it was (a text
// the format cannot keep).
bool WritePlayerInfoStreams(const PlayerInfo& player, Varn::SavePackage& package);
// Reads a loaded "playerinfo" into the record: missing streams leave the
// defaults. False when a stream holds damaged text; the record is then
// partly read and is not to be used.
bool ReadPlayerInfoStreams(const Varn::SavePackage& package, PlayerInfo& player);

// One record of the registered type as the whole KVP text of the named
// stream. Reading: an absent or empty stream leaves the record as it is;
// false when the text is damaged (what converted before a bad value is
// read). Writing: false when the stream cannot be made or a value written.
bool ReadRecordStream(const Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name,
                      const Varn::TypeDesc* type, void* record);
bool WriteRecordStream(Varn::StreamRegistry::StreamList& package, const Varn::UtfString& name,
                       const Varn::TypeDesc* type, const void* record);
} // namespace SaveUtils
} // namespace Tarvik
