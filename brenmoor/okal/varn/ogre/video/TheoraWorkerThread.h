#pragma once
// The decoding workers of the video clip manager. Each worker is a thread of
// its own that asks the manager for a clip, loads or decodes it, and lets go
// of clips that were taken out of use so that they are deleted off the render
// thread.
#include <atomic>
#include <cstdint>
#include <thread>

class TheoraVideoManager;

class TheoraThread
{
public:
    TheoraThread();
    // A thread still running is asked to stop and joined (never killed).
    virtual ~TheoraThread();

    TheoraThread(const TheoraThread&) = delete;
    TheoraThread& operator=(const TheoraThread&) = delete;

    // The thread's work; runs on the thread until m_running is cleared.
    virtual void Execute() = 0;

    // Sets m_running and starts the thread running Execute. The name (cut to
    // the 15 bytes the kernel keeps) is what debuggers and `top` show.
    void Start(const char* name);
    // Clears m_running and waits for the thread to end; nothing when no
    // thread was started.
    void Stop();

    bool IsRunning() const { return m_running.load(); }

    // The name given to Start, as the kernel keeps it ("" for none).
    const char* GetName() const { return m_name; }

protected:
    std::thread m_handle;
    std::atomic<bool> m_running;
    // Written before the thread starts; the thread names itself with it
    // before it runs Execute, so nothing runs under the starter's name.
    char m_name[16];
};

class TheoraWorkerThread : public TheoraThread
{
public:
    explicit TheoraWorkerThread(TheoraVideoManager* manager);
    ~TheoraWorkerThread() override;

    // The worker loop: let go of deleted clips, take the clip the scheduler
    // names, load it when it is new and decode one frame of it.
    void Execute() override;

    TheoraVideoManager* GetManager() const { return m_manager; }

private:
    TheoraVideoManager* m_manager;
};

// Entry point of a worker's thread: names the thread, then runs the object's
// Execute.
int32_t TheoraThreadProc(TheoraThread* thread);

// Sleeps the calling thread for a number of milliseconds.
void TheoraSleep(int32_t milliseconds);
