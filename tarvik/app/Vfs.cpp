#include "tarvik/app/Vfs.h"

#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "tarvik/physics/CollisionGroups.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/gui/GuiManager.h"
#include "varn/ogre/ContentArchive.h"
#include "varn/ogre/MultiArchive.h"
#include "varn/user/UserServices.h"

#include <OgreArchiveManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

namespace Tarvik
{
namespace
{
const char* const FILE_SYSTEM_TYPE = "FileSystem";
const char* const LOAD_ORDER_KEY = "load_order";
const char* const DEFAULT_LOAD_ORDER = "pak,dir";
const char* const PACKS_DIRECTORY = "packs";

// Process-wide, never reset: group names stay unique for the whole run.
std::atomic<int32_t> g_contentGroups(0);
std::atomic<int32_t> g_workshopGroups(0);

Varn::IntrusivePtr<Varn::Config> GetConfig()
{
    return Varn::Config::Acquire();
}

Varn::UtfString ConfigText(const char* key, const char* def)
{
    Varn::UtfString value;
    GetConfig()->GetString(key, value, Varn::UtfString(def));
    return value;
}

// The archive types of the mounts, registered with Ogre before a location
// names them (registering again replaces the same factory).
void RegisterArchiveFactories(bool content)
{
    static Varn::BackwardMultiArchiveFactory s_multiFactory;
    Ogre::ArchiveManager& archives = Ogre::ArchiveManager::getSingleton();
    archives.addArchiveFactory(&s_multiFactory);
    if (content)
        archives.addArchiveFactory(&Varn::ContentArchiveFactory::Instance());
}

// Where late content could lead outside its directory through a link, or
// hand over a file above the size, the pack is left out (and logged).
bool IsSafeContentPack(const Varn::UtfString& path, int64_t maxSize)
{
    struct stat info;
    const char* reason = nullptr;
    if (lstat(path.c_str(), &info) != 0)
        reason = "cannot be read";
    else if (S_ISLNK(info.st_mode))
        reason = "a link";
    else if (!S_ISREG(info.st_mode))
        reason = "not a regular file";
    else if (info.st_size > maxSize)
        reason = "too large";
    if (reason == nullptr)
        return true;
    Varn::Log(("Content pack refused (" + Varn::UtfString(reason) + "): " + path).c_str(), VARN_SOURCE,
              __LINE__);
    return false;
}

void LogWhenEnabled(const Varn::UtfString& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

Varn::UtfString Join(const Varn::UtfString& left, const Varn::UtfString& right)
{
    Varn::UtfString joined = left;
    Varn::NativeFileUtils::AppendPath(joined, right);
    Varn::NativeFileUtils::ToNativePath(joined);
    return joined;
}

// The packs of a directory, not descending into subdirectories: the paths of
// the platform's packs, sorted by bytes so the last one has the priority.
Varn::Vector<Varn::UtfString> ListPacks(const Varn::UtfString& directory)
{
    Varn::UtfString type;
    Varn::UtfString extension;
    Vfs::GetPackArchiveType(type, extension);
    Varn::DirectoryListing listing;
    Varn::NativeFileUtils::ListDirectory(directory, listing, false);
    Varn::Vector<Varn::UtfString> packs;
    for (const auto& entry : listing)
    {
        for (const Varn::UtfString& name : entry.second.files)
        {
            if (Vfs::IsPackForPlatform(name, extension))
                packs.push_back(Join(directory, name));
        }
    }
    std::sort(packs.begin(), packs.end(),
              [](const Varn::UtfString& a, const Varn::UtfString& b)
              { return std::string(a.c_str(), a.size()) < std::string(b.c_str(), b.size()); });
    return packs;
}

struct LocationParts
{
    Varn::UtfString directoryPart;
    Varn::UtfString packPart;
    Varn::Vector<Varn::UtfString> directories;
    size_t packCount = 0;
};

LocationParts BuildParts(const Varn::UtfString& directoryName, const Varn::UtfString& appDirectory,
                         const Varn::UtfString& mountName)
{
    LocationParts parts;
    const Varn::UtfString base = Join(appDirectory, directoryName);
    const Varn::UtfString platform = Join(appDirectory, directoryName + "_" + Vfs::PLATFORM_NAME);
    const Varn::UtfString variant = ConfigText("variant", "");
    parts.directories.push_back(base);
    if (!variant.empty())
        parts.directories.push_back(base + "_" + variant);
    parts.directories.push_back(platform);
    if (!variant.empty())
        parts.directories.push_back(platform + "_" + variant);
    for (const Varn::UtfString& directory : parts.directories)
        parts.directoryPart += Vfs::LocationEntry(FILE_SYSTEM_TYPE, directory);

    Varn::UtfString packs = Join(appDirectory, PACKS_DIRECTORY);
    if (!mountName.empty())
        packs = Join(packs, mountName);
    Varn::UtfString type;
    Varn::UtfString extension;
    Vfs::GetPackArchiveType(type, extension);
    const Varn::Vector<Varn::UtfString> found = ListPacks(packs);
    for (const Varn::UtfString& pack : found)
        parts.packPart += Vfs::LocationEntry(type, pack);
    parts.packCount = found.size();
    return parts;
}

Varn::UtfString Compose(const LocationParts& parts, Vfs::LoadOrder order)
{
    switch (order)
    {
    case Vfs::LoadOrder::PAK:
        return parts.packPart;
    case Vfs::LoadOrder::DIR:
        return parts.directoryPart;
    case Vfs::LoadOrder::DIR_PAK:
        return parts.directoryPart + parts.packPart;
    case Vfs::LoadOrder::PAK_DIR:
    default:
        return parts.packPart + parts.directoryPart;
    }
}

bool IsFile(const Varn::UtfString& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t MaxContentFileSize()
{
    int64_t size = Vfs::DEFAULT_MAX_CONTENT_FILE_SIZE;
    GetConfig()->GetValue<int64_t>(Vfs::MAX_CONTENT_FILE_SIZE_KEY, size, Vfs::DEFAULT_MAX_CONTENT_FILE_SIZE);
    return size;
}
} // namespace

const char* const Vfs::PLATFORM_NAME = "win32";
const char* const Vfs::STARTUP_GROUP = "startup";
const char* const Vfs::GENERAL_GROUP = "General";
const char* const Vfs::WORKSHOP_GROUP_PREFIX = "workshop_";

bool Vfs::IsWorkshopGroup(const Varn::UtfString& group)
{
    const size_t length = std::strlen(WORKSHOP_GROUP_PREFIX);
    return group.size() > length && group.compare(0, length, WORKSHOP_GROUP_PREFIX) == 0;
}
const char* const Vfs::MAX_CONTENT_FILE_SIZE_KEY = "content_max_file_size";

Vfs::Vfs(Ogre::Root* root)
    // The listener files a group's resources with the engine's managers,
    // which need the renderer: a root without one only mounts.
    : m_root(root),
      m_converter(root != nullptr && root->getRenderSystem() != nullptr
                      ? new VersionedMapMaterialConverter(new MaterialLoader())
                      : nullptr),
      m_queue(std::make_shared<ContentQueue>())
{
}

Vfs::~Vfs() = default;

bool Vfs::ReadLoadOrder(LoadOrder& order)
{
    order = LoadOrder::PAK_DIR;
    const Varn::UtfString text = ConfigText(LOAD_ORDER_KEY, DEFAULT_LOAD_ORDER);
    const Varn::Vector<Varn::UtfString> pieces = Varn::Tokenize(text, ",", false);
    bool valid = false;
    if (pieces.size() == 1)
    {
        if (pieces[0] == "dir")
            order = LoadOrder::DIR, valid = true;
        else if (pieces[0] == "pak")
            order = LoadOrder::PAK, valid = true;
        else
            LogWhenEnabled("Invalid res loader", __LINE__);
    }
    else if (pieces.size() == 2)
    {
        if (pieces[0] == "dir" && pieces[1] == "pak")
            order = LoadOrder::DIR_PAK, valid = true;
        else if (pieces[0] == "pak" && pieces[1] == "dir")
            order = LoadOrder::PAK_DIR, valid = true;
        else
            LogWhenEnabled("Invalid resource loader. Only pak and dir are allowed.", __LINE__);
    }
    else
        LogWhenEnabled("Vfs initialization failed. 'load_order' config option is incorrect", __LINE__);
    if (!valid)
    {
        // Without its data the game cannot even show an error screen: the
        // default order is mounted instead.
        order = LoadOrder::PAK_DIR;
        Varn::Log(
            ("Error: 'load_order' \"" + text + "\" is not valid; \"" + DEFAULT_LOAD_ORDER + "\" is used")
                .c_str(),
            VARN_SOURCE, __LINE__);
    }
    return valid;
}

Varn::UtfString Vfs::LocationEntry(const Varn::UtfString& archiveType, const Varn::UtfString& path)
{
    const Ogre::String quoted = Varn::MultiArchive::QuoteItemPath(Ogre::String(path.c_str(), path.size()));
    return archiveType + ":" + Varn::UtfString(quoted.data(), quoted.size()) + ",";
}

void Vfs::BuildLocationList(Varn::UtfString& list, LoadOrder order, const Varn::UtfString& directoryName,
                            const Varn::UtfString& appDirectory, const Varn::UtfString& mountName)
{
    list = Compose(BuildParts(directoryName, appDirectory, mountName), order);
}

void Vfs::GetPackArchiveType(Varn::UtfString& archiveType, Varn::UtfString& extension)
{
    const Varn::UtfString platform(PLATFORM_NAME);
    archiveType = "FastZip";
    if (platform == "xbox360")
        extension = ".xzip";
    else if (platform == "ps3")
        extension = ".szip";
    else
        extension = ".zip";
}

bool Vfs::IsPackForPlatform(const Varn::UtfString& fileName, const Varn::UtfString& extension)
{
    // Only a name that ends in the extension is a pack: "notes.zip.txt" and
    // "a.zip.off" are not.
    if (extension.empty() || fileName.size() <= extension.size() ||
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    if (fileName.find(PLATFORM_NAME) != Varn::UtfString::npos)
        return true;
    for (const char* other : {"ps4", "xbone", "winRT"})
    {
        if (fileName.find(other) != Varn::UtfString::npos)
            return false;
    }
    return true;
}

bool Vfs::MountArchives(const Varn::UtfString& appDirectory)
{
    LoadOrder order;
    const bool valid = ReadLoadOrder(order);
    const LocationParts engine = BuildParts("data_engine", appDirectory, "engine");
    const LocationParts startup = BuildParts("data_startup", appDirectory, "startup");
    Varn::Vector<Varn::UtfString> directories = engine.directories;
    directories.insert(directories.end(), startup.directories.begin(), startup.directories.end());
    // The start-up data overrides the engine data.
    MountGroup(STARTUP_GROUP, Compose(engine, order) + "," + Compose(startup, order), directories,
               engine.packCount + startup.packCount > 0);
    return valid;
}

bool Vfs::MountData(const Varn::UtfString& appDirectory, const std::function<void()>& beforeInitialise,
                    const std::function<void()>& afterInitialise)
{
    LoadOrder order;
    const bool valid = ReadLoadOrder(order);
    const LocationParts data = BuildParts("data", appDirectory, Varn::UtfString());
    // The game's collision groups and navigation cost types take their ids
    // in the order of their lists, before any script of the game data can
    // name one first.
    RegisterCollisionGroups();
    RegisterNavigationCostTypes();
    MountGroup(GENERAL_GROUP, Compose(data, order), data.directories, data.packCount > 0, beforeInitialise,
               afterInitialise);
    return valid;
}

void Vfs::MountGroup(const Varn::UtfString& group, const Varn::UtfString& list,
                     const Varn::Vector<Varn::UtfString>& directories, bool hasPacks,
                     const std::function<void()>& beforeInitialise,
                     const std::function<void()>& afterInitialise)
{
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        m_groups.push_back(MountedGroup{group, list, directories, hasPacks});
    }
    LogWhenEnabled("Vfs: group " + group + " mounted from " + list, __LINE__);
    if (m_root == nullptr)
        return;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    try
    {
        RegisterArchiveFactories(group != STARTUP_GROUP && group != GENERAL_GROUP);
        if (!groups.resourceGroupExists(group.c_str()))
            groups.createResourceGroup(group.c_str());
        groups.addResourceLocation(list.c_str(), Varn::MultiArchive::TYPE_NAME, group.c_str(), true);
        if (m_converter)
            m_converter->CreateGroupResources(group);
        if (beforeInitialise)
            beforeInitialise();
        groups.initialiseResourceGroup(group.c_str());
        // The frame-pack index lives in the start-up data; the materials it
        // names are bound as each group brings them, before any loads.
        if (group == STARTUP_GROUP)
        {
            TextureFramePacksLoader::LoadIndexFile(m_framePacks, STARTUP_GROUP);
            // The GUI lays its items out by these sizes before their
            // textures load; only the start-up data's file counts.
            if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
                Varn::LoadGuiMetadataFile(gui->GetMetaCache(), STARTUP_GROUP);
        }
        m_framePacks.BindMaterials();
        if (afterInitialise)
            afterInitialise();
        // The start-up data's resources load with the game data's: the
        // material builders that loading starts take their templates from
        // "General".
        if (m_converter && group != STARTUP_GROUP)
            m_converter->LoadGroupResources(group);
    }
    catch (const std::exception& error)
    {
        Varn::Log(("Error: group " + group + " not mounted: " + error.what()).c_str(), VARN_SOURCE, __LINE__);
    }
}

bool Vfs::RefuseWorkshopFile(const std::string& name, std::string& reason)
{
    // The same test as the mission's start makes of its framework scripts.
    if (("/" + name).find("/framework/") != std::string::npos)
    {
        reason = "a framework script";
        return true;
    }
    const Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
        return false;
    for (const char* own : {STARTUP_GROUP, GENERAL_GROUP})
    {
        if (groups->resourceGroupExists(own) && groups->resourceExists(own, name))
        {
            reason = std::string("replaces a file of the group ") + own;
            return true;
        }
    }
    return false;
}

bool Vfs::WatchWorkshopItems()
{
    // The services may call back after the file system is gone: the callback
    // holds the queue, not the file system.
    const std::shared_ptr<ContentQueue> queue = m_queue;
    if (Varn::Workshop* workshop = Varn::UserServices::GetWorkshop())
        workshop->ScanSubscribedItems(
            [queue](const Varn::UtfString& directory)
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                queue->workshop.push_back(directory);
            });
    MountPendingWorkshopItems();
    return true;
}

bool Vfs::WatchDlc()
{
    const std::shared_ptr<ContentQueue> queue = m_queue;
    if (Varn::DownloadableContent* content = Varn::UserServices::GetDownloadableContent())
        content->SetContentCallback(
            [queue](const Varn::UtfString& directory)
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                queue->content.push_back(directory);
            });
    MountPendingDlc();
    return true;
}

void Vfs::QueueWorkshopDirectory(const Varn::UtfString& directory)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->workshop.push_back(directory);
}

