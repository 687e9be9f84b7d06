#include "varn/ogre/MicrocodeCache.h"
#include "varn/ogre/OgreDataStream.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreGpuProgramManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <OgreGL3PlusRenderSystem.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace Varn
{
namespace
{
const char* const GENERAL_GROUP = "General";
constexpr uint32_t NAME_LENGTH = 8;

using Microcode = Ogre::GpuProgramManager::Microcode;
using MicrocodeMap = std::map<Ogre::uint32, Microcode>;

// The manager keeps its entries to itself; reading and replacing them whole
// needs its protected members.
struct ManagerAccess : Ogre::GpuProgramManager
{
    static MicrocodeMap& Entries(Ogre::GpuProgramManager& manager)
    {
        return manager.*(&ManagerAccess::mMicrocodeCache);
    }
    static void SetDirty(Ogre::GpuProgramManager& manager, bool dirty)
    {
        manager.*(&ManagerAccess::mCacheDirty) = dirty;
    }
};

void LogLine(const char* text, int32_t line)
{
    if (enable_logs)
        Log(text, VARN_SOURCE, line);
}

[[noreturn]] void Malformed(const char* what)
{
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, what, "MicrocodeCache::Load");
}

uint32_t ReadUint32(Ogre::DataStream& stream)
{
    uint8_t bytes[4];
    if (stream.read(bytes, sizeof(bytes)) != sizeof(bytes))
        Malformed("microcode cache image ends early");
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void AppendUint32(std::string& image, uint32_t value)
{
    for (int32_t shift = 0; shift < 32; shift += 8)
        image.push_back(static_cast<char>((value >> shift) & 0xffu));
}

// Fails when fewer than count bytes are left in a stream of known size.
void RequireBytes(Ogre::DataStream& stream, uint32_t count)
{
    const size_t size = stream.size();
    if (size != 0 && (stream.tell() > size || count > size - stream.tell()))
        Malformed("microcode cache image ends early");
}

std::string EntryName(Ogre::uint32 id)
{
    char text[NAME_LENGTH + 1];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(id));
    return std::string(text, NAME_LENGTH);
}

Ogre::uint32 EntryId(const char* name)
{
    Ogre::uint32 id = 0;
    for (uint32_t i = 0; i < NAME_LENGTH; ++i)
    {
        const char c = name[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            Malformed("microcode cache entry name is not a program id");
        id = (id << 4) | digit;
    }
    return id;
}

// Whether the companion beside the cache names the current driver.
bool MadeByThisDriver(const std::string& cacheName, const std::string& group)
{
    const std::string companion = cacheName + MicrocodeCache::DRIVER_SUFFIX;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceExists(group, companion))
        return false;
    return groups.openResource(companion, group)->getAsString() == MicrocodeCache::GetDriverId();
}

// Clears the manager's cache, then reads the image entry by entry. A fault
// raises Ogre's exception and keeps the entries read before it.
void ReadImage(Ogre::DataStream& stream)
{
    Ogre::GpuProgramManager& manager = Ogre::GpuProgramManager::getSingleton();
    ManagerAccess::Entries(manager).clear();
    const uint32_t count = ReadUint32(stream);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t nameLength = ReadUint32(stream);
        if (nameLength != NAME_LENGTH)
            Malformed("microcode cache entry name is not a program id");
        char name[NAME_LENGTH];
        if (stream.read(name, NAME_LENGTH) != NAME_LENGTH)
            Malformed("microcode cache image ends early");
        const Ogre::uint32 id = EntryId(name);

        const uint32_t size = ReadUint32(stream);
        RequireBytes(stream, size);
        Microcode microcode = manager.createMicrocode(size);
        if (size != 0 && stream.read(microcode->getPtr(), size) != size)
            Malformed("microcode cache image ends early");
        manager.addMicrocodeToCache(id, microcode);
    }
    ManagerAccess::SetDirty(manager, false);
}

// The whole image of the manager's cache. The buffer grows with the cache:
// an image is never cut short.
std::string BuildImage()
{
    const MicrocodeMap& entries = ManagerAccess::Entries(Ogre::GpuProgramManager::getSingleton());
    size_t total = 4;
    for (const auto& entry : entries)
        total += 12 + NAME_LENGTH + entry.second->size();
    std::string image;
    image.reserve(total);
    AppendUint32(image, static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        AppendUint32(image, NAME_LENGTH);
        image += EntryName(entry.first);
        const Microcode& microcode = entry.second;
        AppendUint32(image, static_cast<uint32_t>(microcode->size()));
        image.append(reinterpret_cast<const char*>(microcode->getPtr()), microcode->size());
    }
    return image;
}

// Writes the bytes and closes the file; false when any of it failed.
} // namespace

const char* const MicrocodeCache::DRIVER_SUFFIX = ".driver";

void MicrocodeCache::Load(const char* resourceName)
{
    try
    {
        const std::string name(resourceName);
        const std::string group = Varn::FindResourceGroup(name, GENERAL_GROUP);
        if (!group.empty())
        {
            Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(name, group);
            if (stream)
            {
                LogLine("Loading microcode cache file...", __LINE__);
                if (!MadeByThisDriver(name, group))
                {
                    LogLine("Warning: Microcode cache file was made by another graphics driver, ignored",
                            __LINE__);
                    return;
                }
                ReadImage(*stream);
                return;
            }
        }
    }
    catch (const Ogre::Exception&)
    {
        // Reported below, like a missing file.
    }
    LogLine("Warning: Unable to open microcode cache file", __LINE__);
}

void MicrocodeCache::Save(const char* path)
{
    UtfString cachePath(path);
    NativeFileUtils::ToNativePath(cachePath);
    // Each file is replaced whole: a crash or a full disk while writing
    // leaves the previous cache (or none), never a cut-off one.
    const UtfString driverPath = cachePath + UtfString(DRIVER_SUFFIX);
    const std::string image = BuildImage();
    const std::string driver = GetDriverId();
    const bool ok = NativeFileUtils::ReplaceFileContents(cachePath, image.data(), image.size()) &&
                    NativeFileUtils::ReplaceFileContents(driverPath, driver.data(), driver.size());
    if (!ok)
    {
        // An image without its driver is no cache.
        std::remove(cachePath.c_str());
        std::remove(driverPath.c_str());
        LogLine("Error: Unable to save microcode cache file!", __LINE__);
    }
}

void MicrocodeCache::Clear()
{
    Ogre::GpuProgramManager& manager = Ogre::GpuProgramManager::getSingleton();
    std::vector<Ogre::uint32> ids;
    for (const auto& entry : ManagerAccess::Entries(manager))
        ids.push_back(entry.first);
    for (Ogre::uint32 id : ids)
        manager.removeMicrocodeFromCache(id);
}

std::string MicrocodeCache::GetDriverId()
{
    std::string id;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* system = root != nullptr ? root->getRenderSystem() : nullptr;
    // The GL entry points exist once the render system has made its context.
    const bool haveGl = dynamic_cast<Ogre::GL3PlusRenderSystem*>(system) != nullptr &&
                        system->getCapabilities() != nullptr && glGetString != nullptr;
    for (GLenum which : {GL_VENDOR, GL_RENDERER, GL_VERSION})
    {
        const GLubyte* text = haveGl ? glGetString(which) : nullptr;
        if (text != nullptr)
            id += reinterpret_cast<const char*>(text);
        id += '\n';
    }
    return id;
}
} // namespace Varn
