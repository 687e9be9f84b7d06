#pragma once
// Level data for the tests of the local server's loading: a temporary folder
// of data files behind an Ogre resource group (files named by their path in
// it, "maps_2/m/game/m.game"), the application's data version, and saved
// games as lists of named entries.
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/Vfs.h"

#include "varn/base/CompressedStream.h"
#include "varn/base/MemoryStream.h"

#include <OgreResourceGroupManager.h>

#include <fstream>
#include <string>

namespace VarnTest
{
class MapData
{
public:
    explicit MapData(const char* group) : MapData(group, MakeTempDir(group)) {}
    // Over an existing folder (the game's own data), which is left as it is.
    // A group that exists already ("General") gets the folder as a location
    // of its own, removed again at the end.
    MapData(const char* group, const std::string& dir) : m_group(group), m_dir(dir)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        m_created = !groups.resourceGroupExists(m_group);
        if (m_created)
            groups.createResourceGroup(m_group);
        groups.addResourceLocation(m_dir, "FileSystem", m_group, true);
    }
    ~MapData()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (m_created)
            groups.destroyResourceGroup(m_group);
        else
            groups.removeResourceLocation(m_dir, m_group);
    }
    MapData(const MapData&) = delete;
    MapData& operator=(const MapData&) = delete;

    // Writes the file and files it in the group.
    void Write(const std::string& name, const std::string& text)
    {
        WriteFile(m_dir + "/" + name, text);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.removeResourceLocation(m_dir, m_group);
        groups.addResourceLocation(m_dir, "FileSystem", m_group, true);
    }

    // The application's data version, as the version file of the data gives it.
    static void SetDataVersion(const std::string& version)
    {
        const std::string app = MakeTempDir("app");
        WriteFile(app + "/data_startup/version.txt", version);
        Tarvik::Vfs vfs(nullptr);
        vfs.MountArchives(app.c_str());
        Tarvik::TarvikApp::ReadVersionFile(vfs);
    }

    // The bytes in the zlib format compressed saves use.
    static std::string Compress(const std::string& bytes)
    {
        Varn::MemoryStream packed;
        {
            Varn::CompressedStream deflater(packed, Varn::CompressedStream::COMPRESS);
            deflater.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
            deflater.Finish();
        }
        return std::string(reinterpret_cast<const char*>(packed.GetData()),
                           static_cast<size_t>(packed.GetSize()));
    }

    // A save entry as the game stores it: compressed unless told otherwise.
    static void AddEntry(Varn::StreamRegistry::StreamList& entries, const std::string& name,
                         const std::string& bytes, bool compressed = true)
    {
        const std::string stored = compressed ? Compress(bytes) : bytes;
        Varn::NamedMemoryStream* entry = Varn::StreamRegistry::GetOrCreate(entries, name.c_str());
        entry->Write(stored.data(), static_cast<int32_t>(stored.size()));
        entry->Seek(0, 0);
    }

    // The game's data folder of the source tree.
    static std::string GameData() { return VARN_TEST_DATA_DIR "/../../data/data"; }

private:
    std::string m_group;
    bool m_created = false;
    std::string m_dir;
};
} // namespace VarnTest
