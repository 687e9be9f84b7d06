#pragma once
// A sound library over the recording back end: its own definition database,
// WAV files in memory, the audio cache and, when asked, the music player.
#include <memory>
#include <string>

#include "support/AudioTestFiles.h"
#include "support/RecordingAudio.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/PlatformMusicPlayerEmulator.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

namespace VarnTest
{
class SoundLibraryRig
{
public:
    explicit SoundLibraryRig(uint16_t voiceLimit = 64, bool withMusic = false)
        : files(new MemoryFileSystem()), audio(new RecordingAudio(files, voiceLimit))
    {
        Varn::SoundDb::CreateInstance();
        // Off: the loader works on the calling thread.
        Varn::SoundSettings settings;
        settings.m_enabled = false;
        audio->Init(settings);
        if (withMusic)
            audio->SetMusicPlayer(
                Varn::IntrusivePtr<Varn::PlatformMusicPlayerBase>(new Varn::PlatformMusicPlayerEmulator()));
        cache.reset(new Varn::AudioManager(audio.get()));
        library.reset(new Varn::SoundLibrary(cache.get()));
    }
    ~SoundLibraryRig()
    {
        library.reset();
        cache.reset();
        audio->SetMusicPlayer(nullptr);
        Varn::SoundDb::DestroyInstance();
    }

    // A mono 16-bit file at 22050 Hz of the given length.
    void PutWav(const std::string& path, double seconds)
    {
        files->Put(path, PcmWav(1, Ramp(static_cast<size_t>(seconds * 22050) * 2), 22050));
    }
    // A definition of the files (each written as a 0.1 s WAV unless it exists).
    Varn::SoundDef& Define(const char* name, std::initializer_list<const char*> paths, bool streaming = false,
                           const char* group = "")
    {
        Varn::SoundDef& def = *Varn::SoundDb::Instance()->AddSoundDef(Varn::IdString(name));
        def.m_streaming = streaming;
        def.m_group = Varn::IdString(group);
        for (const char* path : paths)
        {
            def.AddFile(path);
            PutWav(path, 0.1);
        }
        return def;
    }
    // The voices of the sources have played to their end; the back end's
    // update stops them.
    void End(std::initializer_list<Varn::IntrusivePtr<Varn::AudioSource>> sources)
    {
        for (const auto& source : sources)
            source->OnVoiceEnd();
        audio->Update(0.01f);
    }

    Varn::IntrusivePtr<MemoryFileSystem> files;
    Varn::IntrusivePtr<RecordingAudio> audio;
    std::unique_ptr<Varn::AudioManager> cache;
    std::unique_ptr<Varn::SoundLibrary> library;
};
} // namespace VarnTest
