#include "varn/resource/ResourceManager.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/container/UnorderedMap.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceLoaderState.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_lock_guard.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <exception>

namespace Varn
{
namespace
{
// Reports of this unit name it with fixed line numbers.
constexpr const char* REPORT_SOURCE = "engine/varn/resource/ResourceManager";
constexpr int32_t DUPLICATE_LINE = 45;
constexpr int32_t STREAM_LINE = 260;

constexpr size_t REQUEST_LIST_RESERVE = 512;

typedef boost::shared_lock_guard<boost::shared_mutex> SharedLock;
typedef boost::lock_guard<boost::shared_mutex> ExclusiveLock;

void LogStreamFailure(const char* what, const UtfString& name)
{
    if (!enable_logs)
        return;
    UtfString message(what);
    message += name;
    Log(message.c_str(), REPORT_SOURCE, STREAM_LINE);
}
} // namespace

struct ResourceManager::Table : UnorderedMap<uint32_t, IntrusivePtr<Resource>>
{
};

ResourceManager::ResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker)
    : m_loader(nullptr), m_resources(new Table()), m_worker(worker), m_recordRequests(false),
      m_requestListMutex(new boost::mutex()), m_requestList(), m_tableLock(new boost::shared_mutex())
{
    m_requestList.reserve(REQUEST_LIST_RESERVE);
}

ResourceManager::~ResourceManager()
{
    // A background load of one of our resources may still be queued on the
    // shared worker, which outlives us: its task would call the loader after
    // it is gone. Let every request that uses our loader finish first.
    if (m_loader != nullptr)
    {
        for (const auto& entry : *m_resources)
        {
            const Resource& resource = *entry.second;
            if (resource.GetLoader() != nullptr)
                continue;
            SharedPtr<Resource::LoaderState> record = resource.GetLoaderState();
            if (record)
                record->future.wait();
        }
    }
    delete m_loader;
    m_loader = nullptr;
    // The members go in reverse order: the worker before the table's
    // references to the resources.
}

void ResourceManager::SetLoader(ResourceLoader* loader)
{
    if (loader == m_loader)
        return;
    delete m_loader;
    m_loader = loader;
}

uint32_t ResourceManager::MakeHandle(const UtfString& name)
{
    return IdString(name).GetValue();
}

IntrusivePtr<Resource> ResourceManager::CreateResource(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Resource>(name, loader);
}

void ResourceManager::AddResource(const IntrusivePtr<Resource>& resource)
{
    if (resource.get() == nullptr)
        return;
    IntrusivePtr<Resource> present;
    {
        ExclusiveLock lock(*m_tableLock);
        auto inserted = m_resources->emplace(resource->GetHandle(), resource);
        if (!inserted.second)
            present = inserted.first->second;
    }
    if (present.get() != nullptr && enable_logs)
    {
        UtfString message("Error: duplicated resource handle entry for: `");
        message += present->GetName();
        message += "` collided with: `";
        message += resource->GetName();
        message += "`";
        Log(message.c_str(), REPORT_SOURCE, DUPLICATE_LINE);
    }
}

IntrusivePtr<Resource> ResourceManager::Find(uint32_t handle) const
{
    SharedLock lock(*m_tableLock);
    auto found = m_resources->find(handle);
    return found != m_resources->end() ? found->second : IntrusivePtr<Resource>();
}

ResourceLoader* ResourceManager::ChooseLoader(const Resource& resource) const noexcept
{
    ResourceLoader* own = resource.GetLoader();
    return own != nullptr ? own : m_loader;
}

void ResourceManager::RequestLoad(const IntrusivePtr<Resource>& resource)
{
    if (resource.get() == nullptr || m_worker.get() == nullptr)
        return;
    if (IsRecordingRequests())
    {
        const uint32_t hash = MakeHandle(resource->GetName());
        boost::lock_guard<boost::mutex> lock(*m_requestListMutex);
        m_requestList.push_back(hash);
    }
    m_worker->RequestLoad(resource, ChooseLoader(*resource), ResourceLoadWorker::PRIORITY_WAITED).wait();
}

IntrusivePtr<Resource> ResourceManager::Load(uint32_t handle)
{
    IntrusivePtr<Resource> resource = Find(handle);
    RequestLoad(resource);
    return resource;
}

void ResourceManager::LoadAsync(const IntrusivePtr<Resource>& resource)
{
    if (resource.get() == nullptr || m_worker.get() == nullptr)
        return;
    m_worker->RequestLoad(resource, ChooseLoader(*resource), ResourceLoadWorker::PRIORITY_BACKGROUND);
}

IntrusivePtr<Resource> ResourceManager::LoadAsync(uint32_t handle)
{
    IntrusivePtr<Resource> resource = Find(handle);
    LoadAsync(resource);
    return resource;
}

void ResourceManager::Prepare(const IntrusivePtr<Resource>& resource)
{
    if (resource.get() == nullptr || m_worker.get() == nullptr)
        return;
    m_worker->RequestPrepare(resource, ChooseLoader(*resource), ResourceLoadWorker::PRIORITY_WAITED).wait();
}

IntrusivePtr<Resource> ResourceManager::Prepare(uint32_t handle)
{
    IntrusivePtr<Resource> resource = Find(handle);
    Prepare(resource);
    return resource;
}

void ResourceManager::Unload(const IntrusivePtr<Resource>& resource)
{
    if (resource.get() == nullptr || m_worker.get() == nullptr)
        return;
    m_worker->RequestUnload(resource, ChooseLoader(*resource), ResourceLoadWorker::PRIORITY_WAITED).wait();
}

void ResourceManager::Unload(uint32_t handle)
{
    Unload(Find(handle));
}

void ResourceManager::LoadAll()
{
    SharedLock lock(*m_tableLock);
    for (const auto& entry : *m_resources)
        RequestLoad(entry.second);
}

void ResourceManager::UnloadAll()
{
    SharedLock lock(*m_tableLock);
    for (const auto& entry : *m_resources)
        Unload(entry.second);
}

void ResourceManager::GetResourceNames(Vector<UtfString>& names) const
{
    SharedLock lock(*m_tableLock);
    names.reserve(names.size() + m_resources->size());
    for (const auto& entry : *m_resources)
        names.push_back(entry.second->GetName());
}

Vector<uint32_t> ResourceManager::GetRequestList() const
{
    boost::lock_guard<boost::mutex> lock(*m_requestListMutex);
    return m_requestList;
}

IntrusivePtr<OgreDataStream> OpenResourceStream(const UtfString& name)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
    {
        LogStreamFailure("Resource not found: ", name);
        return IntrusivePtr<OgreDataStream>();
    }
    const Ogre::String file(name.c_str());
    Ogre::DataStreamPtr stream;
    try
    {
        const Ogre::StringVector groupNames = groups->getResourceGroups();
        for (const Ogre::String& group : groupNames)
        {
            if (!groups->isResourceGroupInGlobalPool(group))
                continue;
            // A group of the global pool that does not hold the name makes
            // Ogre search the other groups.
            stream = groups->openResource(file, group, nullptr, false);
            if (stream)
                break;
        }
    }
    catch (const std::exception& e)
    {
        LogStreamFailure(e.what(), UtfString());
        return IntrusivePtr<OgreDataStream>();
    }
    if (!stream)
    {
        LogStreamFailure("Resource not found: ", name);
        return IntrusivePtr<OgreDataStream>();
    }
    return IntrusivePtr<OgreDataStream>(new OgreDataStream(stream));
}
} // namespace Varn
