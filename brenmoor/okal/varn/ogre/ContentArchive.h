#pragma once
// A directory of content that arrives at run time from other people
// (workshop items, downloadable content), read as an Ogre archive that never
// reaches outside the directory. Unlike Ogre's "FileSystem" archive it:
// - follows no symbolic link, neither below the directory nor as the
//   directory itself, and opens every path component with O_NOFOLLOW, so a
//   link swapped in after the listing is refused too;
// - answers only names that are plain relative paths ("..", ".", empty
//   components, absolute names and "\" are refused);
// - leaves out files larger than the policy's size and files its filter
//   refuses (a file that would replace the game's own, for instance);
// - holds only regular files and directories (no devices, pipes, sockets).
// Every refusal is logged with the reason.
//
// The directory is listed once, when the archive loads; opening checks the
// file again, so one that grew past the size since is refused then.
#include "varn/container/Map.h"

#include <OgreArchive.h>
#include <OgreArchiveFactory.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace Varn
{
struct ContentPolicy
{
    // Files above this many bytes are refused.
    int64_t m_maxFileSize = 0;
    // For a file's name (relative, "/" separated): true refuses it, with the
    // reason for the log. Null refuses nothing.
    std::function<bool(const Ogre::String& name, Ogre::String& reason)> m_refuse;
};

class ContentArchive : public Ogre::Archive
{
public:
    static const char* const TYPE_NAME;
    // Deeper trees are not listed beyond this level.
    static constexpr int32_t MAX_DEPTH = 32;

    ContentArchive(const Ogre::String& directory, const ContentPolicy& policy);
    ~ContentArchive() override;

    bool isCaseSensitive() const override { return true; }
    // Lists the directory, leaving out (and logging) what is refused.
    void load() override;
    void unload() override;

    // Null for a name that is not listed or not plain, and for a file that is
    // no longer a regular file within the size.
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true,
                               bool dirs = false) const override;
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive = true,
                                       bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    time_t getModifiedTime(const Ogre::String& filename) const override;

    // True for a relative name made of plain components: not empty, not
    // absolute, no "." or ".." component, no empty component, no "\".
    static bool IsPlainName(const Ogre::String& name);

private:
    struct Entry
    {
        Ogre::FileInfo info;
        time_t modified;
        bool directory;
    };

    // Lists the directory open as fd, whose name below the root is prefix.
    void ListDirectory(int fd, const Ogre::String& prefix, int32_t depth);
    void Refuse(const Ogre::String& name, const char* reason) const;
    Ogre::FileInfoListPtr Collect(const Ogre::String* pattern, bool recursive, bool dirs) const;
    // The descriptor of the name's file, opened component by component
    // without following links; -1 when that fails.
    int OpenPlain(const Ogre::String& name) const;

    ContentPolicy m_policy;
    // The directory, held open from load to unload so that the files are
    // reached below it even when its path is changed meanwhile.
    int m_rootFd;
    // Name -> entry, written only by load.
    Map<Ogre::String, Entry> m_entries;
};

// Makes the archives of type "ContentFileSystem" with the policy set last.
// The policy is read when an archive is made, so each mount sets its own
// before it adds its location.
class ContentArchiveFactory : public Ogre::ArchiveFactory
{
public:
    using Ogre::ArchiveFactory::createInstance;

    static ContentArchiveFactory& Instance();

    void SetPolicy(const ContentPolicy& policy);

    const Ogre::String& getType() const override;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;

private:
    std::mutex m_mutex;
    ContentPolicy m_policy;
};
} // namespace Varn
