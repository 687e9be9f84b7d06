#pragma once

#include <string>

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

// Runs a shell command, captures its stdout and returns the exit status
// as waitpid reports it (use WIFEXITED/WEXITSTATUS).
int RunCommand(const std::string& command, std::string* output);
}
