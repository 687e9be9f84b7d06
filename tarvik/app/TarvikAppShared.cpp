// What the application shares with its states: the platform, the user
// configuration as it is written, the user that saves are stored for, the
// per-mission failure counters and the audio device.
#include "tarvik/app/TarvikApp.h"

#include "tarvik/app/UserConfiguration.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/container/Map.h"
#include "varn/sound/AudioBase.h"
#include "varn/user/UserWithAttributes.h"

#include <atomic>
#include <mutex>

namespace Tarvik
{
// Set by the application while its library lives.
std::atomic<Varn::SoundLibrary*> g_soundLibrary{nullptr};

namespace
{
// The platform names, by code.
const char* const PLATFORM_NAMES[] = {"win32", "winRT", "xbone", "xbox360", "ps3", "ps4"};

std::atomic<int32_t> g_platform{TarvikApp::PLATFORM_UNKNOWN};

// Keys that describe one run and are never kept in the user's configuration.
const char* const PER_RUN_KEYS[] = {"map", "start_point", "benchmark_name", "campaign_name",
                                    "benchmark_autoplay"};

std::mutex& FailuresMutex()
{
    static std::mutex mutex;
    return mutex;
}

Varn::Map<Varn::UtfString, Varn::UtfString>& Failures()
{
    static Varn::Map<Varn::UtfString, Varn::UtfString> failures;
    return failures;
}
} // namespace

int32_t TarvikApp::GetPlatform()
{
    const int32_t cached = g_platform.load(std::memory_order_acquire);
    if (cached != PLATFORM_UNKNOWN)
        return cached;
    Varn::UtfString name;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("platform", name, Varn::UtfString(PLATFORM_NAME));
    else
        name = PLATFORM_NAME;
    for (int32_t code = 0; code < PLATFORM_UNKNOWN; ++code)
    {
        if (name == PLATFORM_NAMES[code])
        {
            g_platform.store(code, std::memory_order_release);
            return code;
        }
    }
    // The key comes from configuration files and the command line: a name
    // that is none of the platforms is reported, not fatal.
    Varn::Log(("Unknown platform " + name).c_str(), VARN_SOURCE, __LINE__);
    return PLATFORM_UNKNOWN;
}

Varn::Config& TarvikApp::GetInitialConfig()
{
    static Varn::Config initial;
    return initial;
}

Varn::Config MakeUserConfigReference(const Varn::Config& initial)
{
    Varn::Config reference(initial);
    const Varn::Config* live = Varn::Config::Instance();
    for (const char* key : PER_RUN_KEYS)
    {
        Varn::UtfString value;
        if (live != nullptr && live->GetString(key, value, Varn::UtfString()))
            reference.Set(key, value);
    }
    return reference;
}

bool WriteUserConfiguration(Varn::NamedMemoryStream& stream)
{
    Varn::Config* live = Varn::Config::Instance();
    if (live == nullptr)
        return false;
    const Varn::Config reference = MakeUserConfigReference(TarvikApp::GetInitialConfig());
    return Varn::Config::Save(*live, stream, &reference);
}

Varn::UserWithAttributes MakeDefaultSaveUser()
{
    return Varn::UserWithAttributes();
}

Varn::UtfString TarvikApp::GetMissionFailCount(const Varn::UtfString& mission)
{
    std::lock_guard<std::mutex> lock(FailuresMutex());
    auto found = Failures().find(mission);
    return found == Failures().end() ? Varn::UtfString() : found->second;
}

void TarvikApp::SetMissionFailCount(const Varn::UtfString& mission, const Varn::UtfString& count)
{
    std::lock_guard<std::mutex> lock(FailuresMutex());
    Failures()[mission] = count;
}

Varn::SoundLibrary* TarvikApp::GetSoundLibrary()
{
    return g_soundLibrary.load(std::memory_order_acquire);
}

Varn::IntrusivePtr<Varn::AudioBase> TarvikApp::GetAudioDevice()
{
    Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
    return application ? application->GetAudio() : Varn::IntrusivePtr<Varn::AudioBase>();
}
} // namespace Tarvik
