#pragma once
// A developer's game pad: a virtual standard pad of the system's joystick
// service, driven by the lines another program writes into a named pipe.
// The scripted runs of the menus play the pad with it. A line is
//
//   <button> 1|0        a button of the standard layout pressed or released,
//                       by its system name ("a", "b", "x", "y", "back",
//                       "start", "leftshoulder", "dpup", "dpdown", ...)
//   <axis> <value>      a stick or trigger ("leftx", "lefty", "rightx",
//                       "righty", "lefttrigger", "righttrigger") at -32768
//                       to 32767
//
// Anything else is logged and skipped. The pad and the pipe belong to the
// thread that pumps the system's events.
#include "varn/UtfString.h"

#include <string>
#include <vector>

namespace Varn
{
class VirtualPadPipe
{
public:
    // Opens the pipe (without waiting for a writer) and plugs the pad in.
    // False, logged, when either fails; nothing stays open then.
    static bool Open(const UtfString& path);
    // Unplugs the pad and closes the pipe.
    static void Close();
    static bool IsOpen();
    // Applies the whole lines that have arrived; nothing while closed. A
    // line for a button or axis already changed in this poll waits for the
    // next one, so that a press and its release never fall into one update
    // of the pad (the system reads only the last state of each control).
    // Nor does a poll change the pad again before the game has read what
    // the last one set (StateTaken): events are pumped more than once in a
    // slow frame, and a press could be set and taken back between two reads.
    static void Poll();
    // The game's pad input has read the pads' states: the next poll may
    // change the pad again. Any thread.
    static void StateTaken();
    // Whether a poll may change the pad: the game has read it since the
    // last change (or it was never changed).
    static bool MayChange();
    // Takes from pending the lines of one poll: whole lines up to the first
    // that names a control an earlier taken line names (that one and the
    // rest stay pending). Blank lines and carriage returns are dropped.
    static std::vector<std::string> TakeBatch(std::string& pending);
    // One line as the pipe would carry it; false for a line that names no
    // button or axis or gives no value.
    static bool ApplyLine(const UtfString& line);
};
} // namespace Varn
