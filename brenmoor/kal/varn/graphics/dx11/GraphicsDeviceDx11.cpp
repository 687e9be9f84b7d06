#include "varn/graphics/dx11/GraphicsDeviceDx11.h"

#include <atomic>

namespace Varn
{
namespace
{
std::atomic<GraphicsDeviceDx11*> g_globalDevice{nullptr};
} // namespace

GraphicsDeviceDx11::GraphicsDeviceDx11(const WindowDesc& desc)
    : m_context(nullptr), m_glVersion(0), m_output(-1), m_drawableWidth(0), m_drawableHeight(0), m_desc(desc)
{
}

GraphicsDeviceDx11::~GraphicsDeviceDx11()
{
    GraphicsDeviceDx11* self = this;
    g_globalDevice.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

GraphicsDeviceDx11* GraphicsDeviceDx11::GetGlobal()
{
    return g_globalDevice.load(std::memory_order_acquire);
}

void GraphicsDeviceDx11::PublishAsGlobal()
{
    g_globalDevice.store(this, std::memory_order_release);
}
} // namespace Varn
