#pragma once
// Runs a test in another working directory (code that writes files beside
// the process, as the game does into its "bin"), and goes back afterwards.
#include <unistd.h>

#include <string>

namespace VarnTest
{
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const std::string& directory)
    {
        char previous[4096];
        if (getcwd(previous, sizeof(previous)) != nullptr && chdir(directory.c_str()) == 0)
            m_previous = previous;
    }
    ~ScopedWorkingDirectory()
    {
        if (!m_previous.empty() && chdir(m_previous.c_str()) != 0)
            m_previous.clear();
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    // False when the directory could not be entered.
    bool IsEntered() const { return !m_previous.empty(); }

private:
    std::string m_previous;
};
} // namespace VarnTest
