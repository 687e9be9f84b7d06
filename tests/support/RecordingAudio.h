#pragma once
// A back end that records what the audio core asks of it, over an in-memory
// file system. Its voices play nothing: a test ends their buffers itself
// (RaiseBufferEnd), as a mixer's voice thread would.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "varn/base/MemoryStream.h"
#include "varn/sound/AudioBase.h"

namespace VarnTest
{
// Files by path. Reads can be logged as "<path>@<position>"; the loader's
// thread may open files while the test changes them.
class MemoryFileSystem : public Varn::FileSystemAbstract
{
public:
    void Put(const std::string& path, const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = bytes;
    }
    void Remove(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.erase(path);
    }
    std::vector<std::string> Reads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }
    int Opens()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_opens;
    }

    Varn::IntrusivePtr<Varn::SeekableStream> Open(const Varn::UtfString& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_opens;
        auto found = m_files.find(path.c_str());
        if (found == m_files.end())
            return nullptr;
        Varn::IntrusivePtr<LoggedStream> stream(new LoggedStream(*this, found->first));
        stream->Write(found->second.data(), static_cast<int32_t>(found->second.size()));
        stream->Seek(0, 0);
        return stream;
    }

private:
    class LoggedStream : public Varn::MemoryStream
    {
    public:
        LoggedStream(MemoryFileSystem& owner, const std::string& path) : m_owner(owner), m_path(path) {}
        int32_t Read(void* buffer, int32_t count) override
        {
            {
                std::lock_guard<std::mutex> lock(m_owner.m_mutex);
                m_owner.m_reads.push_back(m_path + "@" + std::to_string(Tell()));
            }
            return MemoryStream::Read(buffer, count);
        }

    private:
        MemoryFileSystem& m_owner;
        std::string m_path;
    };

    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_reads;
    int m_opens = 0;
};

class FakeVoice : public Varn::AudioVoice
{
public:
    FakeVoice(uint8_t bus, uint8_t sourceChannels, uint8_t outputChannels, bool positional, int voiceId)
        : AudioVoice(bus, sourceChannels, outputChannels, positional), id(voiceId)
    {
    }
    float GetVolume() override { return 1.0f; }
    void SetFrequencyRatio(float value) override { ratio = value; }
    bool CanServe(const Varn::AudioFormat& format, uint8_t busIndex, bool isPositional) override
    {
        return format.channels == sourceChannels && busIndex == bus && isPositional == positional;
    }
    void ApplyOutputMatrix() override { ++appliedMatrices; }

    float ratio = 1.0f;
    int appliedMatrices = 0;
    int id;
};

class RecordingSource : public Varn::AudioSource
{
public:
    using AudioSource::AudioSource;

    int32_t Start() override { return Record("Start"); }
    int32_t Stop() override { return Record("Stop"); }
    int32_t Pause() override { return Record("Pause"); }
    int32_t Resume() override { return Record("Resume"); }
    void ApplyVolume() override { Record("ApplyVolume"); }
    uint32_t GetQueuedBufferCount() override { return static_cast<uint32_t>(m_onVoice.size()); }
    void SubmitBuffer(Varn::AudioBuffer* buffer, bool endOfStream) override
    {
        Record(endOfStream ? "Submit end" : "Submit");
        m_onVoice.push_back(buffer);
        played.append(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize());
    }

    // The voice has played its oldest buffer; false when none was queued.
    bool RaiseBufferEnd()
    {
        if (m_onVoice.empty())
            return false;
        m_onVoice.pop_front();
        OnBufferEnd();
        return true;
    }

    std::vector<std::string> calls;
    // Every byte submitted, in order.
    std::string played;

private:
    int32_t Record(const char* call)
    {
        calls.emplace_back(call);
        return 0;
    }

    std::deque<Varn::AudioBuffer*> m_onVoice;
};

class RecordingAudio : public Varn::AudioBase
{
public:
    RecordingAudio(const Varn::IntrusivePtr<Varn::FileSystemAbstract>& fileSystem, uint16_t voiceLimit,
                   uint8_t outputChannels = 2)
        : AudioBase(fileSystem, voiceLimit)
    {
        m_outputChannels = outputChannels;
    }

    std::unique_ptr<Varn::AudioBuffer> CreateBuffer(const Varn::AudioFormat& format, uint32_t size,
                                                    Varn::SeekableStream* stream) override
    {
        std::unique_ptr<Varn::AudioBuffer> buffer(new Varn::AudioBuffer(format, size));
        if (stream != nullptr)
            buffer->Fill(*stream);
        return buffer;
    }
    Varn::IntrusivePtr<Varn::AudioSource>
    CreateBufferSource(const Varn::SoundDef* def, Varn::AudioBuffer* buffer, uint32_t fileHash) override
    {
        Varn::IntrusivePtr<RecordingSource> source(
            new RecordingSource(def, buffer->GetFormat(), fileHash, this));
        source->SetBuffer(buffer);
        return source;
    }
    Varn::IntrusivePtr<Varn::AudioSource>
    CreateStreamSource(const Varn::SoundDef* def, const Varn::AudioFormat& format, uint32_t fileHash) override
    {
        Varn::IntrusivePtr<RecordingSource> source(new RecordingSource(def, format, fileHash, this));
        source->SetStreaming(true);
        return source;
    }
    void SetMasterVolume(float volume) override { m_master = volume; }
    float GetMasterVolume() override { return m_master; }
    Varn::IntrusivePtr<Varn::AudioVoice> CreateVoice(const Varn::AudioFormat& format, Varn::AudioBus bus,
                                                     bool positional) override
    {
        ++createdVoices;
        return Varn::IntrusivePtr<Varn::AudioVoice>(new FakeVoice(static_cast<uint8_t>(bus), format.channels,
                                                                  static_cast<uint8_t>(m_outputChannels),
                                                                  positional, createdVoices));
    }
    void ApplyBusVolume(Varn::AudioBus bus) override { appliedBuses.push_back(static_cast<int>(bus)); }
    Varn::IntrusivePtr<Varn::AudioEmitter> AllocateEmitter() override
    {
        return makeEmitters ? Varn::IntrusivePtr<Varn::AudioEmitter>(new Varn::AudioEmitter())
                            : Varn::IntrusivePtr<Varn::AudioEmitter>();
    }
    // The output layout's low-frequency channel, as a device would give it.
    void SetLowFrequencyChannel(int32_t channel) { m_lowFrequencyChannel = channel; }

    bool makeEmitters = true;
    int createdVoices = 0;
    std::vector<int> appliedBuses;

private:
    float m_master = 1.0f;
};

// Sample frames of PCM in a format.
inline Varn::AudioFormat Pcm16(uint8_t channels, uint32_t rate = 22050)
{
    Varn::AudioFormat format;
    format.sampleRate = rate;
    format.dataType = Varn::AUDIO_DATA_PCM;
    format.bitsPerSample = 16;
    format.channels = channels;
    return format;
}
} // namespace VarnTest
