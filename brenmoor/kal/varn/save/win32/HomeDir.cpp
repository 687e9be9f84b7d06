#include "varn/save/win32/HomeDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"

namespace Varn
{
namespace
{
const char* const HOME_DIR_SOURCE = "kal/varn/save/win32/HomeDir";

// Reads the value of one assignment line of user-dirs.dirs:
//   XDG_DOCUMENTS_DIR="$HOME/Documents"   or   XDG_DOCUMENTS_DIR="/absolute/path"
// Values that are neither relative to $HOME nor absolute are not valid.
bool ParseDocumentsLine(const char* line, const UtfString& home, UtfString& folder)
{
    static const char KEY[] = "XDG_DOCUMENTS_DIR";
    while (*line == ' ' || *line == '\t')
        ++line;
    if (std::strncmp(line, KEY, sizeof(KEY) - 1) != 0)
        return false;
    line += sizeof(KEY) - 1;
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line++ != '=')
        return false;
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line++ != '"')
        return false;

    UtfString value;
    if (std::strncmp(line, "$HOME", 5) == 0 && (line[5] == '/' || line[5] == '"'))
    {
        line += 5;
        value = home;
    }
    else if (*line != '/')
    {
        return false;
    }
    for (; *line != '\0' && *line != '"'; ++line)
    {
        // The file is shell text: a backslash escapes the next character.
        if (*line == '\\' && line[1] != '\0')
            ++line;
        value.push_back(*line);
    }
    if (*line != '"')
        return false;
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    folder = value;
    return true;
}

// The documents folder as the desktop's user-dirs configuration names it,
// else $HOME/Documents. False without a home.
bool LocateDocumentsFolder(UtfString& folder)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return false;
    const UtfString homePath(home);

    UtfString config;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/')
    {
        config = configHome;
    }
    else
    {
        config = homePath;
        NativeFileUtils::AppendPath(config, ".config");
    }
    NativeFileUtils::AppendPath(config, "user-dirs.dirs");

    bool found = false;
    if (FILE* file = std::fopen(config.c_str(), "r"))
    {
        char line[4096];
        // The last assignment wins, as when the shell reads the file.
        while (std::fgets(line, sizeof(line), file) != nullptr)
        {
            if (ParseDocumentsLine(line, homePath, folder))
                found = true;
        }
        std::fclose(file);
    }
    if (!found)
    {
        folder = homePath;
        NativeFileUtils::AppendPath(folder, "Documents");
    }
    return true;
}

// Creates the folder and its missing parents; true when it is a directory afterwards.
bool CreateWithParents(const UtfString& folder)
{
    for (UtfString::size_type i = 1; i < folder.size(); ++i)
    {
        if (folder[i] == '/')
            mkdir(folder.substr(0, i).c_str(), 0777);
    }
    mkdir(folder.c_str(), 0777);
    return NativeFileUtils::IsDirectory(folder);
}

std::mutex g_homeMutex;

// Never destroyed: lines logged while other process-wide objects are torn
// down at exit still find the home directory.
UtfString& HomeString()
{
    static UtfString* home = new UtfString();
    return *home;
}
} // namespace

void HomeDir::Create(UtfString& result)
{
    UtfString home;
    UtfString documents;
    if (LocateDocumentsFolder(documents) && CreateWithParents(documents))
    {
        home = documents;
        NativeFileUtils::ToNativePath(home);
        const ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
        UtfString name = application != nullptr ? application->GetDescription().m_name : UtfString();
        NativeFileUtils::ToNativePath(name);
        NativeFileUtils::AppendPath(home, name);
    }
    else
    {
        if (enable_logs)
        {
            Log("Cannot find 'My Documents' evn var. Home directory set to current working directory",
                HOME_DIR_SOURCE, 23);
        }
        home = ".";
    }

    if (mkdir(home.c_str(), 0777) != 0)
    {
        const int error = errno;
        if (error != EEXIST && enable_logs)
        {
            Log(UtfString::Format("Error occured while creating home dir. Error code: %d", error).c_str(),
                HOME_DIR_SOURCE, 44);
        }
    }
    else if (enable_logs)
    {
        Log(("Creating home directory: " + home).c_str(), HOME_DIR_SOURCE, 49);
    }
    result = home;
}

const UtfString& GetHomeDirectory()
{
    {
        std::lock_guard<std::mutex> lock(g_homeMutex);
        const UtfString& home = HomeString();
        if (!home.empty())
            return home;
    }
    // Created without the lock held: creating logs, and the first log line
    // opens the log file, which asks for the home directory again (on this
    // thread, or on another one that logs meanwhile).
    UtfString created;
    HomeDir::Create(created);
    std::lock_guard<std::mutex> lock(g_homeMutex);
    UtfString& home = HomeString();
    if (home.empty())
        home = created;
    return home;
}
} // namespace Varn
