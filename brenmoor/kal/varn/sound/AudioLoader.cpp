#include "varn/sound/AudioLoader.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/win32/ThreadWin32.h"
#include "varn/data/PTree.h"
#include "varn/sound/AudioFileOgg.h"
#include "varn/sound/AudioFileWav.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Varn
{
namespace
{
std::atomic<int32_t> g_fillPass(0);

void Report(const UtfString& line)
{
    if (enable_logs)
        Log(line.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

int32_t AdvanceAudioFillPass()
{
    return g_fillPass.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CurrentAudioFillPass()
{
    return g_fillPass.load(std::memory_order_relaxed);
}

// ---- LoadRequest ----

LoadRequest::LoadRequest(const UtfString& requestPath, uint8_t* requestDestination, uint32_t requestOffset,
                         uint32_t requestLength, const IntrusivePtr<AudioSource>& requestSource)
    : path(requestPath), destination(requestDestination), offset(requestOffset), length(requestLength),
      source(requestSource)
{
    if (source)
        source->LoadQueued();
}

LoadRequest::LoadRequest(LoadRequest&& other) noexcept
    : path(std::move(other.path)), destination(other.destination), offset(other.offset), length(other.length),
      flags(other.flags), fillPass(other.fillPass), source(std::move(other.source))
{
    other.source = nullptr;
}

LoadRequest& LoadRequest::operator=(LoadRequest&& other) noexcept
{
    if (this != &other)
    {
        if (source)
            source->LoadFinished();
        path = std::move(other.path);
        destination = other.destination;
        offset = other.offset;
        length = other.length;
        flags = other.flags;
        fillPass = other.fillPass;
        source = std::move(other.source);
        other.source = nullptr;
    }
    return *this;
}

LoadRequest::~LoadRequest()
{
    if (source)
        source->LoadFinished();
}

// ---- Workers ----

void AudioLoaderWorker::Load(LoadRequestList& requests)
{
    Execute(requests);
}

void AudioLoaderWorker::Execute(LoadRequestList& requests)
{
    // Groups in ascending fill pass, the requests of a group in list order.
    Vector<size_t> order(requests.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return requests[a].fillPass < requests[b].fillPass; });

    size_t first = 0;
    while (first < order.size())
    {
        const int32_t pass = requests[order[first]].fillPass;
        size_t end = first;
        while (end < order.size() && requests[order[end]].fillPass == pass)
            ++end;
        AudioSource* source = requests[order[first]].source.get();
        bool filled = true;
        for (size_t i = first; i < end && filled; ++i)
        {
            LoadRequest& request = requests[order[i]];
            std::unique_lock<std::mutex> lock = m_loader.LockFiles();
            AudioFormat format;
            IntrusivePtr<AudioFile> file = m_loader.OpenFile(request.path, format);
            if (!file)
            {
                filled = false;
                break;
            }
            file->Seek(static_cast<int32_t>(request.offset), 0);
            const int32_t read = file->Read(request.destination, static_cast<int32_t>(request.length));
            if (read < 0 || static_cast<uint32_t>(read) < request.length)
            {
                Report("AudioLoaderWorker::Load underflow");
                filled = false;
            }
        }
        if (source != nullptr)
        {
            if (filled)
                source->MarkReady();
            else
                source->MarkLoadFailed();
        }
        first = end;
    }
    requests.clear();
}

AudioLoaderWorkerThreaded::AudioLoaderWorkerThreaded(AudioLoader& loader)
    : AudioLoaderWorker(loader), m_thread(), m_running(true), m_queue(), m_mutex()
{
    ThreadDescription description{UtfString("AudioLoaderWorker"), THREAD_PRIORITY_LOWEST};
    m_thread.reset(new ThreadWin32([this]() { Run(); }, description));
    if (m_thread->Start() == 0)
    {
        // Without its thread the worker executes requests as they come.
        if (enable_logs)
            Log("AudioLoaderWorker: the thread cannot start; loading on the caller's thread", VARN_SOURCE,
                __LINE__);
        m_running.store(false);
        m_thread.reset();
    }
}

AudioLoaderWorkerThreaded::~AudioLoaderWorkerThreaded()
{
    m_running.store(false, std::memory_order_release);
    if (m_thread)
        m_thread->Join();
    m_queue.clear();
}

void AudioLoaderWorkerThreaded::Load(LoadRequestList& requests)
{
    if (!m_thread)
    {
        Execute(requests);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (LoadRequest& request : requests)
        m_queue.push_back(std::move(request));
    requests.clear();
}

void AudioLoaderWorkerThreaded::Run()
{
    LoadRequestList ready;
    LoadRequestList waiting;
    while (m_running.load(std::memory_order_acquire))
    {
        {
            // A request waits until its source has a buffer to fill.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (LoadRequest& request : m_queue)
            {
                if (!request.source || request.source->HasPendingBuffers())
                    ready.push_back(std::move(request));
                else
                    waiting.push_back(std::move(request));
            }
            m_queue.clear();
            m_queue.swap(waiting);
        }
        if (!ready.empty())
            Execute(ready);
        else
            std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(2));
    }
}

// ---- AudioLoader ----

AudioLoader::AudioLoader(const IntrusivePtr<FileSystemAbstract>& fileSystem, bool threaded)
    : m_fileSystem(fileSystem), m_worker(), m_threaded(threaded), m_mutex(), m_pendingMutex(), m_pending(),
      m_metadataMutex(), m_metadata()
{
    if (threaded)
        m_worker.reset(new AudioLoaderWorkerThreaded(*this));
    else
        m_worker.reset(new AudioLoaderWorker(*this));
}

AudioLoader::~AudioLoader()
{
    // The worker's thread may still use the loader until it is joined.
    m_worker.reset();
    m_pending.clear();
}

std::unique_lock<std::mutex> AudioLoader::LockFiles()
{
    if (m_threaded)
        return std::unique_lock<std::mutex>(m_mutex);
    return std::unique_lock<std::mutex>();
}

IntrusivePtr<AudioFileMetadata> AudioLoader::FindMetadata(const UtfString& path)
{
    std::lock_guard<std::mutex> lock(m_metadataMutex);
    auto found = m_metadata.find(path);
    return found != m_metadata.end() ? found->second : IntrusivePtr<AudioFileMetadata>();
}

void AudioLoader::StoreMetadata(const UtfString& path, const IntrusivePtr<AudioFileMetadata>& metadata)
{
    std::lock_guard<std::mutex> lock(m_metadataMutex);
    m_metadata[path] = metadata;
}

IntrusivePtr<AudioFile> AudioLoader::CreateAudioFile(int32_t type, const IntrusivePtr<SeekableStream>& stream,
                                                     const IntrusivePtr<AudioFileMetadata>& metadata)
{
    if (type == OGG)
        return IntrusivePtr<AudioFile>(new AudioFileOgg(stream, metadata));
    if (type == WAV)
        return IntrusivePtr<AudioFile>(new AudioFileWav(stream, metadata));
    return IntrusivePtr<AudioFile>();
}

IntrusivePtr<AudioFile> AudioLoader::OpenFile(const UtfString& path, AudioFormat& format)
{
    if (!m_fileSystem)
        return IntrusivePtr<AudioFile>();
    IntrusivePtr<SeekableStream> stream = m_fileSystem->Open(path);
    if (!stream)
        return IntrusivePtr<AudioFile>();

    static const char* const EXTENSIONS[] = {".ogg", ".wav", ".msf", ".xma"};
    int32_t type = -1;
    const UtfString extension = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (int32_t i = 0; i < 4 && path.size() >= 4; ++i)
    {
        if (std::strcmp(extension.c_str(), EXTENSIONS[i]) == 0)
            type = i;
    }
    if (type < 0)
    {
        // A sound definition names a file the sound system cannot read.
        UtfString line("Error: Unsupported audio file extension: ");
        line += extension;
        Report(line);
        return IntrusivePtr<AudioFile>();
    }

    IntrusivePtr<AudioFileMetadata> record = FindMetadata(path);
    stream->Seek(0, 0);
    IntrusivePtr<AudioFile> file = CreateAudioFile(type, stream, record);
    if (!file)
        return IntrusivePtr<AudioFile>();
    format = file->GetFormat();
    return file;
}

IntrusivePtr<AudioFileMetadata> AudioLoader::GetMetadata(const UtfString& path, AudioFormat& format,
                                                         uint32_t& size)
{
    IntrusivePtr<AudioFileMetadata> record = FindMetadata(path);
    if (record)
    {
        format = record->format;
        size = record->size;
        return record;
    }
    format = AudioFormat();
    size = 0;
    IntrusivePtr<AudioFile> file;
    int32_t fileSize = 0;
    {
        std::unique_lock<std::mutex> lock = LockFiles();
        AudioFormat opened;
        file = OpenFile(path, opened);
        if (file)
            fileSize = file->GetSize();
    }
    if (!file || fileSize <= 0)
        return IntrusivePtr<AudioFileMetadata>();
    record = file->GetMetadata();
    if (!record)
        return IntrusivePtr<AudioFileMetadata>();
    StoreMetadata(path, record);
    format = record->format;
    size = static_cast<uint32_t>(fileSize);
    return record;
}

void AudioLoader::QueueRequest(LoadRequest&& request)
{
    request.fillPass = CurrentAudioFillPass();
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.push_back(std::move(request));
}

bool AudioLoader::HasPendingRequests()
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return !m_pending.empty();
}

void AudioLoader::DispatchPending()
{
    LoadRequestList taken;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        taken.swap(m_pending);
    }
    if (!taken.empty())
        m_worker->Load(taken);
}

void AudioLoader::ImportMetadata(const PTree& tree)
{
    for (const PTree::Child& entry : tree)
    {
        const int32_t type = std::atoi(entry.first.c_str());
        const UtfString path = entry.second.GetValue("filepath", "invalid");
        if (type < 0 || type > XMA)
        {
            // Outside data: the entry is reported and left out.
            UtfString line("syntax error: audio metadata type ");
            line += entry.first;
            line += " of ";
            line += path;
            Report(line);
            continue;
        }
        if (type != WAV)
            continue;
        IntrusivePtr<WavFileMetadata> record(new WavFileMetadata());
        if (!record)
            continue;
        record->Read(entry.second);
        if (!record->IsPlayable())
        {
            UtfString line("syntax error: audio metadata cannot be played: ");
            line += path;
            Report(line);
            continue;
        }
        StoreMetadata(path, record);
    }
}

// ---- Streams ----

AudioLoaderStream::AudioLoaderStream(const UtfString& path, AudioLoader& loader, AudioSource* source)
    : m_path(path), m_flags(0), m_loader(loader), m_source(source), m_format()
{
    uint32_t size = 0;
    loader.GetMetadata(path, m_format, size);
    m_size = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
}

int32_t AudioLoaderStream::RequestRead(void* destination, int32_t count)
{
    LoadRequest request(m_path, static_cast<uint8_t*>(destination), static_cast<uint32_t>(m_position),
                        static_cast<uint32_t>(count), IntrusivePtr<AudioSource>(m_source));
    request.flags = m_flags;
    m_loader.QueueRequest(std::move(request));
    return count;
}

IntrusivePtr<AudioLoaderStream> AudioStreamFactory::CreateStream(const UtfString& path, AudioSource* source)
{
    return IntrusivePtr<AudioLoaderStream>(new AudioLoaderStream(path, m_loader, source));
}
} // namespace Varn
