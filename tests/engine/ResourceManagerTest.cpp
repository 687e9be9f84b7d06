// labels: unit
// Resource managers: filing resources by handle (duplicates keep the first),
// lookups, waited and background requests through the shared worker, the
// request recording, the walks over every resource, the choice of loader and
// the manager's end; opening files across the Ogre resource groups.
//
// Every wait is bounded: a fault fails the test instead of hanging it.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::Resource;
using Varn::ResourceLoader;
using Varn::ResourceLoadWorker;
using Varn::ResourceManager;
using Varn::ResourceState;

constexpr auto WAIT = std::chrono::seconds(10);

uint32_t Hash(const char* name)
{
    return Varn::IdString(name).GetValue();
}

// A latch the test opens; a loader step waits at it until then (or until the
// timeout, which the test then sees as a step that never finished).
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    bool Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_opened.wait_for(lock, WAIT, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// A worker-kind loader that counts its steps and completes each of them;
// with a gate, Load waits at it first. Tells the test when it is destroyed.
class CountingLoader : public ResourceLoader
{
public:
    explicit CountingLoader(Gate* gate = nullptr, std::atomic<bool>* destroyed = nullptr)
        : m_gate(gate), m_destroyed(destroyed)
    {
    }
    ~CountingLoader() override
    {
        if (m_destroyed != nullptr)
            m_destroyed->store(true);
    }

    void Prepare(IntrusivePtr<Resource> resource) override
    {
        ++prepares;
        resource->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
    }
    void Load(IntrusivePtr<Resource> resource) override
    {
        started.store(true);
        if (m_gate != nullptr && !m_gate->Pass())
            return;
        ++loads;
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
    void Unload(IntrusivePtr<Resource> resource) override
    {
        ++unloads;
        resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
    }

    std::atomic<int> prepares{0};
    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    std::atomic<bool> started{false};

private:
    Gate* m_gate;
    std::atomic<bool>* m_destroyed;
};

// Switches the optional logs for one test and back.
class LogSwitch
{
public:
    explicit LogSwitch(bool on) : m_was(Varn::enable_logs) { Varn::enable_logs = on; }
    ~LogSwitch() { Varn::enable_logs = m_was; }

private:
    bool m_was;
};

class ResourceManagerTest : public testing::Test
{
protected:
    ResourceManagerTest()
        : m_worker(new ResourceLoadWorker(1)), m_manager(new ResourceManager(m_worker)),
          m_loader(new CountingLoader())
    {
        m_manager->SetLoader(m_loader);
    }
    ~ResourceManagerTest() override { delete m_manager; }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    ResourceManager* m_manager;
    CountingLoader* m_loader; // owned by the manager
};

TEST_F(ResourceManagerTest, NewResourcesAreUnloadedAndFiledUnderTheirNameHash)
{
    IntrusivePtr<Resource> resource = m_manager->CreateResource("scripts/new.lua");
    ASSERT_NE(nullptr, resource.get());
    EXPECT_EQ(ResourceState::Unloaded, resource->GetState());
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(resource->IsLoading());
    EXPECT_FALSE(resource->GetLoaderState());
    EXPECT_EQ(nullptr, resource->GetLoader());
    EXPECT_EQ(m_manager, resource->GetManager());
    EXPECT_EQ("scripts/new.lua", std::string(resource->GetName().c_str()));
    EXPECT_EQ(Hash("scripts/new.lua"), resource->GetHandle());
    EXPECT_EQ(resource.get(), m_manager->Find(resource->GetHandle()).get());
    // Creating files the name's text with its hash.
    EXPECT_EQ("scripts/new.lua", std::string(Varn::IdString::GetString(resource->GetHandle())));

    EXPECT_STREQ("[Unloaded]", Resource::GetStateName(ResourceState::Unloaded));
    EXPECT_STREQ("[Loaded]", Resource::GetStateName(static_cast<ResourceState>(4)));
    EXPECT_STREQ("[Unloading]", Resource::GetStateName(ResourceState::Unloading));
    EXPECT_EQ(nullptr, Resource::GetStateName(static_cast<ResourceState>(6)));
    EXPECT_EQ(nullptr, Resource::GetStateName(static_cast<ResourceState>(-1)));
}

TEST_F(ResourceManagerTest, ADuplicateNameKeepsTheFirstResourceAndIsLogged)
{
    const std::string line =
        "engine/varn/resource/ResourceManager:45 - Error: duplicated resource handle entry "
        "for: `meshes/twice.mesh` collided with: `meshes/twice.mesh`";
    IntrusivePtr<Resource> first = m_manager->CreateResource("meshes/twice.mesh");
    std::string before = VarnTest::LogText();
    IntrusivePtr<Resource> second;
    {
        LogSwitch logs(true);
        second = m_manager->CreateResource("meshes/twice.mesh");
    }
    std::string log = VarnTest::LogSince(before);
    ASSERT_NE(nullptr, second.get());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first.get(), m_manager->Find(Hash("meshes/twice.mesh")).get());
    EXPECT_NE(std::string::npos, log.find(line)) << log;

    // The refused resource is still a working resource of this manager, only
    // not filed; AddResource of it changes nothing either.
    m_manager->AddResource(second);
    EXPECT_EQ(first.get(), m_manager->Find(Hash("meshes/twice.mesh")).get());
    Varn::Vector<Varn::UtfString> names;
    m_manager->GetResourceNames(names);
    EXPECT_EQ(1u, names.size());

    // Without the optional logs the collision is silent.
    before = VarnTest::LogText();
    {
        LogSwitch logs(false);
        m_manager->CreateResource("meshes/twice.mesh");
    }
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("duplicated resource")) << log;
}

