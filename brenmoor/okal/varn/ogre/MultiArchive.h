#pragma once
// An Ogre archive that stands for several others: its name lists items
// "type:path" separated by ",", each an archive of another type (zip files,
// directories). The type ends at an item's first ":"; a "," or "\\" of a path
// is escaped with "\\" (QuoteItemPath), so any path reaches its item intact. Opening a file asks the items in
// search order and takes the first that has it; listing and searching merge the items' answers.
//
// The game mounts each data root as one "Multi" location whose items are a
// zip file and a directory of the same data; the factory below makes
// archives that search the last item first, so a later item overrides an
// earlier one.
//
// The items are loaded into Ogre's archive manager, which owns them and keeps
// them loaded after this archive goes. The item list is written only by
// load; the lookups only read it and may run on several threads at once.
#include "varn/container/Vector.h"

#include <OgreArchive.h>
#include <OgreArchiveFactory.h>

#include <cstdint>

namespace Varn
{
class MultiArchive : public Ogre::Archive
{
public:
    static const char* const TYPE_NAME;

    // backward 1 searches the items from the last to the first, 0 from the
    // first to the last.
    MultiArchive(const Ogre::String& name, int32_t backward, bool readOnly = true);
    ~MultiArchive() override;

    // The path as an item of a name: "," and "\\" escaped with "\\".
    static Ogre::String QuoteItemPath(const Ogre::String& path);

    bool isCaseSensitive() const override { return true; }
    // Loads every item through Ogre's archive manager. A zip item whose file
    // cannot be opened is left out without a word; an item of a type no
    // factory handles raises the archive manager's exception.
    void load() override;
    // The items stay loaded in Ogre's archive manager.
    void unload() override {}

    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true,
                               bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    // 0 when no item has the file.
    time_t getModifiedTime(const Ogre::String& filename) const override;
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive = true,
                                       bool dirs = false) const override;

    // Appends an item to the search list.
    virtual void AddArchive(Ogre::Archive* archive);

    // The item that open, exists and getModifiedTime use for the file: the
    // first in search order that has it; null when none has.
    Ogre::Archive* FindArchive(const Ogre::String& filename) const;

private:
    // Merges the items' records by file name, keeping the record of the item
    // that search order reaches first.
    Ogre::FileInfoListPtr MergeFileInfo(const Ogre::String* pattern, bool recursive, bool dirs) const;

    // In item order; not owned.
    Vector<Ogre::Archive*> m_archives;
    int32_t m_backward;
};

// Registers the type "Multi"; its archives search the last item first.
class BackwardMultiArchiveFactory : public Ogre::ArchiveFactory
{
public:
    using Ogre::ArchiveFactory::createInstance;

    const Ogre::String& getType() const override;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    void destroyInstance(Ogre::Archive* archive) override;
};
} // namespace Varn
