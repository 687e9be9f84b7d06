// The shader microcode cache file on arbitrary bytes: the file is loaded
// through the resource groups into Ogre's GPU program manager (beside a
// companion that names this driver, so the image is read), then the cache is
// saved and loaded again, which must give the same entries. The cache ships
// with the data and is rewritten by every run that compiles a shader: none of
// this may crash, fail a check or leak.
#include "FuzzOgre.h"
#include "varn/ogre/MicrocodeCache.h"

#include <OgreGpuProgramManager.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
const char* const CACHE_NAME = "microcode_cache.bin";
std::string g_dir;

void Put(const std::string& name, const void* data, size_t size)
{
    if (!VarnFuzz::WriteFile(g_dir + "/" + name, data, size))
        std::abort();
}

// Every entry of the manager's cache with its bytes.
std::map<Ogre::uint32, std::string> Entries(const uint8_t* data, size_t size)
{
    // The ids come from the image: every id the image can hold is a
    // candidate, and the manager says which it has.
    std::map<Ogre::uint32, std::string> entries;
    Ogre::GpuProgramManager& manager = Ogre::GpuProgramManager::getSingleton();
    for (size_t at = 0; at + 8 <= size; ++at)
    {
        char text[9] = {};
        std::memcpy(text, data + at, 8);
        char* end = nullptr;
        const unsigned long id = std::strtoul(text, &end, 16);
        if (end != text + 8 || !manager.isMicrocodeAvailableInCache(static_cast<Ogre::uint32>(id)))
            continue;
        const Ogre::GpuProgramManager::Microcode& code =
            manager.getMicrocodeFromCache(static_cast<Ogre::uint32>(id));
        entries[static_cast<Ogre::uint32>(id)] =
            std::string(reinterpret_cast<const char*>(code->getPtr()), code->size());
    }
    return entries;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    const std::string companion = std::string(CACHE_NAME) + Varn::MicrocodeCache::DRIVER_SUFFIX;
    g_dir = VarnFuzz::StartOgre("microcodefuzz", {CACHE_NAME, companion.c_str()});
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        new Ogre::GpuProgramManager();
    const std::string driver = Varn::MicrocodeCache::GetDriverId();
    Put(companion, driver.data(), driver.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Put(CACHE_NAME, data, size);
    Varn::MicrocodeCache::Clear();
    Varn::MicrocodeCache::Load(CACHE_NAME);
    const std::map<Ogre::uint32, std::string> loaded = Entries(data, size);

    // What was read must survive a save and a second load.
    const std::string saved = g_dir + "/saved.bin";
    Varn::MicrocodeCache::Save(saved.c_str());
    FILE* file = std::fopen(saved.c_str(), "rb");
    VarnFuzz::Require(file != nullptr);
    std::string image;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        image.append(buffer, got);
    std::fclose(file);
    Put(CACHE_NAME, image.data(), image.size());
    Varn::MicrocodeCache::Clear();
    Varn::MicrocodeCache::Load(CACHE_NAME);
    VarnFuzz::Require(Entries(data, size) == loaded);
    return 0;
}
