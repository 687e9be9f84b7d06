// What the application shares with its states: the per-mission failure
// counters and the audio device.
#include "tarvik/app/TarvikApp.h"

#include "varn/application/ApplicationAbstract.h"
#include "varn/container/Map.h"
#include "varn/sound/AudioBase.h"

#include <atomic>
#include <mutex>

namespace Tarvik
{
// Set by the application while its library lives.
std::atomic<Varn::SoundLibrary*> g_soundLibrary{nullptr};

namespace
{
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

Varn::UtfString TarvikApp::GetMissionFailures(const Varn::UtfString& mission)
{
    std::lock_guard<std::mutex> lock(FailuresMutex());
    auto found = Failures().find(mission);
    return found == Failures().end() ? Varn::UtfString() : found->second;
}

void TarvikApp::SetMissionFailures(const Varn::UtfString& mission, const Varn::UtfString& count)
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
