#include "varn/base/posix/NativeFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "varn/base/Errors.h"
#include "varn/compat/win32/Dirent.h"

namespace Varn
{
namespace
{
const char* const NATIVE_FILE_UTILS_SOURCE = "kal/varn/base/posix/NativeFileUtils";

// fopen that refuses directories: reading one would open here but fail at
// every read, where the engine expects the open itself to fail.
FILE* OpenRegular(const char* path, const char* mode)
{
    FILE* file = std::fopen(path, mode);
    if (file == nullptr)
        return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode))
    {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// Deletes everything inside the open directory (and closes it). Entries are
// collected first so the enumeration never sees its own deletions.
void RemoveContents(int directoryFd)
{
    DIR* dir = fdopendir(directoryFd);
    if (dir == nullptr)
    {
        close(directoryFd);
        return;
    }
    Vector<UtfString> directories;
    Vector<UtfString> others;
    while (const dirent* found = readdir(dir))
    {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        bool isDirectory = found->d_type == DT_DIR;
        if (found->d_type == DT_UNKNOWN)
        {
            struct stat info;
            isDirectory =
                fstatat(directoryFd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        (isDirectory ? directories : others).push_back(UtfString(found->d_name));
    }
    for (const UtfString& name : others)
        unlinkat(directoryFd, name.c_str(), 0);
    for (const UtfString& name : directories)
    {
        // O_NOFOLLOW: when the entry was swapped for a link meanwhile, the link
        // is not entered.
        const int childFd =
            openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0)
            RemoveContents(childFd);
        unlinkat(directoryFd, name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
}
} // namespace

NativeFilePosix::~NativeFilePosix()
{
    Close();
}

int32_t NativeFilePosix::Open(const UtfString& path, int32_t mode)
{
    Close();
    if (mode == MODE_READ_ONLY)
    {
        m_file = OpenRegular(path.c_str(), "rb");
        return m_file != nullptr ? 1 : -1;
    }
    const bool read = mode == MODE_READ;
    m_file = OpenRegular(path.c_str(), read ? "r+b" : "w+b");
    if (m_file == nullptr)
    {
        // A read-only file can still be read.
        m_file = OpenRegular(path.c_str(), read ? "rb" : "w+b");
    }
    return m_file != nullptr ? 1 : -1;
}

int32_t NativeFilePosix::Close()
{
    if (m_file == nullptr)
        return -1;
    const int result = std::fclose(m_file);
    m_file = nullptr;
    // Closing writes out what is still buffered; a failure there loses data.
    return result == 0 ? 1 : -1;
}

int32_t NativeFilePosix::Read(void* buffer, int32_t count)
{
    if (m_file == nullptr || count <= 0)
        return 0;
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

int32_t NativeFilePosix::Write(const void* buffer, int32_t count)
{
    if (m_file == nullptr || count <= 0)
        return 0;
    return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), m_file));
}

int32_t NativeFilePosix::Seek(int32_t offset, int32_t origin)
{
    if (m_file == nullptr)
        return -1;
    int whence = SEEK_SET;
    if (origin == 1)
        whence = SEEK_CUR;
    else if (origin == 2)
        whence = SEEK_END;
    if (std::fseek(m_file, offset, whence) == 0)
        return offset;
    return static_cast<int32_t>(std::ftell(m_file));
}

int32_t NativeFilePosix::Tell()
{
    if (m_file == nullptr)
        return -1;
    return static_cast<int32_t>(std::ftell(m_file));
}

int32_t NativeFilePosix::GetSize()
{
    if (m_file == nullptr)
        return -1;
    const long position = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    std::fseek(m_file, position, SEEK_SET);
    return static_cast<int32_t>(size);
}

int32_t NativeFilePosix::Flush()
{
    if (m_file == nullptr)
        return -1;
    std::fflush(m_file);
    return std::ferror(m_file) != 0 ? -1 : 1;
}

void NativeFileUtils::ToNativePath(UtfString& path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = NATIVE_SEPARATOR;
    }
}

void NativeFileUtils::AppendPath(UtfString& left, const UtfString& right)
{
    if (left.empty())
    {
        left = right;
        return;
    }
    const UtfString::size_type lastOfLeft = left.find_last_not_of(NATIVE_SEPARATOR);
    const UtfString::size_type firstOfRight = right.find_first_not_of(NATIVE_SEPARATOR);
    if (lastOfLeft != UtfString::npos)
    {
        left.resize(lastOfLeft + 1);
        if (firstOfRight != UtfString::npos)
        {
            left.push_back(NATIVE_SEPARATOR);
            left.append(right, firstOfRight);
        }
    }
    else if (firstOfRight != UtfString::npos)
    {
        // Left is the root (separators only): no second separator.
        left.append(right, firstOfRight);
    }
}

UtfString NativeFileUtils::GetFileName(const UtfString& path)
{
    const UtfString::size_type separator = path.rfind(NATIVE_SEPARATOR);
    if (separator == UtfString::npos)
        return UtfString();
    UtfString name = path.substr(separator + 1);
    ToNativePath(name);
    return name;
}

UtfString NativeFileUtils::GetBaseName(const UtfString& path)
{
    // Only a "." inside the file name starts its extension, not one in a
    // directory name before it.
    const UtfString::size_type separator = path.rfind(NATIVE_SEPARATOR);
    const UtfString::size_type dot = path.rfind('.');
    if (dot != UtfString::npos && (separator == UtfString::npos || dot > separator))
        return GetFileName(path.substr(0, dot));
    return GetFileName(path);
}

UtfString NativeFileUtils::GetDirectory(const UtfString& path)
{
    const UtfString::size_type separator = path.rfind(NATIVE_SEPARATOR);
    if (separator == UtfString::npos)
        return path;
    UtfString directory = path.substr(0, separator);
    ToNativePath(directory);
    return directory;
}

int32_t NativeFileUtils::CreateDirectory(const UtfString& path)
{
    return mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

bool NativeFileUtils::IsDirectory(const UtfString& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void NativeFileUtils::ListDirectory(const UtfString& directory, DirectoryListing& listing, bool recursive)
{
    DirectoryEntry entry;
    entry.path = directory;
    entry.path.push_back(NATIVE_SEPARATOR);
    ToNativePath(entry.path);

    Dirent::Handle* handle = Dirent::Open(entry.path.c_str());
    if (handle == nullptr)
    {
        if (enable_logs)
        {
            const int error = errno;
            Log(UtfString::Format("Cannot open directory '%s': %s\n", entry.path.c_str(),
                                  std::strerror(error))
                    .c_str(),
                NATIVE_FILE_UTILS_SOURCE, 293);
        }
        return;
    }

    while (const Dirent::Entry* found = Dirent::Read(handle))
    {
        if (!found->isDirectory)
        {
            UtfString name(found->name);
            ToNativePath(name);
            entry.files.push_back(std::move(name));
        }
        else if (recursive && std::strcmp(found->name, ".") != 0 && std::strcmp(found->name, "..") != 0)
        {
            UtfString name(found->name);
            entry.directories.push_back(name);
            UtfString child = directory;
            AppendPath(child, name);
            ListDirectory(child, listing, recursive);
        }
    }

    // Deeper directories are already in; an entry listed before stays.
    const UtfString path = entry.path;
    listing.try_emplace(path, std::move(entry));

    if (Dirent::Close(handle) != 0 && enable_logs)
    {
        const int error = errno;
        Log(UtfString::Format("Could not close '%s': %s\n", path.c_str(), std::strerror(error)).c_str(),
            NATIVE_FILE_UTILS_SOURCE, 345);
    }
}

void NativeFileUtils::RemoveDirectoryRecursive(const UtfString& directory)
{
    // The directory itself is not entered through a link either.
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd >= 0)
        RemoveContents(directoryFd);
    rmdir(directory.c_str());
}
bool NativeFileUtils::ReplaceFileContents(const UtfString& path, const void* data, size_t size)
{
    // Beside the file, so that the rename stays on its file system; the
    // process id keeps two writers apart.
    const std::string temporary = std::string(path.c_str()) + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    size_t written = 0;
    bool ok = true;
    while (ok && written < size)
    {
        const ssize_t step = ::write(fd, bytes + written, size - written);
        if (step < 0 && errno == EINTR)
            continue;
        ok = step > 0;
        if (ok)
            written += static_cast<size_t>(step);
    }
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // The rename lasts once the directory's entry is on the disk.
    const UtfString directory = GetDirectory(path) == path ? UtfString(".") : GetDirectory(path);
    const int dirFd = ::open(directory.empty() ? "/" : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
} // namespace Varn
