#pragma once
// What the fuzz targets of readers behind Ogre's resource groups share: an
// Ogre root without a render system whose group "General" holds one private
// directory, and a log that goes nowhere.
#include "FuzzSupport.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <string>

namespace VarnFuzz
{
// Makes the root (for the life of the process) and the directory; the files
// the target needs must be in the directory before it is indexed, so they
// are made first, empty.
inline const std::string& StartOgre(const char* name, std::initializer_list<const char*> files)
{
    Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog(std::string(name) + ".log", true, false, true);
    new Ogre::Root("", "", "");
    const std::string& dir = TempDirectory(name);
    for (const char* file : files)
    {
        if (!WriteFile(dir + "/" + file, "", 0))
            std::abort();
    }
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(dir, "FileSystem", "General");
    groups.initialiseResourceGroup("General");
    return dir;
}
} // namespace VarnFuzz
