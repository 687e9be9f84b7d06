#pragma once
// The check a workshop item's folder passes before the game mounts it. The
// folder holds another player's content, so it is accepted only when:
// - it is a directory itself (not a symbolic link) holding the item
//   description file (StoreFiles::ITEM_DESCRIPTION_FILE), a regular file that
//   reads as a well-formed description;
// - everything below it is a regular file or a directory: no symbolic or hard
//   links leading elsewhere, no devices, pipes or sockets;
// - every name is plain: not hidden (no leading "."), no "\", no control
//   characters, at most 255 bytes;
// - every file is of a kind the game reads (ACCEPTED_EXTENSIONS, compared
//   without case); a file without extension is refused;
// - it stays within MAX_DEPTH levels, MAX_ENTRIES entries and MAX_TOTAL_SIZE bytes.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
namespace WorkshopFolder
{
constexpr int32_t MAX_DEPTH = 8;
constexpr int32_t MAX_ENTRIES = 4096;
constexpr int64_t MAX_TOTAL_SIZE = int64_t(512) * 1024 * 1024;

// The file kinds of a custom scenario: data, its campaign file and scenario scripts (run in the
// script sandbox), meshes and their materials and shaders, pictures, sounds,
// videos, fonts and collision meshes.
extern const char* const ACCEPTED_EXTENSIONS[];

// True when the folder may be mounted; otherwise the reason, for the log.
// sizeOnDisk (may be null) receives the bytes of all its files.
bool Check(const UtfString& folder, UtfString& reason, int64_t* sizeOnDisk);

// One entry below a checked folder: its path relative to the folder ("a/b.png"),
// folders before what they hold.
struct Entry
{
    UtfString path;
    bool directory = false;
    int64_t size = 0;
};
// Check, and on success the folder's entries besides.
bool List(const UtfString& folder, UtfString& reason, Vector<Entry>& entries, int64_t* sizeOnDisk);
} // namespace WorkshopFolder
} // namespace Varn
