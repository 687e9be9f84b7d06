#pragma once
// The per-user home directory: a folder named after the application in the
// user's documents folder. It holds the log, the saves and the crash reports.
#include "varn/UtfString.h"

namespace Varn
{
class HomeDir
{
public:
    // Finds the documents folder (creating it when missing), joins it with the
    // current application's name and creates that folder. Without a documents
    // folder the home is the working directory ".". The path is the result
    // even when the folder could not be created.
    static void Create(UtfString& result);
};

// The home directory, created on the first call. Without a trailing separator.
const UtfString& GetHomeDirectory();
} // namespace Varn
