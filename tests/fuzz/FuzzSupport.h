#pragma once
// What every fuzz target shares: quiet reports and the input as a stream.
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace VarnFuzz
{
// Optional reports would only slow the run down. Failed checks still log
// and crash (with no display there is no box), which the fuzzer sees.
inline void Quiet()
{
    Varn::enable_logs = false;
}

// A stream holding the input, positioned at its start. False when the input
// does not fit a stream (such inputs are skipped).
inline bool Fill(Varn::MemoryStream& stream, const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    if (size > 0 && stream.Write(data, static_cast<int32_t>(size)) != static_cast<int32_t>(size))
        return false;
    stream.Seek(0, 0);
    return true;
}

// Whether the two streams hold the same bytes (two empty ones do).
inline bool SameBytes(Varn::MemoryStream& a, Varn::MemoryStream& b)
{
    return a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetSize())) == 0);
}

// For inputs that hold two texts: where a line "%%" starts (size when there
// is none) and where the text after it begins (0 when there is none, so the
// whole input serves as both).
inline void FindSeparator(const uint8_t* data, size_t size, size_t& end, size_t& next)
{
    static const char SEPARATOR[] = "%%\n";
    for (size_t at = 0; at + 3 <= size; ++at)
    {
        if ((at == 0 || data[at - 1] == '\n') && std::memcmp(data + at, SEPARATOR, 3) == 0)
        {
            end = at;
            next = at + 3;
            return;
        }
    }
    end = size;
    next = 0;
}

// The two texts of an input (FindSeparator) as streams; false when either
// does not fit a stream.
inline bool SplitInput(const uint8_t* data, size_t size, Varn::MemoryStream& first,
                       Varn::MemoryStream& second)
{
    size_t firstEnd = 0;
    size_t secondStart = 0;
    FindSeparator(data, size, firstEnd, secondStart);
    return Fill(first, data, firstEnd) && Fill(second, data + secondStart, size - secondStart);
}

// The file at a path relative to the source tree; empty when it is not
// there. The fuzz presets build into <source>/build/<preset>/tests/fuzz,
// four levels below the source tree.
inline std::string SourceTreeFile(const std::string& relative)
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    const std::filesystem::path file = exe.parent_path() / "../../../.." / relative;
    if (!std::filesystem::is_regular_file(file, error))
        return std::string();
    const std::filesystem::path canonical = std::filesystem::canonical(file, error);
    return error ? std::string() : canonical.string();
}

// Gives the run the target's dictionary, tests/fuzz/<name>, unless the
// command line names one. Called from LLVMFuzzerInitialize, which libFuzzer
// runs before it reads its flags.
inline void UseDictionary(int* argc, char*** argv, const char* name)
{
    for (int i = 1; i < *argc; ++i)
    {
        if (std::strncmp((*argv)[i], "-dict=", 6) == 0)
            return;
    }
    const std::string dictionary = SourceTreeFile(std::string("tests/fuzz/") + name);
    if (dictionary.empty())
        return;
    // Lives as long as the process: libFuzzer keeps the pointers.
    static std::string flag = "-dict=" + dictionary;
    static char** arguments = nullptr;
    arguments = new char*[static_cast<size_t>(*argc) + 2];
    for (int i = 0; i < *argc; ++i)
        arguments[i] = (*argv)[i];
    arguments[*argc] = &flag[0];
    arguments[*argc + 1] = nullptr;
    *argv = arguments;
    ++*argc;
}

// A private directory under TMPDIR (or /tmp) that is removed at exit.
inline const std::string& TempDirectory(const char* prefix)
{
    static std::string path;
    if (!path.empty())
        return path;
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/" + prefix + "_XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr)
        std::abort();
    path = pattern;
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
    return path;
}

// Replaces the file's contents with the bytes; false when that failed.
inline bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A broken promise of the code under test: stops the run like a crash.
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace VarnFuzz
