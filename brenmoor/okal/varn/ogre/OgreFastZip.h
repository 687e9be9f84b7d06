#pragma once
// The "FastZip" archive: zip files mounted as read-only Ogre archives.
//
// The central directory is read once, at load, into an entry table and a
// name index; lookups, listings and searches never touch the file again.
// Names match without regard to ASCII letter case or to the kind of path
// separator. Entries open as OgreFastZipDataStream; every stream reads
// through the archive's one file handle under its file mutex, and a deflated
// entry inflates through the two 1 MiB buffers of the opening thread.
//
// Zip files are outside input: damaged directories, unsafe names, unknown
// compression methods and data outside the file are logged errors (while
// enable_logs is on) and skipped or refused entries, never failed checks.
#include "varn/RefCounter.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"

#include <OgreArchive.h>
#include <OgreArchiveFactory.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace Varn
{
class FastZipThreadData;
class NativeFilePosix;

// The 32-bit key of a resource path: FNV-1a over its bytes (each byte
// sign-extended) with every "/" taken as "\". Callers lower-case the name
// first; the archive's name key is the hash of the lower-cased name.
struct ResourcePathHash
{
    static uint32_t Compute(const char* text, size_t size) noexcept;
    uint32_t operator()(const Ogre::String& text) const noexcept { return Compute(text.data(), text.size()); }
};

// Where one entry is: its local header, its compression method and its
// compressed size as the directory gives it (also for directories, whose
// listed compressed size is all bits set).
struct ZipEntryLocation
{
    uint32_t localHeaderOffset = 0;
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    // General purpose flags of the directory entry (bit 0: encrypted, bit 6:
    // strong encryption).
    uint16_t flags = 0;
};

class OgreFastZipArchive : public Ogre::Archive
{
public:
    // The listed compressed size of a directory entry.
    static constexpr size_t DIRECTORY_SIZE = ~static_cast<size_t>(0);

    OgreFastZipArchive(const Ogre::String& name, const Ogre::String& type);
    ~OgreFastZipArchive() override;
    OgreFastZipArchive(const OgreFastZipArchive&) = delete;
    OgreFastZipArchive& operator=(const OgreFastZipArchive&) = delete;

    bool isCaseSensitive() const override { return false; }
    void load() override;
    void unload() override;
    // The entry's stream; null when the archive has no such entry or refuses
    // it (unknown method, data outside the file: logged). readOnly is ignored.
    Ogre::DataStreamPtr open(const Ogre::String& filename, bool readOnly = true) const override;
    // The archive is read-only: a failed check and a null stream.
    Ogre::DataStreamPtr create(const Ogre::String& filename) override;
    void remove(const Ogre::String& filename) override;
    Ogre::StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    Ogre::FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive = true,
                               bool dirs = false) const override;
    bool exists(const Ogre::String& filename) const override;
    // The modification time of the zip file itself, whatever the name; 0 when
    // it cannot be read.
    time_t getModifiedTime(const Ogre::String& filename) const override;
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive = true,
                                       bool dirs = false) const override;

private:
    static constexpr uint32_t NO_ENTRY = ~static_cast<uint32_t>(0);

    // The index of the entry of that name, or NO_ENTRY.
    uint32_t FindEntry(const Ogre::String& filename) const;
    // Adds the entry at index to the name index; a former entry of the same
    // name gives way to it.
    void IndexEntry(uint32_t index);
    // True when the file info passes the selection of list and find.
    static bool IsSelected(const Ogre::FileInfo& info, bool recursive, bool dirs);
    bool Matches(const Ogre::FileInfo& info, const Ogre::String& pattern, bool full, bool recursive,
                 bool dirs) const;
    // The calling thread's buffers, made on its first open; null when they
    // cannot be allocated.
    IntrusivePtr<FastZipThreadData> GetThreadData() const;

    NativeFilePosix* m_file;
    Vector<Ogre::FileInfo> m_fileInfos;
    Vector<ZipEntryLocation> m_entryLocations;
    // Name key -> the first entry with that key; entries of one key are
    // chained through m_sameKeyNext and told apart by their normalised names
    // (lower case, "\" for every separator).
    UnorderedMap<uint32_t, uint32_t> m_nameIndex;
    Vector<uint32_t> m_sameKeyNext;
    Vector<Ogre::String> m_normalisedNames;
    int32_t m_fileSize;
    mutable Map<std::thread::id, IntrusivePtr<FastZipThreadData>> m_threadData;
    mutable boost::mutex m_threadDataMutex;
    mutable boost::mutex m_fileMutex;
};

class OgreFastZipArchiveFactory : public Ogre::ArchiveFactory
{
public:
    OgreFastZipArchiveFactory() = default;
    ~OgreFastZipArchiveFactory() override = default;

    // "FastZip".
    const Ogre::String& getType() const override;
    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override;
    using Ogre::ArchiveFactory::createInstance;
    void destroyInstance(Ogre::Archive* archive) override;
};
} // namespace Varn