TEST_F(ResourceManagerTest, UnknownHandlesFindAndRequestNothing)
{
    const uint32_t unknown = Hash("scripts/never_created.lua");
    EXPECT_EQ(nullptr, m_manager->Find(unknown).get());
    EXPECT_EQ(nullptr, m_manager->Load(unknown).get());
    EXPECT_EQ(nullptr, m_manager->LoadAsync(unknown).get());
    EXPECT_EQ(nullptr, m_manager->Prepare(unknown).get());
    m_manager->Unload(unknown);
    m_manager->RequestLoad(IntrusivePtr<Resource>());
    m_manager->SetRecordRequests(true);
    EXPECT_EQ(nullptr, m_manager->Load(unknown).get());

    // Only the load of a filed resource ran a step and was recorded.
    m_manager->Load(m_manager->CreateResource("scripts/known.lua")->GetHandle());
    EXPECT_EQ(0, m_loader->prepares.load());
    EXPECT_EQ(1, m_loader->loads.load());
    EXPECT_EQ(0, m_loader->unloads.load());
    EXPECT_EQ(1u, m_manager->GetRequestList().size());
}

TEST_F(ResourceManagerTest, RequestsByHandleMoveTheFiledResource)
{
    IntrusivePtr<Resource> resource = m_manager->CreateResource("textures/wall.dds");
    const uint32_t handle = resource->GetHandle();

    EXPECT_EQ(resource.get(), m_manager->Prepare(handle).get());
    EXPECT_EQ(ResourceState::Prepared, resource->GetState());
    EXPECT_EQ(resource.get(), m_manager->Load(handle).get());
    EXPECT_TRUE(resource->IsLoaded());
    // Loaded already: a second load runs no step.
    EXPECT_EQ(resource.get(), m_manager->Load(handle).get());
    m_manager->Unload(handle);
    EXPECT_EQ(ResourceState::Unloaded, resource->GetState());
    // Unloading keeps it filed, ready to load again.
    EXPECT_EQ(resource.get(), m_manager->Find(handle).get());
    m_manager->Load(handle);
    EXPECT_TRUE(resource->IsLoaded());

    EXPECT_EQ(1, m_loader->prepares.load());
    EXPECT_EQ(2, m_loader->loads.load());
    EXPECT_EQ(1, m_loader->unloads.load());
}