void Vfs::QueueDlcDirectory(const Varn::UtfString& directory)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->content.push_back(directory);
}

void Vfs::MountPendingDlc()
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    if (m_queue->content.empty())
        return;
    Varn::UtfString type;
    Varn::UtfString extension;
    GetPackArchiveType(type, extension);
    const int64_t maxSize = MaxContentFileSize();
    for (const Varn::UtfString& directory : m_queue->content)
    {
        LogWhenEnabled("DLC Item : " + directory, __LINE__);
        Varn::UtfString list = LocationEntry(Varn::ContentArchive::TYPE_NAME, directory);
        // The content's packs override its loose files, whatever the load order.
        const Varn::UtfString packsDirectory = Join(directory, PACKS_DIRECTORY);
        struct stat info;
        const bool linkedPacks = lstat(packsDirectory.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (linkedPacks)
            Varn::Log(("Content pack refused (a link): " + packsDirectory).c_str(), VARN_SOURCE, __LINE__);
        Varn::Vector<Varn::UtfString> packs;
        for (const Varn::UtfString& pack :
             linkedPacks ? Varn::Vector<Varn::UtfString>() : ListPacks(packsDirectory))
        {
            if (IsSafeContentPack(pack, maxSize))
                packs.push_back(pack);
        }
        for (const Varn::UtfString& pack : packs)
            list += LocationEntry(type, pack);
        LogWhenEnabled("DLC FileSystem : " + list, __LINE__);
        const Varn::UtfString group = Varn::UtfString::Format("dlc_%d", ++g_contentGroups);
        Varn::ContentPolicy policy;
        policy.m_maxFileSize = maxSize;
        Varn::ContentArchiveFactory::Instance().SetPolicy(policy);
        MountGroup(group, list, Varn::Vector<Varn::UtfString>(1, directory), !packs.empty());
    }
    m_queue->content.clear();
}

