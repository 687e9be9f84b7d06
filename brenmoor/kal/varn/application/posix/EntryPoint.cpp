// The process entry point: the words of the command line go to the
// application main, whose result is the exit code (-1 and -2 reach the shell
// as 255 and 254).
#include "varn/application/ApplicationMain.h"

int main(int argc, char** argv)
{
    // The shell has split the words already. Joined again into one text, they
    // are split by the engine's own rules, as every command line is.
    const Varn::Vector<Varn::UtfString> words = Varn::SplitCommandLine(Varn::JoinCommandLine(argc, argv));
    return Varn::ApplicationMain(words, &CreateApplication);
}
