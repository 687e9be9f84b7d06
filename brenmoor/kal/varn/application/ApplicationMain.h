#pragma once
// From the process entry to the exit code: the command line becomes words,
// the game's factory makes the application, and the application is
// initialised, run and destroyed.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
class ApplicationAbstract;

// Makes the application with a reference count of 0, described already.
using ApplicationFactory = ApplicationAbstract* (*)();

// Cuts the command-line text into words at blanks (only the space character).
// A word that starts with a double quote runs to the next double quote and is
// kept without the quotes, blanks included ("" gives an empty word; without
// a closing quote the rest of the text is the word); any other word runs to
// the next blank, quotes in it included.
Vector<UtfString> SplitCommandLine(const UtfString& text);

// The command-line text for words the shell has split already: the words
// after the program name, joined by blanks, each one that is empty or holds a
// blank (and no double quote) wrapped in double quotes, so that
// SplitCommandLine gives the words back.
UtfString JoinCommandLine(int argc, const char* const* argv);

// Runs the application that create makes. Returns 0 (or the code set with
// SetRunExitCode) when it initialised and ran, -1 when it did not initialise
// (it is not run), -2 when its run failed. The application is destroyed in
// every case.
int ApplicationMain(const Vector<UtfString>& words, ApplicationFactory create);

// The exit code of a run that ends as planned but did not deliver all it was
// asked for (a benchmark whose results could not be written). Any thread; the
// last code set wins.
void SetRunExitCode(int code);
int GetRunExitCode();
} // namespace Varn

// The game's factory (defined by the game, not by the engine).
Varn::ApplicationAbstract* CreateApplication();
