#include "tarvik/app/MicrocodeCacheLoader.h"

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/ogre/MicrocodeCache.h"
#include "varn/ogre/MicrocodeHashFile.h"

#include <OgreDataStream.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace Tarvik
{
namespace
{
// The shader sources of a group, in this order: program definitions, then
// the GLSL sources that the programs name.
const char* const SOURCE_PATTERNS[] = {"*.program", "*.glsl"};

void LogCacheLine(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The whole resource of the group only; empty when the group lacks it.
bool ReadGroupResource(const Varn::UtfString& group, const Varn::UtfString& name, std::string& bytes)
{
    try
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceExists(group.c_str(), name.c_str()))
            return false;
        Ogre::DataStreamPtr stream = groups.openResource(name.c_str(), group.c_str(), nullptr, false);
        if (!stream)
            return false;
        bytes = stream->getAsString();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

const char* const MicrocodeCacheLoader::HASH_FILE_RESOURCE = "materials/programs/programs_hash.txt";
const char* const MicrocodeCacheLoader::CACHE_RESOURCE = "materials/programs/microcode_cache.bin";
const char* const MicrocodeCacheLoader::HASH_FILE_PATH =
    "../data_startup/materials/programs/programs_hash.txt";
const char* const MicrocodeCacheLoader::CACHE_PATH = "../data_startup/materials/programs/microcode_cache.bin";

MicrocodeCacheLoader::MicrocodeCacheLoader()
    : m_hashes(16), m_cacheLoaded(false), m_hashFileRead(false), m_hashesChanged(false)
{
    m_hashes.max_load_factor(1.0f);
}

void MicrocodeCacheLoader::resourceGroupScriptingStarted(const Ogre::String& groupName,
                                                         size_t /*scriptCount*/)
{
    CheckGroup(Varn::UtfString(groupName.c_str()));
}

bool MicrocodeCacheLoader::ReadHashFile(const Varn::UtfString& group)
{
    std::string text;
    if (!ReadGroupResource(group, HASH_FILE_RESOURCE, text))
        return false;
    Varn::MicrocodeHashFile::Read(text.data(), text.size(),
                                  [this](const Varn::UtfString& name, int32_t hash) { SetHash(name, hash); });
    m_hashFileRead = true;
    return true;
}

void MicrocodeCacheLoader::CheckGroup(const Varn::UtfString& group)
{
    bool modified = false;
    bool missing = false;
    if (!m_hashFileRead && !ReadHashFile(group))
        modified = true;

    const HashMap current = ComputeGroupHashes(group);
    if (m_hashFileRead)
    {
        for (const HashMap::value_type& entry : current)
        {
            const HashMap::const_iterator stored = m_hashes.find(entry.first);
            if (stored == m_hashes.end() || stored->second == 0)
            {
                LogCacheLine("Missing hash, file: " + entry.first, __LINE__);
                missing = true;
            }
            else if (stored->second != entry.second)
            {
                LogCacheLine("Shaders modification detected, file: " + entry.first, __LINE__);
                modified = true;
                break;
            }
        }
    }

    if (modified || missing)
    {
        MergeHashes(current);
        m_hashesChanged = true;
    }
    if (modified)
    {
        LogCacheLine("Microcode cache is invalid: shader sources were modified", __LINE__);
        if (m_cacheLoaded)
            Varn::MicrocodeCache::Clear();
    }
    else if (!m_cacheLoaded && !m_hashesChanged)
    {
        Varn::MicrocodeCache::Load(CACHE_RESOURCE);
        m_cacheLoaded = true;
    }
}

MicrocodeCacheLoader::HashMap MicrocodeCacheLoader::ComputeGroupHashes(const Varn::UtfString& group) const
{
    HashMap hashes(16);
    hashes.max_load_factor(1.0f);
    std::vector<Ogre::String> names;
    try
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (const char* pattern : SOURCE_PATTERNS)
        {
            Ogre::StringVectorPtr found = groups.findResourceNames(group.c_str(), pattern, false);
            if (found)
                names.insert(names.end(), found->begin(), found->end());
        }
    }
    catch (const std::exception&)
    {
        // A group Ogre does not know has no sources.
    }
    for (const Ogre::String& name : names)
    {
        const Varn::UtfString key(name.c_str());
        std::string bytes;
        if (!ReadGroupResource(group, key, bytes))
            continue;
        hashes[key] = static_cast<int32_t>(Varn::MicrocodeHashFile::HashSource(bytes.data(), bytes.size()));
    }
    return hashes;
}

void MicrocodeCacheLoader::SaveHashes(const char* path) const
{
    Varn::UtfString nativePath(path);
    Varn::NativeFileUtils::ToNativePath(nativePath);
    std::vector<Varn::MicrocodeHashFile::Entry> entries;
    entries.reserve(m_hashes.size());
    for (const HashMap::value_type& entry : m_hashes)
        entries.emplace_back(entry.first, entry.second);
    const std::string text = Varn::MicrocodeHashFile::Write(entries);
    // Replaced whole, as the cache it describes.
    if (!Varn::NativeFileUtils::ReplaceFileContents(nativePath, text.data(), text.size()))
        LogCacheLine("Error: Unable to save microcode hash file!", __LINE__);
}

void MicrocodeCacheLoader::SetHash(const Varn::UtfString& name, int32_t hash)
{
    m_hashes[name] = hash;
}

void MicrocodeCacheLoader::MergeHashes(const HashMap& hashes)
{
    for (const HashMap::value_type& entry : hashes)
    {
        const HashMap::iterator stored = m_hashes.find(entry.first);
        if (stored == m_hashes.end())
            m_hashes.emplace(entry.first, entry.second);
        else if (stored->second != entry.second)
            stored->second = entry.second;
    }
}
} // namespace Tarvik
