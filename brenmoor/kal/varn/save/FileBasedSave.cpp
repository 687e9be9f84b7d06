#include "varn/save/FileBasedSave.h"

#include <dirent.h>
#include <sys/stat.h>

#include <boost/thread/future.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/FileBasedSaveResult.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
namespace
{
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
                return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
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
            return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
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
} // namespace

// The operations may outlive this instance at exit: they hold copies of what
// they use, and otherwise only the log, the allocators and the home directory,
// none of which is destroyed at exit.
FileBasedSave::FileBasedSave() : m_homeDirectory(GetHomeDirectory())
{
    // What an earlier run left half done (it crashed or lost its power while
    // saving) is put right at start-up, each package in its own queue before
    // any operation of this run reaches it.
    UtfString home = m_homeDirectory;
    NativeFileUtils::ToNativePath(home);
    DIR* listing = opendir(home.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = readdir(listing))
    {
        const UtfString name(entry->d_name);
        UtfString directory;
        struct stat info;
        if (name == "." || name == ".." || !IsPackageName(name) || !MakePackageDirectory(name, directory) ||
            lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        SaveOperations::Instance().Start(directory, [directory]() { return RecoverFiles(directory); });
    }
    closedir(listing);
}

boost::future<SaveResult> FileBasedSave::Load(const UtfString& packageName, int32_t /*mode*/,
                                              const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return LoadFiles(directory); });
}

boost::future<SaveResult> FileBasedSave::Save(const UtfString& packageName, const StreamList& streams,
                                              int32_t /*mode*/, const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
    // The copy holds a reference to every stream until the operation ends.
    return SaveOperations::Instance().Start(directory,
                                            [directory, streams]() { return SaveFiles(directory, streams); });
}

boost::future<SaveResult> FileBasedSave::Remove(const UtfString& packageName,
                                                const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return RemoveFiles(directory); });
}

boost::future<SaveResult> FileBasedSave::SetAside(const UtfString& packageName,
                                                  const UserWithAttributes& /*user*/)
{
    UtfString directory;
    if (!MakePackageDirectory(packageName, directory))
        return boost::make_ready_future(MakeSaveResult(SaveResult::STATUS_FAILURE));
    return SaveOperations::Instance().Start(directory, [directory]() { return SetAsideFiles(directory); });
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
