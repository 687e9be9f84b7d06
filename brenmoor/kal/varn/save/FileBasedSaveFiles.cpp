// The package files of the file-based save: temporary files written and
// synced, a manifest that replaces a package's streams all at once, loads
// that check what they read, removals and the setting aside of a package.
#include "varn/save/FileBasedSave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/FileBasedSaveResult.h"

namespace Varn
{
namespace
{
const char* const FILE_BASED_SAVE_SOURCE = "kal/varn/save/FileBasedSave";
// A stream is copied to its file in pieces of this size, a file into its
// stream in pieces of LOAD_PIECE_SIZE.
constexpr int32_t SAVE_PIECE_SIZE = 1024;
constexpr int32_t LOAD_PIECE_SIZE = 4096;

void LogFileFailure(const UtfString& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

std::atomic<uint64_t> g_lastTemporary{0};
std::atomic<FileBasedSave::RenameFunction> g_rename{&std::rename};

int RenameFile(const UtfString& from, const UtfString& to)
{
    return g_rename.load(std::memory_order_relaxed)(from.c_str(), to.c_str());
}

UtfString MakeTemporaryName()
{
    const unsigned long long number = g_lastTemporary.fetch_add(1, std::memory_order_relaxed) + 1;
    return UtfString::Format("%s%ld.%llu", FileBasedSave::TEMPORARY_FILE_PREFIX, static_cast<long>(getpid()),
                             number);
}

bool IsTemporaryName(const UtfString& name)
{
    return name.compare(0, std::strlen(FileBasedSave::TEMPORARY_FILE_PREFIX),
                        FileBasedSave::TEMPORARY_FILE_PREFIX) == 0;
}

// Neither streams nor anything a store may write as one.
bool IsBackEndName(const UtfString& name)
{
    return IsTemporaryName(name) || name == FileBasedSave::MANIFEST_FILE_NAME;
}

// A temporary file is in use while the process that named it runs; one of a
// process that is gone (it crashed, or was killed while saving) is stale.
bool IsStaleTemporary(const UtfString& name)
{
    const char* digits = name.c_str() + std::strlen(FileBasedSave::TEMPORARY_FILE_PREFIX);
    char* end = nullptr;
    errno = 0;
    const long owner = std::strtol(digits, &end, 10);
    if (end == digits || *end != '.' || errno != 0 || owner <= 0)
        return true;
    if (owner == static_cast<long>(getpid()))
        return false;
    return kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
}

bool Exists(const UtfString& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

UtfString InPackage(const UtfString& packageDirectory, const UtfString& name)
{
    UtfString path = packageDirectory;
    NativeFileUtils::AppendPath(path, name);
    return path;
}

// The plain files of the package directory (not its sub-directories), in
// file system order. False when the directory cannot be listed.
bool ListFiles(const UtfString& packageDirectory, Vector<UtfString>& names)
{
    DirectoryListing listing;
    NativeFileUtils::ListDirectory(packageDirectory, listing, false);
    if (listing.empty())
        return false;
    names = listing.begin()->second.files;
    return true;
}

// The names of the package's streams in name order: its files without the
// back end's own.
bool ListPackageFiles(const UtfString& packageDirectory, Vector<UtfString>& names)
{
    Vector<UtfString> files;
    if (!ListFiles(packageDirectory, files))
        return false;
    for (const UtfString& name : files)
    {
        // The listing turns a backslash into the separator: such a name (of
        // a file the engine never writes) cannot be opened again. It costs
        // that file, not the load of the whole package.
        if (name.find(NativeFileUtils::NATIVE_SEPARATOR) != UtfString::npos)
        {
            LogFileFailure("Save package " + packageDirectory + ": the file \"" + name +
                               "\" has a name that cannot be opened; it is passed over",
                           __LINE__);
            continue;
        }
        if (!IsBackEndName(name))
            names.push_back(name);
    }
    // The file system enumerates in no particular order; loads give the
    // streams in one that stays the same from run to run.
    std::sort(names.begin(), names.end());
    return true;
}
// Writes all count bytes; false on a write error.
bool WriteAll(int fd, const uint8_t* bytes, int32_t count)
{
    while (count > 0)
    {
        const ssize_t written = write(fd, bytes, static_cast<size_t>(count));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<int32_t>(written);
    }
    return true;
}

// Copies the stream from position 0 to its end into the file.
bool WriteStream(int fd, MemoryStream& stream)
{
    uint8_t buffer[SAVE_PIECE_SIZE];
    stream.Seek(0, 0);
    for (;;)
    {
        const int32_t bytesRead = stream.Read(buffer, SAVE_PIECE_SIZE);
        if (bytesRead <= 0)
            return true;
        if (!WriteAll(fd, buffer, bytesRead))
        {
            if (enable_logs)
                Log("FileBasedSave::Save - wrote != bytesRead", FILE_BASED_SAVE_SOURCE, 50);
            return false;
        }
    }
}

// Reads the whole file into the (empty) stream. False when the file cannot be
// opened, is not a regular file, or cannot be read to its end.
bool ReadFile(const UtfString& path, MemoryStream& stream)
{
    // Non-blocking, so that a pipe in the package cannot hang the load in the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return false;
    }
    uint8_t buffer[LOAD_PIECE_SIZE];
    int64_t total = 0;
    bool complete = true;
    for (;;)
    {
        const ssize_t bytesRead = read(fd, buffer, sizeof(buffer));
        if (bytesRead < 0 && errno == EINTR)
            continue;
        if (bytesRead < 0)
        {
            const int error = errno;
            LogFileFailure(UtfString::Format("FileBasedSave::Load - cannot read '%s': %s", path.c_str(),
                                             std::strerror(error)),
                           __LINE__);
            complete = false;
            break;
        }
        if (bytesRead == 0)
            break;
        // A stream that cannot grow any more would keep only part of the file.
        if (stream.Write(buffer, static_cast<int32_t>(bytesRead)) != static_cast<int32_t>(bytesRead))
        {
            complete = false;
            break;
        }
        total += bytesRead;
    }
    close(fd);
    if (complete && total != static_cast<int64_t>(info.st_size))
    {
        LogFileFailure(
            UtfString::Format("FileBasedSave::Load - '%s' changed while it was read", path.c_str()),
            __LINE__);
        complete = false;
    }
    return complete;
}

// Makes the directory's entries (new, renamed) durable. 0, or the error.
int SyncDirectory(const UtfString& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot flush a directory; nothing more can be done there.
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

bool SyncDirectories(const Vector<UtfString>& directories, const char* operation)
{
    bool synced = true;
    for (const UtfString& directory : directories)
    {
        const int error = SyncDirectory(directory);
        if (error != 0)
        {
            LogFileFailure(UtfString::Format("FileBasedSave::%s - cannot flush directory '%s': %s", operation,
                                             directory.c_str(), std::strerror(error)),
                           __LINE__);
            synced = false;
        }
    }
    return synced;
}

void AddDirectory(Vector<UtfString>& directories, UtfString directory)
{
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
        directories.push_back(std::move(directory));
}

// Writes the stream, from position 0 to its end (where it is left), to a new
// temporary file of the directory and flushes it to the disk. The temporary
// file's path; empty (logged, nothing left behind) when that failed.
UtfString WriteTemporary(const UtfString& directory, MemoryStream& stream)
{
    const UtfString temporary = InPackage(directory, MakeTemporaryName());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        const int error = errno;
        LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot create '%s': %s", temporary.c_str(),
                                         std::strerror(error)),
                       __LINE__);
        return UtfString();
    }
    bool flushed = WriteStream(fd, stream);
    if (flushed && fsync(fd) != 0)
    {
        const int error = errno;
        LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot flush '%s': %s", temporary.c_str(),
                                         std::strerror(error)),
                       __LINE__);
        flushed = false;
    }
    if (close(fd) != 0 && flushed)
    {
        const int error = errno;
        LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot close '%s': %s", temporary.c_str(),
                                         std::strerror(error)),
                       __LINE__);
        flushed = false;
    }
    if (!flushed)
    {
        unlink(temporary.c_str());
        return UtfString();
    }
    return temporary;
}

