#pragma once
// Directory enumeration of the compatibility layer.
//
// Open a directory, read its entries one by one (name and whether it is a
// directory) in the order the file system gives them, close it. Names are
// UTF-8. A symbolic link is reported as what it is, not as its target, so a
// link to a directory is not a directory here.

#include <cstdint>

namespace Varn
{
class Dirent
{
public:
    struct Entry
    {
        // Plain name without directory part; valid until the next Read or Close.
        const char* name;
        bool isDirectory;
    };
    struct Handle;

    // Null when the directory cannot be opened (errno tells why).
    static Handle* Open(const char* path);
    // The next entry, or null at the end. A null handle gives null with errno EBADF.
    static const Entry* Read(Handle* handle);
    // Ends the enumeration and frees the handle: 0, or -1 with errno set
    // (EBADF for a null handle).
    static int32_t Close(Handle* handle);
};
} // namespace Varn
