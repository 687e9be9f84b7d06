#include "tarvik/app/GuiInterpolator.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskFutures.h"

namespace Tarvik
{
GuiInterpolator::GuiInterpolator(Injector& injector, Varn::GuiSceneStateHost& gameHost,
                                 Varn::GuiSceneStateHost& renderHost)
    : m_injector(injector), m_gameHost(gameHost), m_renderHost(renderHost), m_task(new boost::future<void>())
{
}

GuiInterpolator::~GuiInterpolator()
{
    if (m_task->valid())
        GuiInterpolator::AfterInterpolate();
}

void GuiInterpolator::OnStatesSelected(int32_t olderIndex, int32_t newerIndex, float factor)
{
    // A task of a frame never joined must not outlive its injector frame.
    if (m_task->valid())
        m_task->wait();
    m_injector.BeginFrame();
    m_injector.LockBuffers();
    *m_task =
        Varn::RunAsync([this, olderIndex, newerIndex, factor] { Blend(olderIndex, newerIndex, factor); });
}

void GuiInterpolator::OnSceneUpdated()
{
    boost::future<void> task = std::move(*m_task);
    // A task never started is the caller's error: nothing was locked.
    if (!task.valid())
        throw boost::future_uninitialized();
    struct Unlock
    {
        Injector& injector;
        ~Unlock() { injector.UnlockBuffers(); }
    } unlock{m_injector};
    task.get();
}

void GuiInterpolator::Interpolate(uint64_t from, uint64_t to, float t)
{
    // Packet indices are 0 to 2; anything else names no buffer and leaves
    // the game's GUI out.
    const auto toBuffer = [](uint64_t index)
    { return index < Varn::GraphicsScene::PACKET_COUNT ? static_cast<int32_t>(index) : -1; };
    OnStatesSelected(toBuffer(from), toBuffer(to), t);
}

void GuiInterpolator::AfterInterpolate()
{
    try
    {
        OnSceneUpdated();
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("GUI interpolation failed: ") + error.what()).c_str(), VARN_SOURCE,
                  __LINE__);
    }
}

namespace
{
// A state read from a host, given back however the read ends.
class ReadLock
{
public:
    ReadLock(Varn::GuiSceneStateHost& host, int32_t index) : m_host(host), m_state(host.LockForRead(index)) {}
    ~ReadLock()
    {
        if (m_state != nullptr)
            m_host.UnlockRead(m_state);
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    Varn::GuiSceneState* Get() const { return m_state; }

private:
    Varn::GuiSceneStateHost& m_host;
    Varn::GuiSceneState* m_state;
};
} // namespace

void GuiInterpolator::Blend(int32_t olderIndex, int32_t newerIndex, float factor)
{
    {
        ReadLock older(m_gameHost, olderIndex);
        ReadLock newer(m_gameHost, newerIndex);
        if (older.Get() != nullptr && newer.Get() != nullptr)
            m_injector.Inject(*older.Get(), *newer.Get(), factor);
    }
    ReadLock own(m_renderHost, 0);
    if (own.Get() != nullptr)
        m_injector.Inject(*own.Get(), *own.Get(), 0.0f);
}
} // namespace Tarvik