// The manifest of a store: for each stream, the temporary file that holds it
// and the file it becomes, both relative to the package directory. A store
// puts it into the package last, once every temporary file is on the disk;
// from then on its streams are the package's, whatever the stream files
// still hold, until it has been carried out and removed. On disk: a header,
// then the two names of each stream, each ending in a zero byte.
struct ManifestEntry
{
    UtfString temporary;
    UtfString file;
};

const char MANIFEST_HEADER[] = "varn save manifest 1";

// A stream's file below the package directory: no empty, "." or ".."
// part, and not named like the back end's own files.
bool IsStreamFile(const UtfString& file)
{
    if (file.empty() || file.find('\0') != UtfString::npos)
        return false;
    size_t begin = 0;
    for (;;)
    {
        const size_t end = file.find(NativeFileUtils::NATIVE_SEPARATOR, begin);
        const UtfString part = file.substr(begin, end == UtfString::npos ? UtfString::npos : end - begin);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == UtfString::npos)
            return !IsBackEndName(part);
        begin = end + 1;
    }
}

bool WriteManifest(const Vector<ManifestEntry>& entries, MemoryStream& text)
{
    const auto put = [&text](const char* name, size_t size)
    { return text.Write(name, static_cast<int32_t>(size + 1)) == static_cast<int32_t>(size + 1); };
    bool written = put(MANIFEST_HEADER, sizeof(MANIFEST_HEADER) - 1);
    for (const ManifestEntry& entry : entries)
        written = written && put(entry.temporary.c_str(), entry.temporary.size()) &&
                  put(entry.file.c_str(), entry.file.size());
    return written;
}