TEST_F(ResourceManagerTest, ABackgroundLoadReturnsAtOnceAndALaterLoadWaitsForIt)
{
    Gate gate;
    CountingLoader* blocking = new CountingLoader(&gate);
    m_manager->SetLoader(blocking);
    IntrusivePtr<Resource> resource = m_manager->CreateResource("meshes/slow.mesh");
    m_manager->SetRecordRequests(true);

    EXPECT_EQ(resource.get(), m_manager->LoadAsync(resource->GetHandle()).get());
    EXPECT_EQ(ResourceState::Loading, resource->GetState());
    ASSERT_TRUE(VarnTest::Eventually([&] { return blocking->started.load(); }));

    std::promise<void> loaded;
    std::future<void> done = loaded.get_future();
    std::thread waiter(
        [&]
        {
            m_manager->Load(resource->GetHandle());
            loaded.set_value();
        });
    EXPECT_EQ(std::future_status::timeout, done.wait_for(std::chrono::milliseconds(100)));
    EXPECT_FALSE(resource->IsLoaded());
    gate.Open();
    EXPECT_EQ(std::future_status::ready, done.wait_for(WAIT));
    waiter.join();
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(1, blocking->loads.load());
    // Only the waited load was recorded.
    EXPECT_EQ(1u, m_manager->GetRequestList().size());
}

TEST_F(ResourceManagerTest, RecordingAppendsEveryWaitedLoad)
{
    IntrusivePtr<Resource> resource = m_manager->CreateResource("scripts/recorded.lua");
    IntrusivePtr<Resource> other = m_manager->CreateResource("scripts/other.lua");
    EXPECT_FALSE(m_manager->IsRecordingRequests());
    m_manager->Load(other->GetHandle());
    EXPECT_TRUE(m_manager->GetRequestList().empty());

    m_manager->SetRecordRequests(true);
    m_manager->Load(resource->GetHandle());
    m_manager->Load(resource->GetHandle());
    m_manager->LoadAsync(other);
    m_manager->LoadAsync(resource->GetHandle());
    other->Load();
    m_manager->SetRecordRequests(false);
    m_manager->Load(other->GetHandle());

    const Varn::Vector<uint32_t> list = m_manager->GetRequestList();
    const std::vector<uint32_t> recorded(list.begin(), list.end());
    EXPECT_EQ((std::vector<uint32_t>{Hash("scripts/recorded.lua"), Hash("scripts/recorded.lua"),
                                     Hash("scripts/other.lua")}),
              recorded);
}

TEST_F(ResourceManagerTest, ResourceNamesAreAppended)
{
    for (const char* name : {"fonts/a.fontdef", "fonts/b.fontdef", "fonts/c.fontdef"})
        m_manager->CreateResource(name);
    Varn::Vector<Varn::UtfString> names;
    names.push_back("kept");
    m_manager->GetResourceNames(names);
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ("kept", std::string(names[0].c_str()));
    std::vector<std::string> added;
    for (size_t i = 1; i < names.size(); ++i)
        added.emplace_back(names[i].c_str());
    std::sort(added.begin(), added.end());
    EXPECT_EQ((std::vector<std::string>{"fonts/a.fontdef", "fonts/b.fontdef", "fonts/c.fontdef"}), added);
}

TEST_F(ResourceManagerTest, LoadAllAndUnloadAllWalkEveryResource)
{
    std::vector<IntrusivePtr<Resource>> resources;
    for (const char* name : {"walk/a", "walk/b", "walk/c"})
        resources.push_back(m_manager->CreateResource(name));
    m_manager->SetRecordRequests(true);
    m_manager->LoadAll();
    for (const IntrusivePtr<Resource>& resource : resources)
        EXPECT_TRUE(resource->IsLoaded()) << resource->GetName().c_str();
    EXPECT_EQ(3, m_loader->loads.load());
    EXPECT_EQ(3u, m_manager->GetRequestList().size());

    m_manager->UnloadAll();
    for (const IntrusivePtr<Resource>& resource : resources)
        EXPECT_EQ(ResourceState::Unloaded, resource->GetState()) << resource->GetName().c_str();
    EXPECT_EQ(3, m_loader->unloads.load());

    // A walk over an empty manager does nothing.
    ResourceManager empty(m_worker);
    empty.LoadAll();
    empty.UnloadAll();
}

