#include "tarvik/core/LoadingProfiler.h"

#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/StatisticValue.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeWriterXml.h"

namespace Tarvik
{
LoadingProfiler::CmdQueue& LoadingProfiler::Instance()
{
    static CmdQueue queue;
    return queue;
}

void LoadingProfiler::CmdQueue::Mark(const char* name)
{
    MarkAt(name, TarvikApp::GetSecondsSinceStart());
}

void LoadingProfiler::CmdQueue::MarkAt(const char* name, float seconds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_marks.push_back(LoadingProfiler::Mark{name, seconds});
    }
    m_pushed.notify_one();
}

Varn::Vector<LoadingProfiler::Section> LoadingProfiler::CmdQueue::Collect()
{
    std::deque<LoadingProfiler::Mark> marks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        marks.swap(m_marks);
    }
    Varn::Vector<Section> sections;
    for (size_t i = 0; i < marks.size(); ++i)
    {
        for (size_t j = i + 1; j < marks.size(); ++j)
        {
            if (marks[j].name == marks[i].name)
            {
                sections.push_back(Section{marks[i].name, marks[j].seconds - marks[i].seconds});
                break;
            }
        }
    }
    return sections;
}

bool LoadingProfiler::CmdQueue::TryPop(LoadingProfiler::Mark& mark)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_marks.empty())
        return false;
    mark = m_marks.front();
    m_marks.pop_front();
    return true;
}

void LoadingProfilerWriter::Write(const Varn::UtfString& name)
{
    Varn::PTree tree;
    const float loadingTime = TarvikApp::GetSecondsSinceStart() * 1000.0f;
    AddStatisticValue(tree, name + "_LoadingTime", &loadingTime);
    if (Varn::enable_logs)
        Varn::Log(("Creating loading profiling data file: " + name + ".zds").c_str(), VARN_SOURCE, __LINE__);

    LoadingProfiler::CmdQueue& queue = LoadingProfiler::Instance();
    for (const LoadingProfiler::Section& section : queue.Collect())
    {
        const float milliseconds = section.seconds * 1000.0f;
        AddStatisticValue(tree, name + "_" + section.name + "_ft_sum", &milliseconds);
    }
    LoadingProfiler::Mark left;
    while (queue.TryPop(left))
    {
    }
    if (Varn::ProfilerCollectPlugin* collector = TarvikApp::GetProfilerPlugin())
    {
        collector->ForEachSample(LoadingProfileSectionWriter(name, tree));
    }

    Varn::UtfString path;
    if (!MakeProfilingDataPath(name, "loading profile", path))
        return;
    Varn::NativeFilePosix file;
    if (file.Open(path, Varn::NativeFilePosix::MODE_WRITE) != 1)
    {
        Varn::Log(("Error: Failed to open file: " + path + " (loading profile not written)").c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    Varn::PTreeWriterXml writer(tree, false);
    if (!writer.Write(file) || file.Close() != 1)
        Varn::Log(("Error: Failed to write file: " + path).c_str(), VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
