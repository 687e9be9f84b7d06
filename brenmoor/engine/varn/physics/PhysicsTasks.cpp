#include "varn/physics/PhysicsTasks.h"

#include "varn/concurrent/TaskPool.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <memory>

namespace Varn
{
void RunOnPoolAndHere(uint32_t count, int priority, const std::function<void(uint32_t)>& body)
{
    struct Job
    {
        std::atomic<uint32_t> next{0};
        std::atomic<uint32_t> done{0};
        uint32_t count = 0;
        uint32_t chunk = 1;
        const std::function<void(uint32_t)>* body = nullptr;

        // Takes and runs chunks until none is left.
        void Work()
        {
            for (;;)
            {
                const uint32_t first = next.fetch_add(chunk);
                if (first >= count)
                    return;
                const uint32_t last = std::min(count, first + chunk);
                for (uint32_t i = first; i < last; ++i)
                    (*body)(i);
                done.fetch_add(last - first, std::memory_order_release);
            }
        }
    };
    if (count == 0)
        return;
    const uint32_t threads = std::max(1u, boost::thread::hardware_concurrency());
    std::shared_ptr<Job> job = std::make_shared<Job>();
    job->count = count;
    // Several chunks per thread even out uneven work.
    job->chunk = std::max(1u, count / (threads * 4));
    job->body = &body;
    const uint32_t helpers = std::min(threads, (count + job->chunk - 1) / job->chunk) - 1;
    for (uint32_t i = 0; i < helpers; ++i)
        GetTaskPool().submit([job] { job->Work(); }, priority);
    job->Work();
    while (job->done.load(std::memory_order_acquire) < count)
        boost::this_thread::yield();
}
} // namespace Varn