TEST_F(ResourceManagerTest, TheResourcesOwnLoaderServesItsRequests)
{
    CountingLoader own;
    IntrusivePtr<Resource> overridden = m_manager->CreateResource("materials/atlas.material", &own);
    IntrusivePtr<Resource> later = m_manager->CreateResource("materials/plain.material");
    EXPECT_EQ(&own, overridden->GetLoader());
    later->SetLoader(&own);

    m_manager->Load(overridden->GetHandle());
    later->Load();
    m_manager->Unload(overridden);
    EXPECT_EQ(2, own.loads.load());
    EXPECT_EQ(1, own.unloads.load());
    EXPECT_EQ(0, m_loader->loads.load());
    EXPECT_EQ(0, m_loader->unloads.load());

    // A manager without a loader completes requests at once: nothing moves.
    ResourceManager bare(m_worker);
    IntrusivePtr<Resource> idle = bare.CreateResource("materials/idle.material");
    bare.Load(idle->GetHandle());
    EXPECT_EQ(ResourceState::Unloaded, idle->GetState());
}

TEST_F(ResourceManagerTest, ResourcesLoadAndUnloadThroughTheirManager)
{
    IntrusivePtr<Resource> resource = m_manager->CreateResource("skeletons/self.skeleton");
    m_manager->SetRecordRequests(true);
    resource->Load();
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(1u, m_manager->GetRequestList().size());
    resource->Unload();
    EXPECT_EQ(ResourceState::Unloaded, resource->GetState());
    EXPECT_EQ(1, m_loader->loads.load());
    EXPECT_EQ(1, m_loader->unloads.load());
}

TEST_F(ResourceManagerTest, SettingALoaderReplacesAndDeletesTheOldOne)
{
    std::atomic<bool> firstGone{false};
    std::atomic<bool> secondGone{false};
    ResourceManager* manager = new ResourceManager(m_worker);
    manager->SetLoader(new CountingLoader(nullptr, &firstGone));
    EXPECT_FALSE(firstGone.load());
    CountingLoader* second = new CountingLoader(nullptr, &secondGone);
    manager->SetLoader(second);
    EXPECT_TRUE(firstGone.load());
    EXPECT_EQ(second, manager->GetLoader());
    manager->SetLoader(second);
    EXPECT_FALSE(secondGone.load());

    // The manager's references are its table's: a resource outlives it while
    // held elsewhere.
    IntrusivePtr<Resource> held = manager->CreateResource("kept/alive");
    delete manager;
    EXPECT_TRUE(secondGone.load());
    EXPECT_EQ("kept/alive", std::string(held->GetName().c_str()));
}

