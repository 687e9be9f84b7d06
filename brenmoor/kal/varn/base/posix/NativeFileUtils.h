#pragma once
// The engine's direct access to the local file system: native files, paths
// and directories. Paths are UTF-8; the native separator is "/", and
// ToNativePath turns the "\" that data and formats carry into it.
#include <cstdint>
#include <cstdio>

#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
// A file of the local file system. Used by one thread at a time. Failures are
// results (-1, 0), never log lines: callers decide what to report.
class NativeFilePosix : public File
{
public:
    // Open modes. Read opens an existing file for update, or read-only when
    // update is refused; read-only never opens for update; every other value
    // creates the file or empties it.
    static constexpr int32_t MODE_READ = 1;
    static constexpr int32_t MODE_WRITE = 2;
    // Opens an existing file for reading only, never for update.
    static constexpr int32_t MODE_READ_ONLY = 3;

    NativeFilePosix() noexcept : m_file(nullptr) {}
    ~NativeFilePosix() override;
    NativeFilePosix(const NativeFilePosix&) = delete;
    NativeFilePosix& operator=(const NativeFilePosix&) = delete;

    // Closes an open file first. 1 on success, -1 on failure.
    int32_t Open(const UtfString& path, int32_t mode);
    // 1, or -1 when no file is open or closing it failed.
    int32_t Close();
    bool IsOpen() const noexcept { return m_file != nullptr; }

    // Bytes read or written; 0 without an open file.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Origin 0, 1, 2: from the start, the current position, the end (any other
    // value: the start). Answers the offset passed when the seek succeeds and
    // the current position when it fails; -1 without an open file.
    int32_t Seek(int32_t offset, int32_t origin) override;
    // The position; -1 without an open file.
    int32_t Tell() override;
    // The size; the position is kept. -1 without an open file.
    int32_t GetSize() override;
    // 1, or -1 when the file's error indicator is set or no file is open.
    int32_t Flush() override;

private:
    FILE* m_file;
};

// A directory as ListDirectory found it: its path (ending in the separator)
// and the plain names of its sub-directories and files, in the order the file
// system enumerated them.
struct DirectoryEntry
{
    UtfString path;
    Vector<UtfString> directories;
    Vector<UtfString> files;
};

// Directory path -> entry, ordered by the path text.
using DirectoryListing = Map<UtfString, DirectoryEntry>;

class NativeFileUtils
{
public:
    static constexpr char NATIVE_SEPARATOR = '/';

    // Turns every "\" into the native separator.
    static void ToNativePath(UtfString& path);
    // Joins left and right with exactly one separator between them; an empty
    // left becomes a copy of right.
    static void AppendPath(UtfString& left, const UtfString& right);
    // The part after the last separator; empty when there is none.
    static UtfString GetFileName(const UtfString& path);
    // The file name without its last extension.
    static UtfString GetBaseName(const UtfString& path);
    // The part before the last separator; the whole path when there is none.
    static UtfString GetDirectory(const UtfString& path);

    // One level: the parent has to exist. 0 on success, -1 on failure (errno).
    static int32_t CreateDirectory(const UtfString& path);
    static bool IsDirectory(const UtfString& path);
    // Adds an entry for the directory (and, when recursive, for every directory
    // below it) to the listing; entries already in the listing are kept.
    static void ListDirectory(const UtfString& directory, DirectoryListing& listing, bool recursive);
    // Deletes the directory with everything in it. Symbolic links are removed
    // themselves, never followed. Reports nothing.
    static void RemoveDirectoryRecursive(const UtfString& directory);
    // Gives the file the bytes as a whole or not at all: they are written to
    // a temporary file beside it, flushed to the disk and renamed over it.
    // False (errno set, the old file untouched) when that failed.
    static bool ReplaceFileContents(const UtfString& path, const void* data, size_t size);
};
} // namespace Varn
