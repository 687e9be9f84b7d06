#pragma once
// The decoding side of video playback: the registered clips, a fixed set of
// decoding workers, and the scheduler that tells each worker which clip to
// decode next. Clips are loaded and finally deleted on the workers, not on
// the render thread. There is one manager in the process.
#include "varn/ogre/video/TheoraOutputMode.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "varn/Allocator.h"
#include "varn/container/Vector.h"

class TheoraVideoClip;
class TheoraWorkerThread;

// One clip the scheduler weighs during one call of RequestWork.
struct TheoraWorkCandidate
{
    std::shared_ptr<TheoraVideoClip> clip;
    float priority = 0.0f;
    // Seconds of video already decoded and waiting to be shown.
    float queuedTime = 0.0f;
    // The clip's share of the recent work log.
    float workTime = 0.0f;
};

class TheoraVideoManager
{
public:
    using ClipPtr = std::shared_ptr<TheoraVideoClip>;
    using ClipVector = Varn::Vector<ClipPtr>;
    using ClipList = std::list<ClipPtr, Varn::StlAllocatorProxy<ClipPtr>>;

    // Raises _TheoraGenericException for a worker count below 1 (no manager
    // exists then). Fills the colour-conversion tables and starts the
    // workers.
    explicit TheoraVideoManager(int32_t numWorkerThreads);
    // Stops workers still running, releases the work log and the lists, and
    // clears the singleton when it still names this manager.
    virtual ~TheoraVideoManager();

    TheoraVideoManager(const TheoraVideoManager&) = delete;
    TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

    // The one manager, or null.
    static TheoraVideoManager* GetSingleton();

    // A new clip of the file, not registered (the caller registers it in
    // m_clips and m_clipsToPrepare). 0 precached frames means the default
    // (8). TH_UNDEFINED raises _TheoraGenericException from the clip.
    ClipPtr CreateVideoClip(const std::string& fileName, TheoraOutputMode outputMode,
                            int32_t numPrecachedFrames = 0, bool usePower2Stride = false,
                            bool preload = false);
    // Render thread: takes the clip out of use. Waits (1 ms steps) while a
    // worker holds it, removes it from m_clips and the work log, marks it
    // destroyed and hands it to the workers for deletion.
    void DestroyVideoClip(const ClipPtr& clip);
    // Render thread: advances the clock of every registered clip.
    void Update(float timeDelta);

    // The clip the worker is to handle next, or null. The clip comes back
    // assigned to the worker; the worker clears the assignment when done.
    ClipPtr RequestWork(TheoraWorkerThread* worker);
    // Drops the references of the clips taken out of use.
    void ProcessPendingDeletes();
    // Loads the clip on the calling thread (when its size is needed at once).
    // A load that fails is logged; the clip then stays without frames.
    void LoadClipNow(const ClipPtr& clip);

    // Starts count workers, named "TheoraWorker_<n>".
    void CreateWorkerThreads(int32_t count);
    // Stops every worker and waits for each to end, in creation order.
    void DestroyWorkerThreads();

    // The clip's Load and DecodeNextFrame for a caller that holds the clip's
    // m_threadAccessMutex. An exception of the decoder never goes further: it
    // is logged, a clip that failed to load stays without frames, and a clip
    // whose decoding failed is treated as ended.
    static void LoadClipGuarded(TheoraVideoClip& clip);
    // True when a frame was decoded (or the end of the data handled).
    static bool DecodeClipGuarded(TheoraVideoClip& clip);

    int32_t GetNumWorkerThreads() const { return static_cast<int32_t>(m_workerThreads.size()); }
    int32_t GetDefaultNumPrecachedFrames() const { return m_defaultNumPrecachedFrames; }

protected:
    // Forgets the singleton (the video manager's teardown does this first).
    static void ClearSingleton();

    Varn::Vector<TheoraWorkerThread*> m_workerThreads;
    // Registered clips in registration order; the scheduler walks them in
    // this order.
    ClipVector m_clips;
    // Clips a worker is to load.
    ClipVector m_clipsToPrepare;
    // Clips taken out of use whose last references are dropped on a worker.
    ClipVector m_clipsToDelete;
    // Guards m_clips (readers shared, writers exclusive). The scheduler takes
    // it exclusive: it changes the work log, the access counts and the
    // worker assignments, which two workers must never do at once.
    boost::shared_mutex m_clipsMutex;
    boost::mutex m_prepareMutex;
    boost::mutex m_deleteMutex;
    // The clips the workers were last given, newest first (guarded by
    // m_clipsMutex).
    ClipList m_workLog;
    int32_t m_defaultNumPrecachedFrames;
    // Audio outputs for clips with sound: none exist, clips play silent.
    void* m_audioInterfaceFactory;
};