enum class Manifest
{
    NONE,
    READ,
    DAMAGED,
};

// The package's manifest. A manifest that cannot be read, or names what no
// store writes, is logged and DAMAGED: it is outside input like any file of
// the package.
Manifest ReadManifest(const UtfString& packageDirectory, Vector<ManifestEntry>& entries)
{
    const UtfString path = InPackage(packageDirectory, FileBasedSave::MANIFEST_FILE_NAME);
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return Manifest::NONE;
    MemoryStream text;
    bool sound = ReadFile(path, text);
    const char* at = reinterpret_cast<const char*>(text.GetData());
    const char* const end = at + (sound ? text.GetSize() : 0);
    Vector<UtfString> names;
    while (sound && at < end)
    {
        const char* const stop =
            static_cast<const char*>(std::memchr(at, '\0', static_cast<size_t>(end - at)));
        sound = stop != nullptr;
        if (sound)
            names.push_back(UtfString(at, static_cast<size_t>(stop - at)));
        at = stop != nullptr ? stop + 1 : end;
    }
    sound = sound && names.size() % 2 == 1 && names[0] == MANIFEST_HEADER;
    for (size_t i = 1; sound && i < names.size(); i += 2)
    {
        sound = IsTemporaryName(names[i]) &&
                names[i].find(NativeFileUtils::NATIVE_SEPARATOR) == UtfString::npos &&
                IsStreamFile(names[i + 1]);
        if (sound)
            entries.push_back(ManifestEntry{names[i], names[i + 1]});
    }
    if (sound)
        return Manifest::READ;
    LogFileFailure(UtfString::Format("FileBasedSave - the manifest '%s' is damaged", path.c_str()), __LINE__);
    entries.clear();
    return Manifest::DAMAGED;
}

