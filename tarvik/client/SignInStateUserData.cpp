// The signed-in user's data: the "playerinfo" package becomes the players,
// the "config" package the configuration.
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/client/SignInState.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiScene.h"

#include <memory>

namespace Tarvik
{
namespace
{
// The prefix of the second players' stand-in users.
const char* const DUMMY_PLAYER = "dummyPlayer";
// The platforms whose sign-in starts a new profile from the initial
// configuration.
constexpr int32_t USER_DATA_PLATFORM_XBONE = 2;
constexpr int32_t USER_DATA_PLATFORM_PS4 = 5;

// The preset that suits the controller the user signed in with: pad users a
// pad preset, keyboard and mouse users a keyboard preset.
ControllerPreset FitPreset(ControllerPreset preset, uint8_t kind)
{
    if (preset >= KEYBOARD && kind != Varn::CONTROLLER_KEYBOARD && kind != Varn::CONTROLLER_MOUSE)
        return PAD1;
    if (preset <= PAD2 && kind != Varn::CONTROLLER_PAD)
        return KEYBOARD;
    return preset;
}
} // namespace

void SignInState::StartLoading(const Varn::User& user)
{
    if (m_guiScene)
    {
        if (m_guiScene->HasInstance(SIGN_IN_ROOT))
            m_guiScene->RemoveInstance(Varn::IdString(SIGN_IN_ROOT));
        Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
        if (database != nullptr && database->HasDefinition(LOADING_SCREEN))
            m_guiScene->CreateInstance(*database->GetDefinition(LOADING_SCREEN), LOADING_ROOT, nullptr);
    }
    m_user = user;
    ReReadInitialConfiguration();
    const Varn::UserWithAttributes owner(m_user);
    SaveUtils::LoadPlayerInfo(*this, owner);
    SaveUtils::LoadConfig(*this, owner);
    m_phase = PHASE_LOADING;
    m_pendingLoads = 2;
}

void SignInState::OnSaveLoadCompleted(SaveLoadCompletedMsg& message)
{
    if (message.m_user.user.id != m_user.id || m_phase != PHASE_LOADING)
        return;
    const Varn::UtfString& name = message.m_saveName;
    // Only the two packages asked for count: another load of the same user
    // (a mission save) says nothing about them.
    if (name != SaveUtils::PLAYER_INFO_PACKAGE && name != SaveUtils::CONFIG_PACKAGE)
        return;
    if (!LoadSucceeded(message))
    {
        OnLoadFailed(name);
        return;
    }
    --m_pendingLoads;
    if (Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format("SignInState: save package %s of %s loaded, %zu streams",
                                          name.c_str(), m_user.id.c_str(), message.GetPackage().size())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    if (name == SaveUtils::PLAYER_INFO_PACKAGE)
        BuildPlayers(message.GetPackage());
    else
        ApplyConfigPackage(message.GetPackage());
}

void SignInState::OnLoadFailed(const Varn::UtfString& package)
{
    bool& retried = package == SaveUtils::PLAYER_INFO_PACKAGE ? m_playerInfoRetried : m_configRetried;
    Varn::Log(("Error: SignInState: the save package " + package + " of " + m_user.id +
               " could not be loaded" + (retried ? "; going on without it" : "; it is set aside"))
                  .c_str(),
              VARN_SOURCE, __LINE__);
    const Varn::UserWithAttributes owner(m_user);
    if (!retried)
    {
        // What could not be read stays on disk under another name; the load
        // asked for again finds the package gone and starts the user afresh.
        retried = true;
        SetPackageAside(package, owner);
        if (package == SaveUtils::PLAYER_INFO_PACKAGE)
            SaveUtils::LoadPlayerInfo(*this, owner);
        else
            SaveUtils::LoadConfig(*this, owner);
        return;
    }
    // The second failure: the user plays on with nothing of that package.
    --m_pendingLoads;
    const Varn::StreamRegistry::StreamList nothing;
    if (package == SaveUtils::PLAYER_INFO_PACKAGE)
        BuildPlayers(nothing);
    else
        ApplyConfigPackage(nothing);
}

void SignInState::BuildPlayers(const Varn::StreamRegistry::StreamList& package)
{
    m_noProfile = package.empty();
    PlayerInfo leading(m_user, true);
    if (!SaveUtils::ReadPlayerInfoStreams(package, leading))
    {
        Varn::Log(("Error: SignInState: the save package " + Varn::UtfString(SaveUtils::PLAYER_INFO_PACKAGE) +
                   " of " + m_user.id + " is damaged; it is set aside and the player starts afresh")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        SetPackageAside(SaveUtils::PLAYER_INFO_PACKAGE, Varn::UserWithAttributes(m_user));
        m_noProfile = true;
        leading = PlayerInfo(m_user, true);
    }
    // The record is this user's and leads, whatever the text says.
    leading.is_leading_player = true;
    leading.id = PlayerInfo::MakePlayerId(m_user.id);

    const uint8_t kind =
        m_user.controllers.empty() ? Varn::CONTROLLER_INVALID : m_user.controllers.front().type;
    leading.current_controller_preset = FitPreset(leading.current_controller_preset, kind);
    leading.PatchCampaignsProgress();

    m_players->Lock();
    m_players->Clear();
    m_players->AddPlayer(leading);
    for (uint32_t number = 0; number + 1 < m_playerCount; ++number)
    {
        Varn::User dummy;
        dummy.id = Varn::UtfString::Format("%s%u", DUMMY_PLAYER, number);
        dummy.name = dummy.id;
        dummy.controllers.push_back(Varn::ControllerId(Varn::CONTROLLER_PAD, number));
        PlayerInfo second(dummy, false);
        second.health_bars = leading.health_bars;
        second.camera_shake = leading.camera_shake;
        second.laser_autoaim = leading.laser_autoaim;
        m_players->AddPlayer(second);
    }
    m_players->Unlock();
}

void SignInState::ApplyConfigPackage(const Varn::StreamRegistry::StreamList& package)
{
    // A copy of its own: the package stays with the message's other readers.
    std::shared_ptr<Varn::MemoryStream> lines = std::make_shared<Varn::MemoryStream>();
    if (Varn::NamedMemoryStream* stream = Varn::StreamRegistry::Find(package, SaveUtils::CONFIG_STREAM))
    {
        if (stream->GetSize() > 0)
            lines->Write(stream->GetData(), stream->GetSize());
        lines->Seek(0, 0);
    }
    QueueConfigLoad(lines);
}

void SignInState::ResetConfigurationForNewProfile()
{
    ReReadInitialConfiguration();
    m_pendingLoads = 0;
    m_noProfile = false;
}

void SignInState::ReReadInitialConfiguration()
{
    const int32_t platform = TarvikApp::GetPlatform();
    if (platform != USER_DATA_PLATFORM_XBONE && platform != USER_DATA_PLATFORM_PS4)
        return;
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    Varn::Console::Instance().ClearBindings();
    config->Clear();
    Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
    Varn::UtfString path = application != nullptr ? application->GetAppDirectory() : Varn::UtfString();
    Varn::NativeFileUtils::AppendPath(path, "conf");
    // The desktop's file: the consoles share it.
    Varn::NativeFileUtils::AppendPath(path, "initial_config_win32.cfg");
    Varn::NativeFileUtils::ToNativePath(path);
    Varn::NativeFilePosix file;
    if (file.Open(path, Varn::NativeFilePosix::MODE_READ) != 1)
    {
        // A missing file of the installation is reported, not fatal: the
        // configuration stays cleared.
        Varn::Log(("Error: SignInState: cannot open the initial configuration " + path).c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    Varn::Config::Load(*config, file);
    file.Close();
}

void SignInState::UpdateLeadingPlayerProgress()
{
    m_players->Lock();
    if (const PlayerInfo* leading = m_players->GetLeadingPlayer())
    {
        PlayerInfo updated = *leading;
        updated.PatchCampaignsProgress();
        m_players->UpdatePlayer(updated);
    }
    m_players->Unlock();
}
} // namespace Tarvik
