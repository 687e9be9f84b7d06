// The package files of the file-based save: temporary files written and
// synced before they replace a package's files, loads that check what they
// read, removals and the setting aside of a package.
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

// The names of the package directory's files (not its sub-directories) in
// name order, without temporary files; stale temporary files are deleted on
// the way. False when the directory cannot be listed.
bool ListPackageFiles(const UtfString& packageDirectory, Vector<UtfString>& names)
{
    DirectoryListing listing;
    NativeFileUtils::ListDirectory(packageDirectory, listing, false);
    if (listing.empty())
        return false;
    for (const UtfString& name : listing.begin()->second.files)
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
        if (!IsTemporaryName(name))
        {
            names.push_back(name);
            continue;
        }
        if (IsStaleTemporary(name))
        {
            UtfString path = packageDirectory;
            NativeFileUtils::AppendPath(path, name);
            unlink(path.c_str());
        }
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
bool WriteStream(int fd, NamedMemoryStream& stream)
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
bool ReadFile(const UtfString& path, NamedMemoryStream& stream)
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

struct PendingFile
{
    UtfString temporary;
    UtfString path;
};
} // namespace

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
    // The package's files before this store; the sweep of stale temporary
    // files comes with the listing.
    Vector<UtfString> existing;
    if (NativeFileUtils::IsDirectory(packageDirectory))
        ListPackageFiles(packageDirectory, existing);

    // Every stream goes to a temporary file first; the package changes only
    // once all of them are on the disk.
    Vector<PendingFile> pending;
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
        UtfString path = packageDirectory;
        NativeFileUtils::AppendPath(path, name);
        // A stream without a file name of its own, or named like a directory,
        // cannot become a file.
        if (path == packageDirectory || NativeFileUtils::GetFileName(path).empty() ||
            NativeFileUtils::IsDirectory(path))
        {
            written = false;
            break;
        }
        UtfString temporary = NativeFileUtils::GetDirectory(path);
        NativeFileUtils::AppendPath(temporary, MakeTemporaryName());

        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            written = false;
            break;
        }
        pending.push_back(PendingFile{temporary, path});
        bool flushed = WriteStream(fd, *stream);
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
            written = false;
            break;
        }
    }

    size_t renamed = 0;
    if (written)
    {
        for (; renamed < pending.size(); ++renamed)
        {
            const PendingFile& file = pending[renamed];
            if (rename(file.temporary.c_str(), file.path.c_str()) != 0)
            {
                const int error = errno;
                LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot replace '%s': %s",
                                                 file.path.c_str(), std::strerror(error)),
                               __LINE__);
                written = false;
                break;
            }
        }
    }
    for (size_t i = renamed; i < pending.size(); ++i)
        unlink(pending[i].temporary.c_str());

    // Files of the package that this store did not write belong to an older
    // one: a later load would hand them out as if they were stored now.
    bool swept = false;
    if (written)
    {
        for (const UtfString& name : existing)
        {
            UtfString path = packageDirectory;
            NativeFileUtils::AppendPath(path, name);
            const bool stored = std::any_of(pending.begin(), pending.end(),
                                            [&path](const PendingFile& file) { return file.path == path; });
            if (stored)
                continue;
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
            {
                const int error = errno;
                LogFileFailure(
                    UtfString::Format("FileBasedSave::Save - cannot remove the old stream '%s': %s",
                                      path.c_str(), std::strerror(error)),
                    __LINE__);
                written = false;
            }
            swept = true;
        }
    }

    // The renames, removals (and a new package directory) last only once
    // their directories are on the disk too.
    Vector<UtfString> directories;
    if (swept)
        directories.push_back(packageDirectory);
    for (size_t i = 0; i < renamed; ++i)
    {
        UtfString directory = NativeFileUtils::GetDirectory(pending[i].path);
        if (std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(std::move(directory));
    }
    if (created)
        directories.push_back(NativeFileUtils::GetDirectory(packageDirectory));
    for (const UtfString& directory : directories)
    {
        const int error = SyncDirectory(directory);
        if (error != 0)
        {
            LogFileFailure(UtfString::Format("FileBasedSave::Save - cannot flush directory '%s': %s",
                                             directory.c_str(), std::strerror(error)),
                           __LINE__);
            written = false;
        }
    }
    return MakeSaveResult(written ? SaveResult::STATUS_SUCCESS : SaveResult::STATUS_FAILURE);
}

SaveResult FileBasedSave::LoadFiles(const UtfString& packageDirectory)
{
    SaveResult result;
    if (!NativeFileUtils::IsDirectory(packageDirectory))
        return result;

    Vector<UtfString> names;
    if (!ListPackageFiles(packageDirectory, names))
        return MakeSaveResult(SaveResult::STATUS_FAILURE);

    for (const UtfString& name : names)
    {
        UtfString path = packageDirectory;
        NativeFileUtils::AppendPath(path, name);
        NamedMemoryStream* stream =
            StreamRegistry::GetOrCreate(result.streams, NativeFileUtils::GetFileName(path));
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
