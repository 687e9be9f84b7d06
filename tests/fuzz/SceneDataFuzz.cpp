// A level's scene parameters (".game") and precache lists (".precache" and
// the game's common list), and the scene entry and version of a saved game,
// on arbitrary bytes, read the way the local server reads them when a
// mission starts. Level data comes with downloaded scenarios and saves are
// the user's to change: none of it may crash or fail a check, and whatever
// is read, the mission gets a data version and the level's map paths point
// into the maps folder that version picks.
//
// Input: a flags byte (bit 0: started from a save; bit 1: the save has a
// ".game" entry; bit 2: it has a "version" entry; bit 3: the entries are
// stored compressed), then up to five parts separated by the line "%%\n":
// the level's ".game" text, its ".precache" text, the common precache text,
// the save's ".game" entry and the save's "version" entry.
#include "FuzzSupport.h"

#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/client/Vfs.h"
#include "tarvik/gameplay/Mission.h"
#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/base/CompressedStream.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <string>
#include <vector>

namespace
{
const char* const GROUP = "SceneDataFuzz";
const char* const FILES[] = {"maps_2/m/game/m.game", "maps_2/m/game/m.precache",
                             "scripts/precache/precache.kvp"};
std::string s_dir;

std::vector<std::string> SplitParts(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 4)
    {
        const size_t mark = input.find("%%\n", start);
        if (mark == std::string::npos)
            break;
        parts.push_back(input.substr(start, mark - start));
        start = mark + 3;
    }
    parts.push_back(input.substr(start));
    parts.resize(5);
    return parts;
}

void AddEntry(Varn::StreamRegistry::StreamList& entries, const char* name, const std::string& bytes,
              bool compressed)
{
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::GetOrCreate(entries, name);
    if (compressed)
    {
        Varn::CompressedStream deflater(*entry, Varn::CompressedStream::COMPRESS);
        deflater.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        deflater.Finish();
    }
    else
    {
        entry->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    entry->Seek(0, 0);
}

bool StartsWithMaps(const Varn::UtfString& name)
{
    return name.compare(0, 5, "maps/") == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("scenedatafuzz.log", true, false, true);
    new Ogre::Root("", "", "");
    s_dir = VarnFuzz::TempDirectory("scenedatafuzz");
    for (const char* sub : {"/maps_2/m/game", "/scripts/precache", "/app/data"})
        std::filesystem::create_directories(s_dir + sub);
    for (const char* file : FILES)
    {
        if (!VarnFuzz::WriteFile(s_dir + "/" + file, "", 0))
            std::abort();
    }
    // The game's data version is 3: the level lies in the folder of version 2.
    if (!VarnFuzz::WriteFile(s_dir + "/app/data/version.txt", "3", 1))
        std::abort();
    Tarvik::Vfs vfs(nullptr);
    vfs.MountArchives((s_dir + "/app").c_str());
    Tarvik::TarvikApp::ReadVersionFile(vfs);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(GROUP);
    groups.addResourceLocation(s_dir, "FileSystem", GROUP, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    const uint8_t flags = data[0];
    const std::vector<std::string> parts = SplitParts(data + 1, size - 1);
    for (size_t i = 0; i < 3; ++i)
    {
        if (!VarnFuzz::WriteFile(s_dir + "/" + FILES[i], parts[i].data(), parts[i].size()))
            return 0;
    }

    Tarvik::MissionUrl url("m", "story");
    url.SetFromSave((flags & 1) != 0);
    Tarvik::ListenServerState::SaveEntries entries;
    if ((flags & 2) != 0)
        AddEntry(entries, "story.game", parts[3], (flags & 8) != 0);
    if ((flags & 4) != 0)
        AddEntry(entries, "version", parts[4], false);
    const size_t entryCount = entries.size();

    const Tarvik::ListenServerState::SceneParamsResult result =
        Tarvik::ListenServerState::LoadSceneParams(url, entries);
    VarnFuzz::Require(!result.m_version.empty() || ((flags & 7) == 7 && parts[4].empty()));
    VarnFuzz::Require(entries.size() == entryCount);

    Tarvik::ScenePrecache scene("ScenePrecache");
    Tarvik::ScenePrecache common("CommonPrecache");
    Tarvik::ListenServerState::LoadPrecacheLists("m", scene, common, result.m_version);
    const Varn::UtfString folder = Tarvik::Mission::FindMapDirectory("m", result.m_version);
    if (folder != "maps/")
    {
        for (const Varn::UtfString& mesh : scene.m_meshes)
            VarnFuzz::Require(!StartsWithMaps(mesh));
        for (const Varn::UtfString& physics : scene.m_physics)
            VarnFuzz::Require(!StartsWithMaps(physics));
    }
    return 0;
}
