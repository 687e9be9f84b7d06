#pragma once
// A developer's frame count: how many times the game has taken its input
// (one platform update a frame), written into a file another program reads.
// A script that plays the game by key presses waits for the count to move
// on before its next press: the menus take one press of a key a frame, so
// two presses that met in one frame would lose the second.
//
// The file holds the count as 20 decimal digits and a line end, rewritten
// in place at each update, so a reader never sees a shorter number. With a
// game clock set, a second line of 20 digits holds the game's own time in
// milliseconds at that update: a script that holds a key for a time of the
// game's (which runs slower than the wall clock while frames are slow)
// waits on it.
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class FrameCountFile
{
public:
    // Creates the file (or empties it) and writes the count 0; the count
    // starts again. False, logged, when the file cannot be written; nothing
    // stays open then.
    static bool Open(const UtfString& path);
    static void Close();
    static bool IsOpen();
    // One more update: the count goes up by one and the file shows it.
    // Nothing while closed. Any thread.
    static void Advance();
    static uint64_t GetCount();
    // The game's clock in seconds, read at each update (null: no clock line).
    static void SetClock(float (*clock)());
};
} // namespace Varn
