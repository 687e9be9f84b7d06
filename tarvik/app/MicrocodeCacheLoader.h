#pragma once
// Decides at start-up whether the shipped shader microcode cache may be used.
// Ogre tells the loader when it starts parsing the scripts of each resource
// group; the loader hashes the group's shader sources ("*.program" and the
// GLSL sources) and compares them with the hashes stored beside the cache.
// While every source is unchanged the cache is loaded once; a changed source
// throws the cache away so that the shaders are compiled again, and the
// initialisation state then writes the cache and the hash file anew.
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"

#include <OgreResourceGroupManager.h>

#include <cstdint>

namespace Tarvik
{
class MicrocodeCacheLoader : public Ogre::ResourceGroupListener
{
public:
    using HashMap = Varn::UnorderedMap<Varn::UtfString, int32_t>;

    // Read from the group being parsed.
    static const char* const HASH_FILE_RESOURCE;
    // Looked for in every group.
    static const char* const CACHE_RESOURCE;
    // Where both are written, relative to the working directory.
    static const char* const HASH_FILE_PATH;
    static const char* const CACHE_PATH;

    MicrocodeCacheLoader();

    // Ogre starts parsing a group's scripts: the check of that group.
    void resourceGroupScriptingStarted(const Ogre::String& groupName, size_t scriptCount) override;
    void CheckGroup(const Varn::UtfString& group);

    // The group's shader sources, by resource name, with the hash of each.
    HashMap ComputeGroupHashes(const Varn::UtfString& group) const;
    // Writes the stored hashes; an unwritable file is logged and nothing more.
    void SaveHashes(const char* path) const;
    // Inserts or overwrites one stored hash.
    void SetHash(const Varn::UtfString& name, int32_t hash);
    // Stores every entry that is new or differs.
    void MergeHashes(const HashMap& hashes);

    const HashMap& GetHashes() const { return m_hashes; }
    bool HaveHashesChanged() const { return m_hashesChanged; }
    bool IsHashFileRead() const { return m_hashFileRead; }
    bool IsCacheLoaded() const { return m_cacheLoaded; }

private:
    // False when the group has no hash file.
    bool ReadHashFile(const Varn::UtfString& group);

    HashMap m_hashes;
    bool m_cacheLoaded;
    bool m_hashFileRead;
    bool m_hashesChanged;
};
} // namespace Tarvik
