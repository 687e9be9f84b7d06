#pragma once
// The entries of the pause menu file: label -> action, in file order, less
// those the platform, its services or the variant leave out.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
struct PauseMenuEntryFilter
{
    Varn::UtfString platform{"win32"};
    bool leaderboards = true;
    bool achievements = true;
    bool china = false;
};

bool KeepPauseMenuEntry(const Varn::UtfString& label, const PauseMenuEntryFilter& filter);

// Replaces the labels and sets each kept entry's action (a label read again
// keeps its place and takes the later action: two buttons of one name could
// not be told apart). False, logged, for a text that does not read; the
// labels are then empty and the actions as they were.
bool ReadPauseMenuEntries(Varn::SeekableStream& stream, const PauseMenuEntryFilter& filter,
                          Varn::Vector<Varn::UtfString>& labels, Varn::Map<Varn::UtfString, Varn::UtfString>& actions);
} // namespace Tarvik
