#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VarnTest
{
// Points HOME (and the XDG variables) at a fresh temporary directory and
// installs the test reporter for failed checks. Called once by the test main.
void PrepareProcessEnvironment();

// The temporary HOME of this process.
const std::string& TempHome();

// A new empty directory under the temporary HOME.
std::string MakeTempDir(const char* prefix);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes the bytes as the whole file, making its missing folders first;
// false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);

// Makes a zip at path (and its missing folders) of the files, each a name
// below the zip and its bytes, with the "zip" tool and without extra fields
// (-X). False when that fails; the tool's output then goes to stderr.
bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files);

// The whole log file of this process ("varn_logs.txt" in the home directory).
std::string LogText();

// The size of this process's log file in bytes (0 while there is none).
size_t LogSize();

// What the log gained since it read `before` (LogText() taken earlier).
std::string LogSince(const std::string& before);

// Polls the condition every millisecond for up to ten seconds; false when it
// never held.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Polls the condition every millisecond for as long as the work it waits for
// moves on: false once `progress()` (a value that the work changes as it
// goes, such as the log's size) has stood still for `still` while the
// condition did not hold. For waits on work that a loaded machine stretches
// many times over (a level's load): they fail a stuck run, not a slow one.
template <class Condition, class Progress>
bool EventuallyWhileMoving(Condition condition, Progress progress, std::chrono::seconds still)
{
    auto seen = progress();
    auto movedAt = std::chrono::steady_clock::now();
    while (!condition())
    {
        const auto now = std::chrono::steady_clock::now();
        const auto current = progress();
        if (current != seen)
        {
            seen = current;
            movedAt = now;
        }
        else if (now - movedAt > still)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The threads of this process.
size_t ThreadCount();

// Runs a shell command, captures its stdout and returns the exit status
// as waitpid reports it (use WIFEXITED/WEXITSTATUS).
int RunCommand(const std::string& command, std::string* output);
} // namespace VarnTest
