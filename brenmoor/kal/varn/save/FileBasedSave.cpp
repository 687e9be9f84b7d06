#include "varn/save/FileBasedSave.h"

#include <boost/thread/future.hpp>
#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
namespace
{
const char* const FILE_BASED_SAVE_SOURCE = "kal/varn/save/FileBasedSave";
// A stream is copied to its file in pieces of this size, a file into its
// stream in pieces of LOAD_PIECE_SIZE.
constexpr int32_t SAVE_PIECE_SIZE = 1024;
constexpr int32_t LOAD_PIECE_SIZE = 4096;

SaveResult MakeResult(int32_t status)
{
    SaveResult result;
    result.status = status;
    return result;
}

void LogFailure(const UtfString& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

// The loads, saves and removals of the process, in one queue per package:
// the operations on one package run one after the other in the order they
// were asked for (so the last store is the one that stays, and a load sees
// every store asked for before it), those on different packages at once.
// Each queue is served by a thread of its own while it holds work; finished
// threads are joined when the next operation starts, and all that remain when
// the process shuts down.
class SaveOperations
{
public:
    // Never destroyed, and shut down by the first of Shutdown and process
    // exit: an operation asked for by a destructor that runs later at exit is
    // refused instead of meeting a destroyed tracker.
    static SaveOperations& Instance()
    {
        alignas(SaveOperations) static unsigned char storage[sizeof(SaveOperations)];
        static SaveOperations* const operations = []
        {
            SaveOperations* created = ::new (static_cast<void*>(storage)) SaveOperations();
            std::atexit([] { Instance().Shutdown(); });
            return created;
        }();
        return *operations;
    }

    // Queues the body behind the operations on the same package directory.
    template <class Body>
    boost::future<SaveResult> Start(const UtfString& packageDirectory, Body body)
    {
        boost::packaged_task<SaveResult()> task(std::move(body));
        boost::future<SaveResult> future = task.get_future();
        const std::string key(packageDirectory.c_str(), packageDirectory.size());

        Vector<boost::thread> finished;
        bool started = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_shuttingDown)
            {
                LogFailure("FileBasedSave - the process is shutting down, operation refused", __LINE__);
                return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
            }
            TakeFinished(finished);
            std::deque<boost::packaged_task<SaveResult()>>& queue = m_queues[key];
            queue.push_back(std::move(task));
            // A queue that held work already has its thread.
            started = queue.size() > 1 || StartWorker(key);
            if (!started)
                m_queues.erase(key);
        }
        JoinAll(finished);
        if (!started)
        {
            LogFailure("FileBasedSave - cannot start the operation's thread", __LINE__);
            return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
        }
        return future;
    }

    // Refuses new operations and waits until every queue has run empty.
    void Shutdown()
    {
        Vector<boost::thread> running;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shuttingDown = true;
            for (Worker& worker : m_workers)
                running.push_back(std::move(worker.thread));
            m_workers.clear();
        }
        JoinAll(running);
    }