// Carries out the package's manifest: each temporary file becomes its
// stream's file, the files of the package that no entry names go (they are
// an older store's), and the manifest goes last. Run again after a crash
// part-way, it picks up where the first run stopped. True when the package
// holds no manifest afterwards.
bool RollForward(const UtfString& packageDirectory, const char* operation)
{
    Vector<ManifestEntry> entries;
    const Manifest manifest = ReadManifest(packageDirectory, entries);
    if (manifest != Manifest::READ)
        return manifest == Manifest::NONE;

    Vector<UtfString> directories{packageDirectory};
    for (const ManifestEntry& entry : entries)
    {
        const UtfString temporary = InPackage(packageDirectory, entry.temporary);
        const UtfString file = InPackage(packageDirectory, entry.file);
        AddDirectory(directories, NativeFileUtils::GetDirectory(file));
        if (Exists(temporary))
        {
            if (RenameFile(temporary, file) != 0)
            {
                const int error = errno;
                LogFileFailure(UtfString::Format("FileBasedSave::%s - cannot replace '%s': %s", operation,
                                                 file.c_str(), std::strerror(error)),
                               __LINE__);
                return false;
            }
        }
        else if (!Exists(file))
        {
            LogFileFailure(
                UtfString::Format("FileBasedSave::%s - the stream '%s' of the stored manifest is gone",
                                  operation, file.c_str()),
                __LINE__);
            return false;
        }
    }

    Vector<UtfString> names;
    bool done = ListPackageFiles(packageDirectory, names);
    for (const UtfString& name : names)
    {
        const bool stored = std::any_of(entries.begin(), entries.end(),
                                        [&name](const ManifestEntry& entry) { return entry.file == name; });
        const UtfString path = InPackage(packageDirectory, name);
        if (!stored && unlink(path.c_str()) != 0 && errno != ENOENT)
        {
            const int error = errno;
            LogFileFailure(UtfString::Format("FileBasedSave::%s - cannot remove the old stream '%s': %s",
                                             operation, path.c_str(), std::strerror(error)),
                           __LINE__);
            done = false;
        }
    }
    // The manifest goes only once what it names lasts without it.
    if (!done || !SyncDirectories(directories, operation))
        return false;
    const UtfString path = InPackage(packageDirectory, FileBasedSave::MANIFEST_FILE_NAME);
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        const int error = errno;
        LogFileFailure(UtfString::Format("FileBasedSave::%s - cannot remove '%s': %s", operation,
                                         path.c_str(), std::strerror(error)),
                       __LINE__);
        return false;
    }
    // Should the removal not last, the manifest is carried out once more.
    SyncDirectories(directories, operation);
    return true;
}
} // namespace

void FileBasedSave::SetRename(RenameFunction rename)
{
    g_rename.store(rename != nullptr ? rename : &std::rename, std::memory_order_relaxed);
}

bool FileBasedSave::IsBackEndFileName(const UtfString& name)
{
    return IsBackEndName(name);
}

bool FileBasedSave::IsPackageName(const UtfString& packageName)
{
    return !packageName.empty() && packageName.find('/') == UtfString::npos &&
           packageName.find('\\') == UtfString::npos && packageName.find("..") == UtfString::npos;
}

