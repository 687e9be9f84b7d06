#include "support/TestEnv.h"

#include "varn/save/win32/HomeDir.h"

#include "varn/base/win32/DeveloperBox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace VarnTest
{
namespace
{
std::string g_home;

// No test may wait on a real box (under Xvfb nobody presses its button):
// reports go to stderr, where death tests can match them. A failure box
// answers "crash", an information box "Ok".
int32_t ReportToStderr(int32_t kind, const char* message, const char* trace, const char* file, int32_t line)
{
    std::fprintf(stderr, "Developer box (kind %d) at %s:%d\nMessage: %s\nTrace:\n%s\n",
                 static_cast<int>(kind), file != nullptr ? file : "", static_cast<int>(line),
                 message != nullptr ? message : "", trace != nullptr ? trace : "");
    std::fflush(stderr);
    return kind == Varn::DeveloperBox::KIND_FAILURE ? Varn::DeveloperBox::ANSWER_CRASH
                                                    : Varn::DeveloperBox::ANSWER_CONTINUE;
}
} // namespace

void PrepareProcessEnvironment()
{
    Varn::DeveloperBox::SetTestHook(&ReportToStderr);
    // A death-test child inherits the parent's HOME; keep it.
    const char* inherited = std::getenv("VARN_TEST_HOME");
    if (inherited != nullptr && inherited[0] != '\0')
    {
        g_home = inherited;
        return;
    }
    char pattern[] = "/tmp/varn_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_home = dir;
    setenv("HOME", dir, 1);
    setenv("VARN_TEST_HOME", dir, 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
}

const std::string& TempHome()
{
    return g_home;
}

std::string MakeTempDir(const char* prefix)
{
    std::string pattern = g_home + "/" + prefix + "_XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    return dir != nullptr ? std::string(dir) : std::string();
}

namespace
{
std::string LogPath()
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/varn_logs.txt";
}
} // namespace

std::string LogText()
{
    return ReadFile(LogPath());
}

size_t LogSize()
{
    struct stat info
    {
    };
    return stat(LogPath().c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

std::string LogSince(const std::string& before)
{
    const std::string now = LogText();
    return now.size() >= before.size() ? now.substr(before.size()) : now;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string staging = MakeTempDir("zip");
    std::string names;
    for (const auto& file : files)
    {
        if (!WriteFile(staging + "/" + file.first, file.second))
            return false;
        names += " '" + file.first + "'";
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    std::string output;
    const int status = RunCommand("cd '" + staging + "' && zip -q -X '" + path + "'" + names, &output);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::fprintf(stderr, "zip of %s failed: %s\n", path.c_str(), output.c_str());
    return false;
}

size_t ThreadCount()
{
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    {
        if (output != nullptr)
            output->append(buffer, n);
    }
    return pclose(pipe);
}
} // namespace VarnTest