private:
    struct Worker
    {
        uint64_t id;
        boost::thread thread;
        bool finished;
    };

    SaveOperations() = default;

    // Under the lock. False when no thread could be started.
    bool StartWorker(const std::string& key)
    {
        const uint64_t id = ++m_lastId;
        // The slot exists before the thread does, so the thread always finds
        // it when it finishes (it waits for this lock first).
        m_workers.push_back(Worker{id, boost::thread(), false});
        try
        {
            m_workers.back().thread = boost::thread([this, id, key] { Serve(id, key); });
            return true;
        }
        catch (const std::exception&)
        {
            m_workers.pop_back();
            return false;
        }
    }

    // Runs the package's queue until it is empty. The running task's slot
    // stays at the front until it has run, so an operation queued meanwhile
    // finds a busy queue and starts no thread; the queue goes, under the same
    // lock, with its last task, so the next operation starts a new one.
    void Serve(uint64_t id, const std::string& key)
    {
        boost::packaged_task<SaveResult()> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            task = std::move(m_queues.find(key)->second.front());
        }
        for (;;)
        {
            task();
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_queues.find(key);
            found->second.pop_front();
            if (found->second.empty())
            {
                m_queues.erase(found);
                for (Worker& worker : m_workers)
                {
                    if (worker.id == id)
                        worker.finished = true;
                }
                return;
            }
            task = std::move(found->second.front());
        }
    }

    // Under the lock.
    void TakeFinished(Vector<boost::thread>& finished)
    {
        auto kept = m_workers.begin();
        for (auto it = m_workers.begin(); it != m_workers.end(); ++it)
        {
            if (it->finished)
                finished.push_back(std::move(it->thread));
            else if (kept != it)
                *kept++ = std::move(*it);
            else
                ++kept;
        }
        m_workers.erase(kept, m_workers.end());
    }

    static void JoinAll(Vector<boost::thread>& threads)
    {
        for (boost::thread& thread : threads)
        {
            // An operation's own thread can get here when something it
            // continues into ends the process; it cannot wait for itself.
            if (thread.get_id() == boost::this_thread::get_id())
            {
                thread.detach();
                continue;
            }
            try
            {
                if (thread.joinable())
                    thread.join();
            }
            catch (const std::exception&)
            {
                thread.detach();
            }
        }
    }

    std::mutex m_mutex;
    // Package directory -> its operations, the running one first.
    std::map<std::string, std::deque<boost::packaged_task<SaveResult()>>> m_queues;
    Vector<Worker> m_workers;
    uint64_t m_lastId = 0;
    bool m_shuttingDown = false;
};

std::atomic<uint64_t> g_lastTemporary{0};

UtfString MakeTemporaryName()
{
    const unsigned long long number = g_lastTemporary.fetch_add(1, std::memory_order_relaxed) + 1;
    return UtfString::Format("%s%ld.%llu", FileBasedSave::TEMPORARY_FILE_PREFIX, static_cast<long>(getpid()),
                             number);
}

bool IsTemporaryName(const UtfString& name)
{
    return name.compare(0, std::strlen(FileBasedSave::TEMPORARY_FILE_PREFIX),
                        FileBasedSave::TEMPORARY_FILE_PREFIX) == 0;
}

// A temporary file is in use while the process that named it runs; one of a
// process that is gone (it crashed, or was killed while saving) is stale.
bool IsStaleTemporary(const UtfString& name)
{
    const char* digits = name.c_str() + std::strlen(FileBasedSave::TEMPORARY_FILE_PREFIX);
    char* end = nullptr;
    errno = 0;
    const long owner = std::strtol(digits, &end, 10);
    if (end == digits || *end != '.' || errno != 0 || owner <= 0)
        return true;
    if (owner == static_cast<long>(getpid()))
        return false;
    return kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
}

// The names of the package directory's files (not its sub-directories) in
// name order, without temporary files; stale temporary files are deleted on
// the way. False when the directory cannot be listed.
bool ListPackageFiles(const UtfString& packageDirectory, Vector<UtfString>& names)
{
    DirectoryListing listing;
    NativeFileUtils::ListDirectory(packageDirectory, listing, false);
    if (listing.empty())
        return false;
    for (const UtfString& name : listing.begin()->second.files)
    {
        // The listing turns a backslash into the separator: such a name (of
        // a file the engine never writes) cannot be opened again. It costs
        // that file, not the load of the whole package.
        if (name.find(NativeFileUtils::NATIVE_SEPARATOR) != UtfString::npos)
        {
            LogFailure("Save package " + packageDirectory + ": the file \"" + name +
                           "\" has a name that cannot be opened; it is passed over",
                       __LINE__);
            continue;
        }
        if (!IsTemporaryName(name))
        {
            names.push_back(name);
            continue;
        }
        if (IsStaleTemporary(name))
        {
            UtfString path = packageDirectory;
            NativeFileUtils::AppendPath(path, name);
            unlink(path.c_str());
        }
    }
    // The file system enumerates in no particular order; loads give the
    // streams in one that stays the same from run to run.
    std::sort(names.begin(), names.end());
    return true;
}

// Writes all count bytes; false on a write error.
bool WriteAll(int fd, const uint8_t* bytes, int32_t count)
{
    while (count > 0)
    {
        const ssize_t written = write(fd, bytes, static_cast<size_t>(count));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<int32_t>(written);
    }
    return true;
}