TEST_F(ResourceManagerTest, ABackgroundLoadStillQueuedFinishesBeforeItsLoaderGoes)
{
    // The worker outlives the manager: its loader must not go while one of
    // its steps is still to run.
    Gate gate;
    std::atomic<bool> gone{false};
    ResourceManager* manager = new ResourceManager(m_worker);
    CountingLoader* blocking = new CountingLoader(&gate, &gone);
    manager->SetLoader(blocking);
    IntrusivePtr<Resource> resource = manager->CreateResource("meshes/late.mesh");
    manager->LoadAsync(resource);
    ASSERT_TRUE(VarnTest::Eventually([&] { return blocking->started.load(); }));

    std::thread destroyer([manager] { delete manager; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(gone.load());
    gate.Open();
    destroyer.join();
    EXPECT_TRUE(gone.load());
    EXPECT_TRUE(resource->IsLoaded());
}

// Files in temporary directories mounted as FileSystem resource groups.
class ResourceStreamTest : public testing::Test
{
protected:
    static std::string WriteFile(const std::string& dir, const char* name, const char* text)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    static void Mount(const std::string& dir, const char* group, bool globalPool = true)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(group, globalPool);
        groups.addResourceLocation(dir, "FileSystem", group);
        groups.initialiseResourceGroup(group);
    }

    static std::string ReadAll(const IntrusivePtr<Varn::OgreDataStream>& stream)
    {
        std::string text(static_cast<size_t>(stream->GetSize()), '\0');
        text.resize(static_cast<size_t>(stream->Read(&text[0], static_cast<int32_t>(text.size()))));
        return text;
    }
};

TEST_F(ResourceStreamTest, FilesAreFoundInAnyGroupOfTheGlobalPool)
{
    VarnTest::HeadlessOgre ogre;
    const std::string first = VarnTest::MakeTempDir("streams_first");
    const std::string second = VarnTest::MakeTempDir("streams_second");
    const std::string hidden = VarnTest::MakeTempDir("streams_hidden");
    WriteFile(first, "first.txt", "in the first group");
    WriteFile(second, "second.txt", "in the second group");
    WriteFile(first, "both.txt", "first copy");
    WriteFile(second, "both.txt", "second copy");
    WriteFile(hidden, "hidden.txt", "outside the pool");
    Mount(first, "StreamsFirst");
    Mount(second, "StreamsSecond");
    Mount(hidden, "StreamsHidden", false);

    const std::string before = VarnTest::LogText();
    IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream("second.txt");
    ASSERT_NE(nullptr, stream.get());
    EXPECT_EQ("in the second group", ReadAll(stream));
    stream = Varn::OpenResourceStream("first.txt");
    ASSERT_NE(nullptr, stream.get());
    EXPECT_EQ("in the first group", ReadAll(stream));
    // A name held twice: the copy of the group Ogre lists first.
    stream = Varn::OpenResourceStream("both.txt");
    ASSERT_NE(nullptr, stream.get());
    const Ogre::StringVector listed = Ogre::ResourceGroupManager::getSingleton().getResourceGroups();
    const bool firstListedFirst = std::find(listed.begin(), listed.end(), "StreamsFirst") <
                                  std::find(listed.begin(), listed.end(), "StreamsSecond");
    EXPECT_EQ(firstListedFirst ? "first copy" : "second copy", ReadAll(stream));
    // A group outside the pool is among the other groups searched.
    stream = Varn::OpenResourceStream("hidden.txt");
    ASSERT_NE(nullptr, stream.get());
    EXPECT_EQ("outside the pool", ReadAll(stream));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("ResourceManager"))
        << "found files log nothing";
    stream = nullptr;
}

TEST_F(ResourceStreamTest, NamesNoGroupHoldsAreNullAndLogged)
{
    VarnTest::HeadlessOgre ogre;
    const std::string dir = VarnTest::MakeTempDir("streams_missing");
    WriteFile(dir, "present.txt", "here");
    Mount(dir, "StreamsMissing");

    // Loose files are case-sensitive; Ogre refuses the empty name with an
    // exception, which ends the search.
    LogSwitch logs(true);
    const struct
    {
        const char* name;
        const char* logged;
    } cases[] = {
        {"absent.txt", "engine/varn/resource/ResourceManager:260 - Resource not found: absent.txt\n"},
        {"present.TXT", "engine/varn/resource/ResourceManager:260 - Resource not found: present.TXT\n"},
        {"", "engine/varn/resource/ResourceManager:260 - "}};
    for (const auto& c : cases)
    {
        const std::string before = VarnTest::LogText();
        EXPECT_EQ(nullptr, Varn::OpenResourceStream(c.name).get()) << c.name;
        const std::string log = VarnTest::LogSince(before);
        const size_t at = log.find(c.logged);
        EXPECT_NE(std::string::npos, at) << c.name << ": " << log;
        EXPECT_EQ(std::string::npos, log.find(c.logged, at + 1)) << "one line: " << log;
    }

    const std::string before = VarnTest::LogText();
    {
        LogSwitch quiet(false);
        EXPECT_EQ(nullptr, Varn::OpenResourceStream("absent.txt").get());
    }
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("Resource not found")) << "logs are off";
}

TEST_F(ResourceStreamTest, WithoutAnOgreRootNothingIsFound)
{
    ASSERT_EQ(nullptr, Ogre::ResourceGroupManager::getSingletonPtr());
    EXPECT_EQ(nullptr, Varn::OpenResourceStream("anything.txt").get());
}
} // namespace
