// Where a mission's files are: the versioned maps folders of the level data,
// and the entries of a saved game.
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/Mission.h"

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
    // A version is a small number; a huge one must not make the search walk
    // billions of folder names.
    return value > 9999 ? 9999 : value;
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

bool Mission::ReadSaveEntry(const Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                            Varn::MemoryStream& out)
{
    out = Varn::MemoryStream();
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::Find(entries, name);
    if (entry == nullptr)
        return false;
    // The entry is borrowed: its position is put back once it is copied.
    const int32_t position = entry->Tell();
    entry->Seek(0, 0);
    bool whole = true;
    if (CompressedSaves())
    {
        Varn::CompressedStream inflater(*entry, Varn::CompressedStream::DECOMPRESS);
        char buffer[Varn::CompressedStream::BUFFER_SIZE];
        for (;;)
        {
            const int32_t count = inflater.Read(buffer, static_cast<int32_t>(sizeof(buffer)));
            if (count <= 0)
                break;
            if (out.Write(buffer, count) != count)
            {
                whole = false;
                break;
            }
        }
        whole = whole && !inflater.HasFailed();
    }
    else
    {
        const int32_t size = entry->GetSize();
        whole = out.Write(entry->GetData(), size) == size;
    }
    entry->Seek(position, 0);
    out.Seek(0, 0);
    if (!whole && Varn::enable_logs)
        Varn::Log(("Error: save entry `" + name + "` could not be read.").c_str(), VARN_SOURCE, __LINE__);
    return whole;
}
} // namespace Tarvik
