#include "varn/resource/Resource.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceLoaderState.h"
#include "varn/resource/ResourceManager.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

namespace Varn
{
Resource::LoaderState::LoaderState() : mutex(), promise(), future(promise.get_future().share()), priority(0)
{
}

Resource::Resource(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : m_loaderState(), m_state(ResourceState::Unloaded), m_name(name), m_handle(handle), m_loader(loader),
      m_manager(manager), m_stream()
{
}

Resource::~Resource()
{
    // Tasks hold a reference to their resource, so a request still attached
    // here was never run to its end; wait for whoever completes it.
    if (m_loaderState && !m_loaderState->future.is_ready())
        m_loaderState->future.wait();
}

void Resource::Load()
{
    if (m_manager != nullptr)
        m_manager->RequestLoad(IntrusivePtr<Resource>(this));
}

void Resource::Unload()
{
    if (m_manager != nullptr)
        m_manager->Unload(IntrusivePtr<Resource>(this));
}

const char* Resource::GetStateName(ResourceState state) noexcept
{
    static const char* const NAMES[] = {"[Unloaded]", "[Preparing]", "[Prepared]",
                                        "[Loading]",  "[Loaded]",    "[Unloading]"};
    const int32_t index = static_cast<int32_t>(state);
    return index >= 0 && index < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])) ? NAMES[index]
                                                                                        : nullptr;
}

bool Resource::CompleteStep(ResourceState from, ResourceState to) noexcept
{
    return m_state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

SharedPtr<Resource::LoaderState> Resource::GetLoaderState() const
{
    boost::lock_guard<boost::mutex> lock(ResourceLoadWorker::LoaderStateMutex());
    return m_loaderState;
}

void ResourceLoader::Prepare(IntrusivePtr<Resource>) {}

void ResourceLoader::Load(IntrusivePtr<Resource>) {}

void ResourceLoader::Unload(IntrusivePtr<Resource>) {}

bool ResourceLoader::ReadLogSwitch()
{
    bool log = false;
    if (Config* config = Config::Instance())
        config->GetValue<bool>("resource_log", log, false);
    return log;
}
} // namespace Varn
