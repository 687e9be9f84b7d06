#pragma once
// The loading profile: timing marks that the application states set while
// the game starts and loads a level, paired by name into sections, and the
// file "<name>.zds" that holds them with the profiler's section totals.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace Tarvik
{
class LoadingProfiler
{
public:
    struct Mark
    {
        // Marks pair by the address of this text, not by its content.
        const char* name;
        float seconds;
    };
    struct Section
    {
        const char* name;
        float seconds;
    };

    // The queue of marks, made on first use.
    class CmdQueue
    {
    public:
        // Appends a mark with the application's clock; any thread.
        void Mark(const char* name);
        // The same with a given time (tests).
        void MarkAt(const char* name, float seconds);
        // Every mark paired with the next mark of the same name; empties the queue.
        Varn::Vector<Section> Collect();
        bool TryPop(LoadingProfiler::Mark& mark);

    private:
        std::mutex m_mutex;
        std::condition_variable m_pushed;
        std::deque<LoadingProfiler::Mark> m_marks;
    };

    static CmdQueue& Instance();
    static void Begin(const char* name) { Instance().Mark(name); }
    static void End(const char* name) { Instance().Mark(name); }
};

class LoadingProfilerWriter
{
public:
    // Writes "<name>.zds" into the profiling data directory: the loading
    // time, the marked sections and the totals of the profiler's timed
    // sections. Empties the mark queue.
    static void Write(const Varn::UtfString& name);
};
} // namespace Tarvik
