#pragma once
// A sound library and a music player that note every call the game makes
// of them, in one log, before doing what they do: "play <sound>", "stop",
// "queue <sound>", "stop all <sound>", "pause", "resume",
// "playlist <name> <fade>".
#include "support/SoundLibraryRig.h"
#include "varn/sound/PlatformMusicPlayerEmulator.h"
#include "varn/sound/SoundLibrary.h"

#include <sstream>
#include <string>
#include <vector>

namespace VarnTest
{
class RecordingMusic : public Varn::PlatformMusicPlayerEmulator
{
public:
    explicit RecordingMusic(std::vector<std::string>& log) : m_log(log) {}
    void Pause() override
    {
        m_log.push_back("pause");
        Varn::PlatformMusicPlayerEmulator::Pause();
    }
    void Resume() override
    {
        m_log.push_back("resume");
        Varn::PlatformMusicPlayerEmulator::Resume();
    }
    void SelectPlaylist(const Varn::UtfString& name, float fadeTime) override
    {
        std::ostringstream line;
        line << "playlist " << name.c_str() << " " << fadeTime;
        m_log.push_back(line.str());
        Varn::PlatformMusicPlayerEmulator::SelectPlaylist(name, fadeTime);
    }

private:
    std::vector<std::string>& m_log;
};

class RecordingSoundLibrary : public Varn::SoundLibrary
{
public:
    RecordingSoundLibrary(Varn::AudioManager* manager, std::vector<std::string>& log)
        : Varn::SoundLibrary(manager), m_log(log)
    {
    }
    Varn::IntrusivePtr<Varn::AudioSource> Play(Varn::IdString sound, Varn::AudioBus bus) override
    {
        m_log.push_back(std::string("play ") + sound.GetString());
        return Varn::SoundLibrary::Play(sound, bus);
    }
    void QueuePlay(Varn::IdString sound, Varn::AudioBus bus) override
    {
        m_log.push_back(std::string("queue ") + sound.GetString());
        Varn::SoundLibrary::QueuePlay(sound, bus);
    }
    int32_t Stop(Varn::IntrusivePtr<Varn::AudioSource>& source) override
    {
        m_log.push_back("stop");
        return Varn::SoundLibrary::Stop(source);
    }
    void StopAllInstances(Varn::IdString sound) override
    {
        m_log.push_back(std::string("stop all ") + sound.GetString());
        Varn::SoundLibrary::StopAllInstances(sound);
    }

private:
    std::vector<std::string>& m_log;
};

// The rig's back end with a recording music player attached to a recording
// library.
struct RecordingSounds
{
    RecordingSounds() : music(new RecordingMusic(log))
    {
        rig.audio->SetMusicPlayer(Varn::IntrusivePtr<Varn::PlatformMusicPlayerBase>(music.get()));
        library.reset(new RecordingSoundLibrary(rig.cache.get(), log));
        music->Attach(library.get());
    }
    ~RecordingSounds()
    {
        music->Detach();
        library.reset();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    SoundLibraryRig rig;
    Varn::IntrusivePtr<RecordingMusic> music;
    std::unique_ptr<RecordingSoundLibrary> library;
};
} // namespace VarnTest