// Copies the stream from position 0 to its end into the file.
bool WriteStream(int fd, NamedMemoryStream& stream)
{
    uint8_t buffer[SAVE_PIECE_SIZE];
    stream.Seek(0, 0);
    for (;;)
    {
        const int32_t bytesRead = stream.Read(buffer, SAVE_PIECE_SIZE);
        if (bytesRead <= 0)
            return true;
        if (!WriteAll(fd, buffer, bytesRead))
        {
            if (enable_logs)
                Log("FileBasedSave::Save - wrote != bytesRead", FILE_BASED_SAVE_SOURCE, 50);
            return false;
        }
    }
}

// Reads the whole file into the (empty) stream. False when the file cannot be
// opened, is not a regular file, or cannot be read to its end.
bool ReadFile(const UtfString& path, NamedMemoryStream& stream)
{
    // Non-blocking, so that a pipe in the package cannot hang the load in the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return false;
    }
    uint8_t buffer[LOAD_PIECE_SIZE];
    int64_t total = 0;
    bool complete = true;
    for (;;)
    {
        const ssize_t bytesRead = read(fd, buffer, sizeof(buffer));
        if (bytesRead < 0 && errno == EINTR)
            continue;
        if (bytesRead < 0)
        {
            const int error = errno;
            LogFailure(UtfString::Format("FileBasedSave::Load - cannot read '%s': %s", path.c_str(),
                                         std::strerror(error)),
                       __LINE__);
            complete = false;
            break;
        }
        if (bytesRead == 0)
            break;
        // A stream that cannot grow any more would keep only part of the file.
        if (stream.Write(buffer, static_cast<int32_t>(bytesRead)) != static_cast<int32_t>(bytesRead))
        {
            complete = false;
            break;
        }
        total += bytesRead;
    }
    close(fd);
    if (complete && total != static_cast<int64_t>(info.st_size))
    {
        LogFailure(UtfString::Format("FileBasedSave::Load - '%s' changed while it was read", path.c_str()),
                   __LINE__);
        complete = false;
    }
    return complete;
}

// Makes the directory's entries (new, renamed) durable. 0, or the error.
int SyncDirectory(const UtfString& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot flush a directory; nothing more can be done there.
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

struct PendingFile
{
    UtfString temporary;
    UtfString path;
};
} // namespace

// The operations may outlive this instance at exit: they hold copies of what
// they use, and otherwise only the log, the allocators and the home directory,
// none of which is destroyed at exit.
FileBasedSave::FileBasedSave() : m_homeDirectory(GetHomeDirectory()) {}

bool FileBasedSave::IsPackageName(const UtfString& packageName)
{
    return !packageName.empty() && packageName.find('/') == UtfString::npos &&
           packageName.find('\\') == UtfString::npos && packageName.find("..") == UtfString::npos;
}

bool FileBasedSave::MakePackageDirectory(const UtfString& packageName, UtfString& directory) const
{
    // Package names come from configuration and data (a campaign's name):
    // one that is empty, holds a separator or ".." would name the home
    // directory itself or a place outside it.
    if (!IsPackageName(packageName))
    {
        if (enable_logs)
            Log(("FileBasedSave - the package name \"" + packageName +
                 "\" is refused: a package is named by one plain name without \"/\", \"\\\" or \"..\"")
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    directory = m_homeDirectory;
    NativeFileUtils::ToNativePath(directory);
    NativeFileUtils::AppendPath(directory, packageName);
    return true;
}

boost::future<SaveResult> FileBasedSave::Load(const UtfString& packageName, int32_t /*mode*/,
                                              const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return LoadFiles(directory); });
}

boost::future<SaveResult> FileBasedSave::Save(const UtfString& packageName, const StreamList& streams,
                                              int32_t /*mode*/, const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
    // The copy holds a reference to every stream until the operation ends.
    return SaveOperations::Instance().Start(directory,
                                            [directory, streams]() { return SaveFiles(directory, streams); });
}

boost::future<SaveResult> FileBasedSave::Remove(const UtfString& packageName,
                                                const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return RemoveFiles(directory); });
}

