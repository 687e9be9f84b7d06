#pragma once
// Opens audio files for the sound system, keeps what it learnt about each
// file by path, and executes the load requests through which streamed
// sources receive their data, either on the spot or on the low-priority
// thread "AudioLoaderWorker".
//
// A read on an AudioLoaderStream returns at once and becomes a load request
// naming the file, the byte range and the memory to fill. Requests collect in
// the pending list; the audio core's update hands them to the worker. The
// requests of one fill step of one source form a group, executed as a whole
// in the order the steps were taken; the source learns whether its buffer
// was filled.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "varn/UtfString.h"
#include "varn/base/FileSystemAbstract.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/sound/AudioFile.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/RamStream.h"

namespace Varn
{
class PTree;
class ThreadWin32;

// Each fill step of a streamed source takes the next pass number; requests
// carry the number current when they were queued.
int32_t AdvanceAudioFillPass();
int32_t CurrentAudioFillPass();

struct LoadRequest
{
    LoadRequest() = default;
    LoadRequest(const UtfString& path, uint8_t* destination, uint32_t offset, uint32_t length,
                const IntrusivePtr<AudioSource>& source);
    LoadRequest(LoadRequest&& other) noexcept;
    LoadRequest& operator=(LoadRequest&& other) noexcept;
    LoadRequest(const LoadRequest&) = delete;
    LoadRequest& operator=(const LoadRequest&) = delete;
    // Tells the source that the request is gone, done or not.
    ~LoadRequest();

    UtfString path;
    uint8_t* destination = nullptr;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t flags = 0;
    int32_t fillPass = 0;
    IntrusivePtr<AudioSource> source;
};

using LoadRequestList = Vector<LoadRequest>;

class AudioLoader;

// Executes requests on the calling thread.
class AudioLoaderWorker
{
public:
    explicit AudioLoaderWorker(AudioLoader& loader) : m_loader(loader) {}
    virtual ~AudioLoaderWorker() = default;
    AudioLoaderWorker(const AudioLoaderWorker&) = delete;
    AudioLoaderWorker& operator=(const AudioLoaderWorker&) = delete;

    // Executes the requests group by group in fill-pass order, then destroys them.
    virtual void Load(LoadRequestList& requests);

protected:
    void Execute(LoadRequestList& requests);

    AudioLoader& m_loader;
};

// Queues requests for its own thread, which takes those whose source has a
// buffer waiting and otherwise sleeps 2 ms.
class AudioLoaderWorkerThreaded : public AudioLoaderWorker
{
public:
    explicit AudioLoaderWorkerThreaded(AudioLoader& loader);
    // Stops the thread after its current pass and joins it.
    ~AudioLoaderWorkerThreaded() override;

    // Moves the requests to the thread's queue and returns at once.
    void Load(LoadRequestList& requests) override;

private:
    void Run();

    std::unique_ptr<ThreadWin32> m_thread;
    std::atomic<bool> m_running;
    LoadRequestList m_queue;
    std::mutex m_mutex;
};

class AudioLoader
{
public:
    AudioLoader(const IntrusivePtr<FileSystemAbstract>& fileSystem, bool threaded);
    ~AudioLoader();
    AudioLoader(const AudioLoader&) = delete;
    AudioLoader& operator=(const AudioLoader&) = delete;

    // A reader for the path (an invalid one when its header is damaged), or
    // null when the file cannot be opened or has no reader.
    IntrusivePtr<AudioFile> OpenFile(const UtfString& path, AudioFormat& format);
    // The file's record, from the cache or read and cached now; null (format
    // and size 0) for a missing or unplayable file, which is tried again next time.
    IntrusivePtr<AudioFileMetadata> GetMetadata(const UtfString& path, AudioFormat& format, uint32_t& size);
    // Stamps the request with the current fill pass and appends it to the pending list.
    void QueueRequest(LoadRequest&& request);
    // Hands the pending requests to the worker.
    void DispatchPending();
    bool HasPendingRequests();
    static IntrusivePtr<AudioFile> CreateAudioFile(int32_t type, const IntrusivePtr<SeekableStream>& stream,
                                                   const IntrusivePtr<AudioFileMetadata>& metadata);
    // Fills the metadata cache from the metadata precache tree.
    void ImportMetadata(const PTree& tree);

    bool IsThreaded() const { return m_threaded; }
    const IntrusivePtr<FileSystemAbstract>& GetFileSystem() const { return m_fileSystem; }
    // Held around every file operation when the loader has its own thread.
    std::unique_lock<std::mutex> LockFiles();

private:
    IntrusivePtr<AudioFileMetadata> FindMetadata(const UtfString& path);
    void StoreMetadata(const UtfString& path, const IntrusivePtr<AudioFileMetadata>& metadata);

    IntrusivePtr<FileSystemAbstract> m_fileSystem;
    std::unique_ptr<AudioLoaderWorker> m_worker;
    bool m_threaded;
    std::mutex m_mutex;
    // Sources queue requests on whichever thread drives them; the core's
    // update takes the list on another.
    std::mutex m_pendingMutex;
    LoadRequestList m_pending;
    // The cache is read by the game thread and the loader thread alike.
    std::mutex m_metadataMutex;
    Map<UtfString, IntrusivePtr<AudioFileMetadata>> m_metadata;
};

// What a streamed source reads: a read becomes a load request for the bytes
// at the stream's position and returns at once.
class AudioLoaderStream : public VirtualStream
{
public:
    // Size and format come from the loader's record of the file. The source
    // owns the stream, so the stream only points back at it.
    AudioLoaderStream(const UtfString& path, AudioLoader& loader, AudioSource* source);

    int32_t ReadAt(void* buffer, int32_t count) override { return RequestRead(buffer, count); }
    int32_t RequestRead(void* destination, int32_t count);
    const AudioFormat& GetFormat() const { return m_format; }

private:
    UtfString m_path;
    uint8_t m_flags;
    AudioLoader& m_loader;
    AudioSource* m_source;
    AudioFormat m_format;
};

class AudioStreamFactory
{
public:
    explicit AudioStreamFactory(AudioLoader& loader) : m_loader(loader) {}
    IntrusivePtr<AudioLoaderStream> CreateStream(const UtfString& path, AudioSource* source);

private:
    AudioLoader& m_loader;
};
} // namespace Varn
