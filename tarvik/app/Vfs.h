#pragma once
// The game's file system over Ogre's resource groups. Each group is mounted
// as one location of the archive type "Multi", whose name lists the group's
// loose directories and zip packs in priority order (a later entry overrides
// an earlier one):
// - "startup": the engine data ("data_engine", packs/engine) followed by the
//   start-up data ("data_startup", packs/startup), mounted by MountArchives;
// - "General": the game data ("data", the packs directory), by MountData;
// - one group per item of downloadable content ("dlc_" + n) and one per
//   batch of workshop items ("workshop_" + n), from their own directories.
// "load_order" decides whether packs or loose files win in the first two.
//
// Content from other people is read through the "ContentFileSystem" archive:
// nothing outside an item's directory is reached (no link is followed, no
// ".." or absolute name is answered), files above "content_max_file_size"
// bytes are refused, and a workshop file never replaces a file of the game's
// own groups nor counts as a framework script. Every refusal is logged.
#include "tarvik/app/TextureFramePacksLoader.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    enum class LoadOrder : int32_t
    {
        PAK = 0,
        DIR = 1,
        DIR_PAK = 2,
        PAK_DIR = 3,
    };

    static const char* const PLATFORM_NAME;
    static const char* const STARTUP_GROUP;
    static const char* const GENERAL_GROUP;
    // The groups of workshop items are named this and a number.
    static const char* const WORKSHOP_GROUP_PREFIX;
    // Whether the resource group is one of workshop items (user content).
    static bool IsWorkshopGroup(const Varn::UtfString& group);
    // The configuration key of the largest file of late content, in bytes.
    static const char* const MAX_CONTENT_FILE_SIZE_KEY;
    static constexpr int64_t DEFAULT_MAX_CONTENT_FILE_SIZE = int64_t(256) * 1024 * 1024;

    // Without a root (no renderer) the location lists are built and recorded
    // but nothing is handed to Ogre. With one, the file system makes its
    // resource listener, told about every group it mounts.
    explicit Vfs(Ogre::Root* root);
    ~Vfs() override;

    // Mounts and initialises "startup" from the application directory. An
    // invalid "load_order" is logged and "pak,dir" mounted: false then.
    // Then reads the start-up data's frame-pack index and, unless
    // "gui_metadata" is 0, its "materials/scripts/gui_metadata.ini" into the
    // GUI manager's size cache (a copy in another group is never read).
    bool MountArchives(const Varn::UtfString& appDirectory);
    // Mounts and initialises "General"; false as for MountArchives. First
    // registers the game's collision groups and navigation cost types, so
    // their ids are settled before any of the data names one.
    // beforeInitialise runs once the location is added, before the group's
    // scripts are parsed (what they need settled first); afterInitialise
    // once they are, before the group's resources start loading (what must
    // load on this thread first).
    bool MountData(const Varn::UtfString& appDirectory,
                   const std::function<void()>& beforeInitialise = std::function<void()>(),
                   const std::function<void()>& afterInitialise = std::function<void()>());

    // "load_order" read and checked; on failure (logged) order is PAK_DIR.
    static bool ReadLoadOrder(LoadOrder& order);
    // The location list of one data directory (see the class comment).
    static void BuildLocationList(Varn::UtfString& list, LoadOrder order,
                                  const Varn::UtfString& directoryName, const Varn::UtfString& appDirectory,
                                  const Varn::UtfString& mountName);
    static void GetPackArchiveType(Varn::UtfString& archiveType, Varn::UtfString& extension);
    // A pack of this platform: the name ends in the extension and, when it
    // names a console platform, names this one too.
    static bool IsPackForPlatform(const Varn::UtfString& fileName, const Varn::UtfString& extension);
    // The entry of a location list: type, ":", the path (its "," escaped), ",".
    static Varn::UtfString LocationEntry(const Varn::UtfString& archiveType, const Varn::UtfString& path);

    // Install the services' callbacks, then mount what is queued. Always true.
    bool WatchWorkshopItems();
    bool WatchDlc();
    // Any thread: queue a reported directory for the next mount.
    void QueueWorkshopDirectory(const Varn::UtfString& directory);
    void QueueDlcDirectory(const Varn::UtfString& directory);
    // Mount what is queued: every content directory as a group of its own,
    // all workshop directories together as one group.
    void MountPendingWorkshopItems();
    void MountPendingDlc();
    // Whether either queue holds a directory.
    bool HasPendingContent() const;

    // The location list a group was mounted with; empty for another name.
    Varn::UtfString GetLocationList(const Varn::UtfString& group) const;
    // The groups mounted so far, in mounting order.
    Varn::Vector<Varn::UtfString> GetMountedGroups() const;
    // Whether "startup" or "General" has a loose directory or pack on disk.
    bool HasData() const;
    // A loose file of a group, found through the group's directories (the
    // last that has it wins); reads the disk only, so any thread may ask.
    bool ReadLooseFile(const Varn::UtfString& group, const Varn::UtfString& name,
                       Varn::UtfString& text) const;

    // Null without a root.
    VersionedMapMaterialConverter* GetResourceListener() const { return m_converter.get(); }

private:
    struct MountedGroup
    {
        Varn::UtfString name;
        Varn::UtfString list;
        // The loose directories, in list order.
        Varn::Vector<Varn::UtfString> directories;
        bool hasPacks;
    };

    // Records the group and, with a root, adds its location and initialises it.
    void MountGroup(const Varn::UtfString& group, const Varn::UtfString& list,
                    const Varn::Vector<Varn::UtfString>& directories, bool hasPacks,
                    const std::function<void()>& beforeInitialise = std::function<void()>(),
                    const std::function<void()>& afterInitialise = std::function<void()>());
    // Whether a workshop file would replace a file of the game's own groups
    // or run as a framework script; the reason for the log.
    static bool RefuseWorkshopFile(const std::string& name, std::string& reason);

    // The directories the services reported, shared with their callbacks,
    // which may outlive the file system.
    struct ContentQueue
    {
        // Guards both lists; held through a whole mount of late content.
        std::mutex mutex;
        Varn::Vector<Varn::UtfString> workshop;
        Varn::Vector<Varn::UtfString> content;
    };

    Ogre::Root* m_root;
    std::unique_ptr<VersionedMapMaterialConverter> m_converter;
    // The texture frame packs of the start-up data's "packs.ini".
    TextureFramePacksLoader::Holder m_framePacks;
    std::shared_ptr<ContentQueue> m_queue;
    // Guards the record of mounted groups.
    mutable std::mutex m_groupsMutex;
    Varn::Vector<MountedGroup> m_groups;
};
} // namespace Tarvik
