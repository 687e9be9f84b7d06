// Sound definition scripts on arbitrary text: read into a fresh database and
// the music player's playlists, then precached on the silent back end over a
// few files. Scripts come with the data: none of this may crash or fail a
// check.
#include "FuzzSupport.h"
#include <map>
#include <string>

#include "varn/base/FileSystemAbstract.h"
#include "varn/base/MemoryStream.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

namespace
{
// Files by path, in memory.
class Files : public Varn::FileSystemAbstract
{
public:
    void Put(const std::string& path, const std::string& bytes) { m_files[path] = bytes; }
    Varn::IntrusivePtr<Varn::SeekableStream> Open(const Varn::UtfString& path) override
    {
        const auto found = m_files.find(path.c_str());
        if (found == m_files.end())
            return nullptr;
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(found->second.data(), static_cast<int32_t>(found->second.size()));
        stream->Seek(0, 0);
        return stream;
    }

private:
    std::map<std::string, std::string> m_files;
};

// A tiny WAV of silence.
std::string SmallWav()
{
    std::string wav = "RIFF";
    const uint32_t sizes[] = {36 + 8, 16, 8};
    auto put32 = [&wav](uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    auto put16 = [&wav](uint16_t value)
    {
        wav.push_back(static_cast<char>(value & 0xFF));
        wav.push_back(static_cast<char>(value >> 8));
    };
    put32(sizes[0]);
    wav += "WAVEfmt ";
    put32(sizes[1]);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wav += "data";
    put32(sizes[2]);
    wav.append(8, '\0');
    return wav;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::IntrusivePtr<Files> files(new Files());
    files->Put("a.wav", SmallWav());
    files->Put("b.ogg", "OggS not really");
    Varn::IntrusivePtr<Varn::AudioBase> audio(new Varn::AudioNull(files));
    Varn::SoundSettings settings;
    settings.m_enabled = false;
    audio->Init(settings);
    Varn::SoundDb::CreateInstance();
    {
        Varn::AudioManager manager(audio.get());
        Varn::SoundLibrary library(&manager);
        Varn::SoundLibrary::ParseDefinitionScript(library, stream);
        library.Precache();
        // Every definition makes a source or none, whatever its numbers.
        for (const auto& entry : Varn::SoundDb::Instance()->GetSounds())
        {
            for (const Varn::UtfString& file : entry.second.m_files)
                manager.CreateSourceCopy(entry.second, file);
        }
        manager.StopSources(Varn::AudioBus::ALL);
    }
    Varn::SoundDb::DestroyInstance();
    return 0;
}