bool FileBasedSave::MakePackageDirectory(const UtfString& packageName, UtfString& directory) const
{
    // Package names come from configuration and data (a campaign's name):
    // one that is empty, holds a separator or ".." would name the home
    // directory itself or a place outside it.
    if (!IsPackageName(packageName))
    {
        if (enable_logs)
            Log(("FileBasedSave - the package name \"" + packageName +
                 "\" is refused: a package is named by one plain name without \"/\", \"\\\" or \"..\"")
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    directory = m_homeDirectory;
    NativeFileUtils::ToNativePath(directory);
    NativeFileUtils::AppendPath(directory, packageName);
    return true;
}

SaveResult FileBasedSave::SaveFiles(const UtfString& packageDirectory, const StreamList& streams)
{
    // A package holds the streams of its last store: with none, there is no
    // package (the game clears a save by storing an empty one).
    if (streams.empty())
        return RemoveFiles(packageDirectory);

    // Only the package directory itself is made, not its parents.
    const bool created = NativeFileUtils::CreateDirectory(packageDirectory) == 0;
    // A store an earlier operation could not finish is the package as it
    // stands: this one is built over it, or not at all.
    if (!RollForward(packageDirectory, "Save"))
        return MakeSaveResult(SaveResult::STATUS_FAILURE);

    // Every stream goes to a temporary file first; the package changes only
    // once all of them are on the disk, and then all at once.
    Vector<ManifestEntry> entries;
    Vector<UtfString> temporaries;
    bool written = true;
    for (const IntrusivePtr<NamedMemoryStream>& stream : streams)
    {
        if (!stream)
        {
            written = false;
            break;
        }
        UtfString name = stream->GetName();
        NativeFileUtils::ToNativePath(name);
        const UtfString path = InPackage(packageDirectory, name);
        const UtfString file =
            path.size() > packageDirectory.size() ? path.substr(packageDirectory.size() + 1) : UtfString();
        // A stream without a file name of its own, named like a directory or
        // like the back end's files, or in a directory the package does not
        // have, cannot become a file.
        if (!IsStreamFile(file) || NativeFileUtils::IsDirectory(path) ||
            !NativeFileUtils::IsDirectory(NativeFileUtils::GetDirectory(path)))
        {
            LogFileFailure(UtfString::Format("FileBasedSave::Save - the stream '%s' cannot be a file of '%s'",
                                             stream->GetName().c_str(), packageDirectory.c_str()),
                           __LINE__);
            written = false;
            break;
        }
        const UtfString temporary = WriteTemporary(packageDirectory, *stream);
        if (temporary.empty())
        {
            written = false;
            break;
        }
        temporaries.push_back(temporary);
        entries.push_back(ManifestEntry{NativeFileUtils::GetFileName(temporary), file});
    }

    // The manifest's rename is the store: before it the package is the old
    // one, after it the new one.
    if (written)
    {
        MemoryStream text;
        const UtfString manifest =
            WriteManifest(entries, text) ? WriteTemporary(packageDirectory, text) : UtfString();
        if (!manifest.empty())
            temporaries.push_back(manifest);
        // The temporary files' names are on the disk before the manifest that names them.
        written = !manifest.empty() && SyncDirectories({packageDirectory}, "Save");
        if (written && RenameFile(manifest, InPackage(packageDirectory, MANIFEST_FILE_NAME)) != 0)
        {
            const int error = errno;
            LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot store the manifest of '%s': %s",
                                             packageDirectory.c_str(), std::strerror(error)),
                           __LINE__);
            written = false;
        }
    }
    if (!written)
    {
        for (const UtfString& temporary : temporaries)
            unlink(temporary.c_str());
        return MakeSaveResult(SaveResult::STATUS_FAILURE);
    }

    Vector<UtfString> directories{packageDirectory};
    if (created)
        directories.push_back(NativeFileUtils::GetDirectory(packageDirectory));
    const bool durable = SyncDirectories(directories, "Save");
    // Stored: what is left undone here the package's next operation does.
    RollForward(packageDirectory, "Save");
    return MakeSaveResult(durable ? SaveResult::STATUS_SUCCESS : SaveResult::STATUS_FAILURE);
}