void Vfs::MountPendingWorkshopItems()
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    if (m_queue->workshop.empty())
        return;
    Varn::UtfString list;
    for (const Varn::UtfString& directory : m_queue->workshop)
    {
        LogWhenEnabled("Workshop Item : " + directory, __LINE__);
        // Workshop items get no packs: their packs are not read.
        list += LocationEntry(Varn::ContentArchive::TYPE_NAME, directory);
    }
    LogWhenEnabled("Workshop FileSystem : " + list, __LINE__);
    const Varn::UtfString group = Varn::UtfString::Format("%s%d", WORKSHOP_GROUP_PREFIX, ++g_workshopGroups);
    Varn::ContentPolicy policy;
    policy.m_maxFileSize = MaxContentFileSize();
    policy.m_refuse = &Vfs::RefuseWorkshopFile;
    Varn::ContentArchiveFactory::Instance().SetPolicy(policy);
    MountGroup(group, list, m_queue->workshop, false);
    m_queue->workshop.clear();
}

bool Vfs::HasPendingContent() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return !m_queue->workshop.empty() || !m_queue->content.empty();
}

Varn::UtfString Vfs::GetLocationList(const Varn::UtfString& group) const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    for (const MountedGroup& mounted : m_groups)
    {
        if (mounted.name == group)
            return mounted.list;
    }
    return Varn::UtfString();
}

