// The hash file beside the shader microcode cache on arbitrary bytes: read,
// written back and read again, the entries must survive in their order (with
// the slash spellings the writer adds), and hashing the bytes must not fail.
// The file ships with the data and is rewritten by the game.
#include "FuzzSupport.h"
#include "varn/ogre/MicrocodeHashFile.h"

#include <string>
#include <vector>

namespace
{
std::vector<Varn::MicrocodeHashFile::Entry> ReadAll(const char* text, size_t size)
{
    std::vector<Varn::MicrocodeHashFile::Entry> entries;
    Varn::MicrocodeHashFile::Read(text, size,
                                  [&entries](const Varn::UtfString& name, int32_t hash)
                                  { entries.emplace_back(name, hash); });
    return entries;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    (void)Varn::MicrocodeHashFile::HashSource(data, size);
    const std::vector<Varn::MicrocodeHashFile::Entry> first = ReadAll(text, size);
    const std::string written = Varn::MicrocodeHashFile::Write(first);
    const std::vector<Varn::MicrocodeHashFile::Entry> second = ReadAll(written.data(), written.size());
    VarnFuzz::Require(second.size() >= first.size() && second.size() <= 2 * first.size());
    size_t at = 0;
    for (const Varn::MicrocodeHashFile::Entry& entry : first)
    {
        while (at < second.size() && !(second[at] == entry))
            ++at;
        VarnFuzz::Require(at < second.size());
        ++at;
    }
    return 0;
}