SaveResult FileBasedSave::LoadFiles(const UtfString& packageDirectory)
{
    SaveResult result;
    if (!NativeFileUtils::IsDirectory(packageDirectory))
        return result;

    // Stream name -> the file that holds it.
    Vector<std::pair<UtfString, UtfString>> files;
    Vector<ManifestEntry> entries;
    if (RollForward(packageDirectory, "Load"))
    {
        Vector<UtfString> names;
        if (!ListPackageFiles(packageDirectory, names))
            return MakeSaveResult(SaveResult::STATUS_FAILURE);
        for (const UtfString& name : names)
            files.emplace_back(name, InPackage(packageDirectory, name));
    }
    else if (ReadManifest(packageDirectory, entries) == Manifest::READ)
    {
        // The last store could not be carried out: its streams are read
        // where they are, each from its temporary file while that is there.
        for (const ManifestEntry& entry : entries)
        {
            // Files in sub-directories are no streams of a load.
            if (entry.file.find(NativeFileUtils::NATIVE_SEPARATOR) != UtfString::npos)
                continue;
            const UtfString temporary = InPackage(packageDirectory, entry.temporary);
            files.emplace_back(entry.file,
                               Exists(temporary) ? temporary : InPackage(packageDirectory, entry.file));
        }
        std::sort(files.begin(), files.end());
    }
    else
        return MakeSaveResult(SaveResult::STATUS_FAILURE);

    for (const auto& [name, path] : files)
    {
        NamedMemoryStream* stream = StreamRegistry::GetOrCreate(result.streams, name);
        if (stream == nullptr)
        {
            result.status = SaveResult::STATUS_FAILURE;
            break;
        }
        if (!ReadFile(path, *stream))
        {
            // Nothing half-read is handed out as if it were the stream.
            stream->Clear();
            result.status = SaveResult::STATUS_FAILURE;
            break;
        }
        stream->Seek(0, 0);
    }
    return result;
}

SaveResult FileBasedSave::RecoverFiles(const UtfString& packageDirectory)
{
    if (!NativeFileUtils::IsDirectory(packageDirectory))
        return MakeSaveResult(SaveResult::STATUS_SUCCESS);
    // While a manifest stays, the temporary files it names are the package's.
    if (!RollForward(packageDirectory, "Recover"))
        return MakeSaveResult(SaveResult::STATUS_FAILURE);
    Vector<UtfString> names;
    ListFiles(packageDirectory, names);
    for (const UtfString& name : names)
    {
        if (IsTemporaryName(name) && IsStaleTemporary(name))
            unlink(InPackage(packageDirectory, name).c_str());
    }
    return MakeSaveResult(SaveResult::STATUS_SUCCESS);
}

SaveResult FileBasedSave::RemoveFiles(const UtfString& packageDirectory)
{
    NativeFileUtils::RemoveDirectoryRecursive(packageDirectory);
    struct stat info;
    if (lstat(packageDirectory.c_str(), &info) != 0 && errno == ENOENT)
        return MakeSaveResult(SaveResult::STATUS_SUCCESS);
    LogFileFailure(UtfString::Format("FileBasedSave::Remove - cannot remove '%s'", packageDirectory.c_str()),
                   __LINE__);
    return MakeSaveResult(SaveResult::STATUS_FAILURE);
}

SaveResult FileBasedSave::SetAsideFiles(const UtfString& packageDirectory)
{
    struct stat info;
    if (lstat(packageDirectory.c_str(), &info) != 0 && errno == ENOENT)
        return MakeSaveResult(SaveResult::STATUS_SUCCESS);
    for (int32_t number = 1; number < 1000; ++number)
    {
        const UtfString aside = number == 1 ? packageDirectory + ".unreadable"
                                            : UtfString::Format("%s.unreadable.%d", packageDirectory.c_str(),
                                                                static_cast<int>(number));
        if (lstat(aside.c_str(), &info) == 0 || errno != ENOENT)
            continue;
        if (rename(packageDirectory.c_str(), aside.c_str()) != 0)
            break;
        Log(UtfString::Format("FileBasedSave: the unreadable package '%s' is kept as '%s'",
                              packageDirectory.c_str(), aside.c_str())
                .c_str(),
            FILE_BASED_SAVE_SOURCE, __LINE__);
        return MakeSaveResult(SaveResult::STATUS_SUCCESS);
    }
    LogFileFailure(
        UtfString::Format("FileBasedSave::SetAside - cannot move '%s' aside", packageDirectory.c_str()),
        __LINE__);
    return MakeSaveResult(SaveResult::STATUS_FAILURE);
}
} // namespace Varn
