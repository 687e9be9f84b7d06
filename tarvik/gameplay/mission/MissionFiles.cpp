// Where a mission's files are: the versioned maps folders of the level data,
// and the entries of a saved game.
#include "tarvik/app/SceneFiles.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "varn/app/config/Config.h"
#include "varn/base/CompressedStream.h"
#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <OgreResourceGroupManager.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Tarvik
{
bool ResourceExists(const Varn::UtfString& name)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
        return false;
    try
    {
        return groups->resourceExistsInAnyGroup(Ogre::String(name.c_str()));
    }
    catch (const std::exception&)
    {
        return false;
    }
}

Varn::IntrusivePtr<Varn::OgreDataStream> OpenResourceIfPresent(const Varn::UtfString& name)
{
    return ResourceExists(name) ? Varn::OpenResourceStream(name) : nullptr;
}

namespace
{
// The decimal value of a data version; 0 for text that is not a number
// (such a version has no versioned folders).
long VersionNumber(const Varn::UtfString& version)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(version.c_str(), &end, 10);
    if (end == version.c_str() || errno == ERANGE)
        return 0;
    return value > Mission::MAX_CONTENT_VERSION ? Mission::MAX_CONTENT_VERSION : value;
}

bool CompressedSaves()
{
    bool compressed = true;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("compressed_saves", compressed, true);
    return compressed;
}
} // namespace

Varn::UtfString Mission::FindMapDirectory(const Varn::UtfString& mapName, const Varn::UtfString& version)
{
    const long number = VersionNumber(version.empty() ? TarvikApp::GetDataVersion() : version);
    for (long k = number; k >= 1; --k)
    {
        const Varn::UtfString folder = Varn::UtfString::Format("maps_%ld/", k);
        if (ResourceExists(GetGameDataPath(folder, mapName) + ".game"))
            return folder;
    }
    return Varn::UtfString("maps/");
}

Varn::UtfString Mission::GetGameDataPath(const Varn::UtfString& directory, const Varn::UtfString& name)
{
    return directory + name + "/game/" + name;
}

Varn::UtfString Mission::GetCurrentGameDataPath(const Varn::UtfString& mapName)
{
    return GetGameDataPath(FindMapDirectory(mapName, Varn::UtfString()), mapName);
}

bool Mission::ReadSaveEntry(const Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                            Varn::MemoryStream& out)
{
    return SceneFiles::ReadSaveEntry(entries, name, out, CompressedSaves());
}

bool Mission::WriteSaveEntry(Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                             Varn::MemoryStream& source)
{
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::GetOrCreate(entries, name);
    if (entry == nullptr)
        return false;
    *static_cast<Varn::MemoryStream*>(entry) = Varn::MemoryStream();
    source.Seek(0, 0);
    const int32_t size = source.GetSize();
    bool whole = true;
    if (CompressedSaves())
    {
        Varn::CompressedStream deflater(*entry, Varn::CompressedStream::COMPRESS);
        whole = size == 0 || deflater.Write(source.GetData(), size) == size;
        deflater.Finish();
        whole = whole && !deflater.HasFailed();
    }
    else if (size > 0)
        whole = entry->Write(source.GetData(), size) == size;
    entry->Seek(0, 0);
    if (!whole)
        Varn::Log(("Error: the save entry " + name + " could not be written").c_str(), VARN_SOURCE, __LINE__);
    return whole;
}

bool WorldFxManager::LoadWater(const Varn::UtfString& mapName, const Varn::UtfString& version)
{
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(mapName, version), mapName) + ".water";
    m_waterFile = path;
    bool ok = false;
    // A level without water has no such file: that is no error.
    if (ResourceExists(path))
    {
        Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(path);
        SimulationParams params;
        ok = stream && ReadWaterFile(*stream, params, path) && ApplyWater(params);
    }
    if (!ok)
        m_simulationEnabled = false;
    RegisterWaterVolumes(!ok);
    return ok;
}
} // namespace Tarvik
