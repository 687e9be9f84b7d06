#pragma once
// The game's file system over Ogre's resource groups: every folder of the
// installation's data (the application directory, but for "bin" and "conf")
// becomes a resource group of the folder's name.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <memory>

namespace Ogre
{
class Root;
}

namespace Tarvik
{
class VersionedMapMaterialConverter;

class Vfs : public Varn::RefCounter
{
public:
    // Without a root (no renderer) the folders are only recorded. With one,
    // the file system makes its resource listener, which joins the groups
    // it initialises to the engine's resource managers.
    explicit Vfs(Ogre::Root* root);
    ~Vfs() override;

    // Mounts the folders of the application directory; on the thread that
    // owns Ogre, once. The number of folders mounted.
    size_t MountArchives(const Varn::UtfString& appDirectory);

    // The mounted folders, by name, sorted.
    const Varn::Vector<Varn::UtfString>& GetGroups() const { return m_groups; }
    bool HasGroup(const Varn::UtfString& name) const;
    // The path of a file given relative to the application directory, when it
    // lies in a mounted folder and exists. Any thread (reads the disk only).
    bool FindFile(const Varn::UtfString& relative, Varn::UtfString& path) const;
    // A whole file found as FindFile finds it; false when absent or unreadable.
    bool ReadFile(const Varn::UtfString& relative, Varn::UtfString& text) const;

    // Null without a root. Its CreateGroupResources files the engine
    // resources of a group before Ogre initialises the group.
    VersionedMapMaterialConverter* GetResourceListener() const { return m_converter.get(); }

private:
    Ogre::Root* m_root;
    Varn::UtfString m_appDirectory;
    // Never changes after MountArchives, so other threads read it freely.
    Varn::Vector<Varn::UtfString> m_groups;
    std::unique_ptr<VersionedMapMaterialConverter> m_converter;
};
} // namespace Tarvik
