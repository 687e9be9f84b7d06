// The application's configuration: the installation's file, the user's own
// settings and the developer file of the user's "config" package, the
// command line over them, and the user's settings stored back at shutdown.
#include "tarvik/app/TarvikApp.h"

#include "tarvik/app/UserConfiguration.h"
#include "tarvik/client/DeveloperConfigProxy.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/UtfString.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/container/Vector.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <cstddef>
#include <cstdint>

namespace Tarvik
{
namespace
{
// The developer's stream of the user's configuration package, beside its
// configuration lines.
const char* const DEVELOPER_CONFIG_STREAM = "developer.cfg";
// How the save back end is asked to handle the package.
constexpr int32_t APP_SAVE_MODE = 2;
} // namespace

void AddConfigProxies(Varn::Config& config, const Varn::StreamRegistry::StreamList& package,
                      const Varn::Vector<Varn::UtfString>& words)
{
    if (Varn::NamedMemoryStream* developer = Varn::StreamRegistry::Find(package, DEVELOPER_CONFIG_STREAM))
    {
        developer->Seek(0, 0);
        config.AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new DeveloperConfigProxy(*developer)));
    }
    config.AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(
        new Varn::AppArgsConfigProxy(ParseCommandLine(words))));
}

Varn::AppArgsConfigProxy::ValueMap ParseCommandLine(const Varn::Vector<Varn::UtfString>& words)
{
    Varn::AppArgsConfigProxy::ValueMap values;
    for (const Varn::UtfString& word : words)
    {
        const size_t equals = word.find('=');
        if (equals == Varn::UtfString::npos || equals == 0)
            values.emplace(word, Varn::UtfString());
        else
            values.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
    return values;
}

bool SaveUserConfiguration()
{
    if (TarvikApp::GetPlatform() != 0)
        return true;
    if (Varn::Config::Instance() == nullptr)
        return true;
    // A store leaves the package holding exactly its streams: the package's
    // other files (the developer file) go back as they are on the disk now.
    // When they cannot be read, nothing is stored, so nothing is lost.
    Varn::SaveResult current =
        Varn::SaveInterface::LoadPackage(SaveUtils::CONFIG_PACKAGE, APP_SAVE_MODE, MakeDefaultSaveUser()).get();
    Varn::StreamRegistry::StreamList streams;
    for (Varn::IntrusivePtr<Varn::NamedMemoryStream>& kept : current.streams)
    {
        if (kept && kept->GetName() != SaveUtils::CONFIG_STREAM)
            streams.push_back(kept);
    }
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(streams, SaveUtils::CONFIG_STREAM);
    bool written = current.status == Varn::SaveResult::STATUS_SUCCESS && stream != nullptr &&
                   WriteUserConfiguration(*stream);
    if (written)
    {
        const Varn::SaveResult result =
            Varn::SaveInterface::StorePackage(SaveUtils::CONFIG_PACKAGE, streams, APP_SAVE_MODE, MakeDefaultSaveUser())
                .get();
        written = result.status == Varn::SaveResult::STATUS_SUCCESS;
    }
    if (!written && Varn::enable_logs)
        Varn::Log("Error: Unable to save user config file!", VARN_SOURCE, __LINE__);
    return written;
}

bool TarvikApp::LoadConfiguration()
{
    Varn::IntrusivePtr<Varn::Config> live = Varn::Config::Acquire();

    // The installation's configuration. Without it the game cannot know its
    // settings: start-up fails rather than running on guesses.
    Varn::UtfString path = GetAppDirectory();
    Varn::NativeFileUtils::AppendPath(path, "conf");
    Varn::NativeFileUtils::AppendPath(path, Varn::UtfString("initial_config_") + PLATFORM_NAME + ".cfg");
    Varn::NativeFilePosix file;
    if (file.Open(path, Varn::NativeFilePosix::MODE_READ) != 1)
    {
        const Varn::UtfString message = "Cannot open the initial configuration file " + path;
        Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    Varn::Config& initial = GetInitialConfig();
    initial.Clear();
    Varn::Config::Load(initial, file);
    file.Close();
    live->CopyValues(initial);

    live->RegisterCallback("mouse_sensitivity",
                           [](const Varn::UtfString& value)
                           {
                               Varn::InputContextWin32* input = Varn::InputContextWin32::Instance();
                               if (Varn::Mouse* mouse = input ? input->GetMouse() : nullptr)
                                   mouse->SetSensitivity(Varn::Config::ParseFloat(value));
                           });

    // The user's own settings and, on a developer's machine, the developer
    // file. A missing package simply has no streams.
    Varn::SaveResult package =
        Varn::SaveInterface::LoadPackage(SaveUtils::CONFIG_PACKAGE, APP_SAVE_MODE, MakeDefaultSaveUser()).get();
    Varn::NamedMemoryStream* user = Varn::StreamRegistry::GetOrCreate(package.streams, SaveUtils::CONFIG_STREAM);
    if (user != nullptr)
        Varn::Config::Load(*live, *user);
    AddConfigProxies(*live, package.streams, GetArgs());
    return true;
}
} // namespace Tarvik