SaveResult FileBasedSave::SaveFiles(const UtfString& packageDirectory, const StreamList& streams)
{
    // A package holds the streams of its last store: with none, there is no
    // package (the game clears a save by storing an empty one).
    if (streams.empty())
        return RemoveFiles(packageDirectory);

    // Only the package directory itself is made, not its parents.
    const bool created = NativeFileUtils::CreateDirectory(packageDirectory) == 0;
    // The package's files before this store; the sweep of stale temporary
    // files comes with the listing.
    Vector<UtfString> existing;
    if (NativeFileUtils::IsDirectory(packageDirectory))
        ListPackageFiles(packageDirectory, existing);

    // Every stream goes to a temporary file first; the package changes only
    // once all of them are on the disk.
    Vector<PendingFile> pending;
    bool written = true;
    for (const IntrusivePtr<NamedMemoryStream>& stream : streams)
    {
        if (!stream)
        {
            written = false;
            break;
        }
        UtfString name = stream->GetName();
        NativeFileUtils::ToNativePath(name);
        UtfString path = packageDirectory;
        NativeFileUtils::AppendPath(path, name);
        // A stream without a file name of its own, or named like a directory,
        // cannot become a file.
        if (path == packageDirectory || NativeFileUtils::GetFileName(path).empty() ||
            NativeFileUtils::IsDirectory(path))
        {
            written = false;
            break;
        }
        UtfString temporary = NativeFileUtils::GetDirectory(path);
        NativeFileUtils::AppendPath(temporary, MakeTemporaryName());

        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            written = false;
            break;
        }
        pending.push_back(PendingFile{temporary, path});
        bool flushed = WriteStream(fd, *stream);
        if (flushed && fsync(fd) != 0)
        {
            const int error = errno;
            LogFailure(UtfString::Format("FileBasedSave::Save - cannot flush '%s': %s", temporary.c_str(),
                                         std::strerror(error)),
                       __LINE__);
            flushed = false;
        }
        if (close(fd) != 0 && flushed)
        {
            const int error = errno;
            LogFailure(UtfString::Format("FileBasedSave::Save - cannot close '%s': %s", temporary.c_str(),
                                         std::strerror(error)),
                       __LINE__);
            flushed = false;
        }
        if (!flushed)
        {
            written = false;
            break;
        }
    }

    size_t renamed = 0;
    if (written)
    {
        for (; renamed < pending.size(); ++renamed)
        {
            const PendingFile& file = pending[renamed];
            if (rename(file.temporary.c_str(), file.path.c_str()) != 0)
            {
                const int error = errno;
                LogFailure(UtfString::Format("FileBasedSave::Save - cannot replace '%s': %s",
                                             file.path.c_str(), std::strerror(error)),
                           __LINE__);
                written = false;
                break;
            }
        }
    }
    for (size_t i = renamed; i < pending.size(); ++i)
        unlink(pending[i].temporary.c_str());

    // Files of the package that this store did not write belong to an older
    // one: a later load would hand them out as if they were stored now.
    bool swept = false;
    if (written)
    {
        for (const UtfString& name : existing)
        {
            UtfString path = packageDirectory;
            NativeFileUtils::AppendPath(path, name);
            const bool stored = std::any_of(pending.begin(), pending.end(),
                                            [&path](const PendingFile& file) { return file.path == path; });
            if (stored)
                continue;
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
            {
                const int error = errno;
                LogFailure(UtfString::Format("FileBasedSave::Save - cannot remove the old stream '%s': %s",
                                             path.c_str(), std::strerror(error)),
                           __LINE__);
                written = false;
            }
            swept = true;
        }
    }

    // The renames, removals (and a new package directory) last only once
    // their directories are on the disk too.
    Vector<UtfString> directories;
    if (swept)
        directories.push_back(packageDirectory);
    for (size_t i = 0; i < renamed; ++i)
    {
        UtfString directory = NativeFileUtils::GetDirectory(pending[i].path);
        if (std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(std::move(directory));
    }
    if (created)
        directories.push_back(NativeFileUtils::GetDirectory(packageDirectory));
    for (const UtfString& directory : directories)
    {
        const int error = SyncDirectory(directory);
        if (error != 0)
        {
            LogFailure(UtfString::Format("FileBasedSave::Save - cannot flush directory '%s': %s",
                                         directory.c_str(), std::strerror(error)),
                       __LINE__);
            written = false;
        }
    }
    return MakeResult(written ? SaveResult::STATUS_SUCCESS : SaveResult::STATUS_FAILURE);
}

