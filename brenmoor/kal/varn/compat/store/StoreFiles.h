#pragma once
// The files of the local store under the home directory ("store/"), all in
// the KVP text form:
//
//   stats.kvp                 achievements { <name> "1" }  stats { <name> "<int>" }
//                             (names as IsStatName takes them)
//   leaderboards/<board>.kvp  name, sort ("ascending"/"descending"), then one
//                             entry { user name score detail } per player
//   workshop.kvp              subscribed { <item id> "1" }  votes { <item id> "up"/"down"/"skip" }
//   workshop/<id>/item.kvp    the item description: title, description,
//                             author, owner, time_created, time_updated,
//                             score, subscriptions, preview, tags { tag }
//
// Workshop items come from other players, and any of these files may have
// been edited by hand: a reader takes nothing on trust. A malformed file is
// logged and read as a failure, with the target left as it was; numbers must
// be whole and in range.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
struct StoreStatValues
{
    // Achievement name -> achieved.
    Map<UtfString, bool> achievements;
    Map<UtfString, int32_t> stats;
};

struct StoreBoardEntry
{
    uint64_t userId = 0;
    UtfString name;
    int64_t score = 0;
    int64_t detail = 0;
};

struct StoreBoard
{
    UtfString name;
    bool descending = true;
    // One entry per user.
    Vector<StoreBoardEntry> entries;
};

struct StoreWorkshopState
{
    Set<uint64_t> subscribed;
    // 1 up, 2 down, 3 skipped.
    Map<uint64_t, int32_t> votes;
};

struct StoreItemDescription
{
    UtfString title;
    UtfString description;
    UtfString author;
    uint64_t ownerId = 0;
    uint32_t timeCreated = 0;
    uint32_t timeUpdated = 0;
    float score = 0.0f;
    uint64_t subscriptions = 0;
    // A file name inside the item's folder; empty when the item has none.
    UtfString preview;
    Vector<UtfString> tags;
};

namespace StoreFiles
{
// Files larger than this are refused unread.
constexpr int32_t MAX_FILE_SIZE = 4 * 1024 * 1024;
// A board keeps at most this many players.
constexpr size_t MAX_BOARD_ENTRIES = 100000;
// A description names at most this many tags, each at most this long.
constexpr size_t MAX_TAGS = 64;
constexpr size_t MAX_TEXT_SIZE = 64 * 1024;
// The description file of a workshop item folder.
constexpr const char* ITEM_DESCRIPTION_FILE = "item.kvp";

// The KVP form cannot hold a double quote inside a value: writers put a
// single quote in its place.
// Achievement and statistic names are the keys of stats.kvp, which the KVP
// form writes unquoted: a name is one the key reads back as itself, that is
// not empty, without blanks, line breaks, double quotes or "//", and not
// beginning with "{", "}" or "#". The store takes no other name.
bool IsStatName(const UtfString& name);
// Each reader fills the target only when the whole text is well formed;
// `what` names the file in the log lines.
bool ReadStats(SeekableStream& stream, const UtfString& what, StoreStatValues& stats);
bool ReadBoard(SeekableStream& stream, const UtfString& what, StoreBoard& board);
bool ReadWorkshopState(SeekableStream& stream, const UtfString& what, StoreWorkshopState& state);
bool ReadItemDescription(SeekableStream& stream, const UtfString& what, StoreItemDescription& item);

bool WriteStats(const StoreStatValues& stats, IOStream& stream);
bool WriteBoard(const StoreBoard& board, IOStream& stream);
bool WriteWorkshopState(const StoreWorkshopState& state, IOStream& stream);
bool WriteItemDescription(const StoreItemDescription& item, IOStream& stream);

// Reads a regular file (never through a symbolic link) of at most
// MAX_FILE_SIZE bytes. 1 read, 0 missing, -1 refused or unreadable (logged).
int32_t LoadFile(const UtfString& path, MemoryStream& contents);
// Writes the stream as the file `name` of the directory the way saves are
// written: a temporary file, flushed, renamed over the old one. The
// directory and its parents are created when missing.
bool StoreFile(const UtfString& directory, const UtfString& name, MemoryStream& contents);

// The file name of a board: the name with every byte outside [A-Za-z0-9_-]
// written as "%XX", then ".kvp". Never empty, never leaves the directory.
UtfString BoardFileName(const UtfString& boardName);
} // namespace StoreFiles
} // namespace Varn
