#include "varn/compat/win32/Dirent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace Varn
{
struct Dirent::Handle
{
    DIR* dir;
    Entry entry;
};

Dirent::Handle* Dirent::Open(const char* path)
{
    if (path == nullptr)
    {
        errno = ENOENT;
        return nullptr;
    }
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return nullptr;
    Handle* handle = new (std::nothrow) Handle{dir, Entry{nullptr, false}};
    if (handle == nullptr)
    {
        closedir(dir);
        errno = ENOMEM;
        return nullptr;
    }
    return handle;
}

const Dirent::Entry* Dirent::Read(Handle* handle)
{
    if (handle == nullptr || handle->dir == nullptr)
    {
        errno = EBADF;
        return nullptr;
    }
    const dirent* found = readdir(handle->dir);
    if (found == nullptr)
        return nullptr;
    bool isDirectory = false;
    if (found->d_type == DT_DIR)
    {
        isDirectory = true;
    }
    else if (found->d_type == DT_UNKNOWN)
    {
        // Some file systems leave the type out of the entry.
        struct stat info;
        if (fstatat(dirfd(handle->dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            isDirectory = S_ISDIR(info.st_mode);
    }
    handle->entry.name = found->d_name;
    handle->entry.isDirectory = isDirectory;
    return &handle->entry;
}

int32_t Dirent::Close(Handle* handle)
{
    if (handle == nullptr)
    {
        errno = EBADF;
        return -1;
    }
    const int result = closedir(handle->dir);
    const int error = errno;
    delete handle;
    if (result == 0)
        return 0;
    errno = error;
    return -1;
}
} // namespace Varn