SaveResult FileBasedSave::LoadFiles(const UtfString& packageDirectory)
{
    SaveResult result;
    if (!NativeFileUtils::IsDirectory(packageDirectory))
        return result;

    Vector<UtfString> names;
    if (!ListPackageFiles(packageDirectory, names))
        return MakeResult(SaveResult::STATUS_FAILURE);

    for (const UtfString& name : names)
    {
        UtfString path = packageDirectory;
        NativeFileUtils::AppendPath(path, name);
        NamedMemoryStream* stream =
            StreamRegistry::GetOrCreate(result.streams, NativeFileUtils::GetFileName(path));
        if (stream == nullptr)
        {
            result.status = SaveResult::STATUS_FAILURE;
            break;
        }
        if (!ReadFile(path, *stream))
        {
            // Nothing half-read is handed out as if it were the stream.
            stream->Clear();
            result.status = SaveResult::STATUS_FAILURE;
            break;
        }
        stream->Seek(0, 0);
    }
    return result;
}

SaveResult FileBasedSave::RemoveFiles(const UtfString& packageDirectory)
{
    NativeFileUtils::RemoveDirectoryRecursive(packageDirectory);
    struct stat info;
    if (lstat(packageDirectory.c_str(), &info) != 0 && errno == ENOENT)
        return MakeResult(SaveResult::STATUS_SUCCESS);
    LogFailure(UtfString::Format("FileBasedSave::Remove - cannot remove '%s'", packageDirectory.c_str()),
               __LINE__);
    return MakeResult(SaveResult::STATUS_FAILURE);
}

boost::future<SaveResult> FileBasedSave::SetAside(const UtfString& packageName,
                                                  const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return SetAsideFiles(directory); });
}

SaveResult FileBasedSave::SetAsideFiles(const UtfString& packageDirectory)
{
    struct stat info;
    if (lstat(packageDirectory.c_str(), &info) != 0 && errno == ENOENT)
        return MakeResult(SaveResult::STATUS_SUCCESS);
    for (int32_t number = 1; number < 1000; ++number)
    {
        const UtfString aside = number == 1 ? packageDirectory + ".unreadable"
                                            : UtfString::Format("%s.unreadable.%d", packageDirectory.c_str(),
                                                                static_cast<int>(number));
        if (lstat(aside.c_str(), &info) == 0 || errno != ENOENT)
            continue;
        if (rename(packageDirectory.c_str(), aside.c_str()) != 0)
            break;
        Log(UtfString::Format("FileBasedSave: the unreadable package '%s' is kept as '%s'",
                              packageDirectory.c_str(), aside.c_str())
                .c_str(),
            FILE_BASED_SAVE_SOURCE, __LINE__);
        return MakeResult(SaveResult::STATUS_SUCCESS);
    }
    LogFailure(
        UtfString::Format("FileBasedSave::SetAside - cannot move '%s' aside", packageDirectory.c_str()),
        __LINE__);
    return MakeResult(SaveResult::STATUS_FAILURE);
}

void FileBasedSave::Shutdown()
{
    SaveOperations::Instance().Shutdown();
}

SaveInterface& SaveInterface::Instance()
{
    static FileBasedSave instance;
    return instance;
}

boost::future<SaveResult> SaveInterface::LoadPackage(const UtfString& packageName, int32_t mode,
                                                     const UserWithAttributes& user)
{
    return Instance().Load(packageName, mode, user);
}

boost::future<SaveResult> SaveInterface::StorePackage(const UtfString& packageName, const StreamList& streams,
                                                      int32_t mode, const UserWithAttributes& user)
{
    return Instance().Save(packageName, streams, mode, user);
}

boost::future<SaveResult> SaveInterface::RemovePackage(const UtfString& packageName,
                                                       const UserWithAttributes& user)
{
    return Instance().Remove(packageName, user);
}

boost::future<SaveResult> SaveInterface::SetAsidePackage(const UtfString& packageName,
                                                         const UserWithAttributes& user)
{
    return Instance().SetAside(packageName, user);
}
} // namespace Varn
