// The level files the local server reads when a mission starts: a level's
// ".game" scene parameters, its ".precache" list, the game's common precache
// list and the entries of a saved game, as the scene-parameters and precache
// loading read them.
//
// The input is split at lines holding "--" alone: the ".game" text, the
// level's precache text, the common precache text, then save entries, each
// "<name>\n<bytes>". The first byte picks a saved game or a new one, the
// data version and whether save entries are compressed.
#include "FuzzSupport.h"
#include "tarvik/app/SceneFiles.h"
#include "tarvik/gameplay/ScenePrecache.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const MAP = "fuzz";

class MemorySource : public Tarvik::SceneFiles::Source
{
public:
    MemorySource(const std::vector<std::string>& parts, const Varn::UtfString& version)
        : m_parts(parts), m_version(version)
    {
    }

    Varn::UtfString GetDataVersion() const override { return m_version; }
    Varn::UtfString FindMapDirectory(const Varn::UtfString&, const Varn::UtfString& version) const override
    {
        return version == "2" ? Varn::UtfString("maps_2/") : Varn::UtfString("maps/");
    }
    std::shared_ptr<Varn::SeekableStream> Open(const Varn::UtfString& path) const override
    {
        size_t part = 3;
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".game") == 0)
            part = 0;
        else if (path.size() > 9 && path.compare(path.size() - 9, 9, ".precache") == 0)
            part = 1;
        else if (path == "scripts/precache/precache.kvp")
            part = 2;
        if (part >= m_parts.size() || part == 3)
            return nullptr;
        auto stream = std::make_shared<Varn::MemoryStream>();
        if (!VarnFuzz::Fill(*stream, reinterpret_cast<const uint8_t*>(m_parts[part].data()),
                            m_parts[part].size()))
            return nullptr;
        return stream;
    }

private:
    const std::vector<std::string>& m_parts;
    Varn::UtfString m_version;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t mark = text.find("\n--\n", start);
        if (mark == std::string::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, mark - start));
        start = mark + 4;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const Varn::UtfString version = (flags & 2) != 0 ? "2" : "0";
    const bool compressed = (flags & 4) != 0;

    Tarvik::SceneFiles::SaveEntries entries;
    for (size_t i = 3; i < parts.size(); ++i)
    {
        const size_t newline = parts[i].find('\n');
        const std::string name = parts[i].substr(0, newline);
        const std::string bytes = newline == std::string::npos ? std::string() : parts[i].substr(newline + 1);
        Varn::NamedMemoryStream* entry = Varn::StreamRegistry::GetOrCreate(entries, name.c_str());
        if (entry == nullptr)
            return 0;
        if (!bytes.empty())
            entry->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        entry->Seek(0, 0);
    }

    Tarvik::MissionUrl mission(MAP, "campaign");
    mission.SetFromSave((flags & 1) != 0);
    const MemorySource source(parts, version);
    const Tarvik::SceneFiles::SceneParamsResult scene =
        Tarvik::SceneFiles::LoadSceneParams(mission, entries, compressed, source);
    Tarvik::ScenePrecache scenePrecache("ScenePrecache");
    Tarvik::ScenePrecache commonPrecache("CommonPrecache");
    Tarvik::SceneFiles::LoadPrecacheLists(MAP, scenePrecache, commonPrecache, scene.m_version, source);
    // A copy of what was read, as the state keeps it.
    Tarvik::ScenePrecache copy(scenePrecache);
    copy = commonPrecache;
    return 0;
}
