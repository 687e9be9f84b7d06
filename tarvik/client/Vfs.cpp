#include "tarvik/client/Vfs.h"

#include "tarvik/app/VersionedMapMaterialConverter.h"

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"

#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

namespace Tarvik
{
namespace
{
// The installation's folders that hold no game data.
bool IsDataFolder(const Varn::UtfString& name)
{
    return !name.empty() && name[0] != '.' && name != "bin" && name != "conf";
}

bool IsDirectory(const Varn::UtfString& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

Vfs::Vfs(Ogre::Root* root)
    : m_root(root), m_appDirectory(), m_groups(),
      m_converter(root != nullptr ? new VersionedMapMaterialConverter() : nullptr)
{
}

Vfs::~Vfs() = default;

size_t Vfs::MountArchives(const Varn::UtfString& appDirectory)
{
    m_appDirectory = appDirectory;
    m_groups.clear();
    DIR* directory = opendir(appDirectory.c_str());
    if (directory == nullptr)
    {
        Varn::Log(("Error: the game's data folder cannot be read: " + appDirectory).c_str(), VARN_SOURCE,
                  __LINE__);
        return 0;
    }
    while (const dirent* entry = readdir(directory))
    {
        const Varn::UtfString name(entry->d_name);
        Varn::UtfString path = appDirectory;
        Varn::NativeFileUtils::AppendPath(path, name);
        if (IsDataFolder(name) && IsDirectory(path))
            m_groups.push_back(name);
    }
    closedir(directory);
    std::sort(m_groups.begin(), m_groups.end());

    if (m_root != nullptr)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (const Varn::UtfString& name : m_groups)
        {
            Varn::UtfString path = appDirectory;
            Varn::NativeFileUtils::AppendPath(path, name);
            try
            {
                if (!groups.resourceGroupExists(name.c_str()))
                    groups.createResourceGroup(name.c_str());
                groups.addResourceLocation(path.c_str(), "FileSystem", name.c_str(), true);
            }
            catch (const std::exception& error)
            {
                Varn::Log(("Error: data folder " + name + " not mounted: " + error.what()).c_str(),
                          VARN_SOURCE, __LINE__);
            }
        }
    }
    if (Varn::enable_logs)
        Varn::Log(
            Varn::UtfString::Format("Vfs: %u data folders mounted", static_cast<unsigned>(m_groups.size()))
                .c_str(),
            VARN_SOURCE, __LINE__);
    return m_groups.size();
}

bool Vfs::HasGroup(const Varn::UtfString& name) const
{
    return std::binary_search(m_groups.begin(), m_groups.end(), name);
}

bool Vfs::FindFile(const Varn::UtfString& relative, Varn::UtfString& path) const
{
    const size_t slash = relative.find('/');
    if (slash == Varn::UtfString::npos || relative.find("..") != Varn::UtfString::npos ||
        !HasGroup(relative.substr(0, slash)))
        return false;
    Varn::UtfString candidate = m_appDirectory;
    Varn::NativeFileUtils::AppendPath(candidate, relative);
    struct stat info;
    if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    path = candidate;
    return true;
}

bool Vfs::ReadFile(const Varn::UtfString& relative, Varn::UtfString& text) const
{
    Varn::UtfString path;
    if (!FindFile(relative, path))
        return false;
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    if (!file.good() && !file.eof())
        return false;
    const std::string read = content.str();
    text = Varn::UtfString(read.data(), read.size());
    return true;
}
} // namespace Tarvik