Varn::Vector<Varn::UtfString> Vfs::GetMountedGroups() const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    Varn::Vector<Varn::UtfString> names;
    for (const MountedGroup& mounted : m_groups)
        names.push_back(mounted.name);
    return names;
}

bool Vfs::HasData() const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    for (const MountedGroup& mounted : m_groups)
    {
        if (mounted.name != STARTUP_GROUP && mounted.name != GENERAL_GROUP)
            continue;
        if (mounted.hasPacks)
            return true;
        for (const Varn::UtfString& directory : mounted.directories)
        {
            if (Varn::NativeFileUtils::IsDirectory(directory))
                return true;
        }
    }
    return false;
}

bool Vfs::ReadLooseFile(const Varn::UtfString& group, const Varn::UtfString& name,
                        Varn::UtfString& text) const
{
    if (!Varn::ContentArchive::IsPlainName(Ogre::String(name.c_str(), name.size())))
        return false;
    Varn::Vector<Varn::UtfString> directories;
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        for (const MountedGroup& mounted : m_groups)
        {
            if (mounted.name == group)
                directories = mounted.directories;
        }
    }
    for (auto it = directories.rbegin(); it != directories.rend(); ++it)
    {
        const Varn::UtfString path = Join(*it, name);
        if (!IsFile(path))
            continue;
        std::ifstream file(path.c_str(), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        if (!file.good() && !file.eof())
            return false;
        const std::string read = content.str();
        text = Varn::UtfString(read.data(), read.size());
        return true;
    }
    return false;
}
} // namespace Tarvik
