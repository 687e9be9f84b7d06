#include "tarvik/app/SceneFiles.h"

#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/base/CompressedStream.h"
#include "varn/base/Errors.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <zlib.h>

#include <utility>

namespace Tarvik
{
namespace SceneFiles
{
namespace
{
const char* const COMMON_PRECACHE_PATH = "scripts/precache/precache.kvp";

void LogLine(const Varn::UtfString& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

// The scene parameters of the save's ".game" entry. False when the entry
// cannot be read (logged): its half-read record must not reach the mission.
bool ReadSavedSceneParams(const SaveEntries& saveData, const Varn::UtfString& entryName, bool compressed,
                          SceneParams& params)
{
    Varn::MemoryStream entry;
    SceneParams saved;
    if (!ReadSaveEntry(saveData, entryName, entry, compressed) || !ReadSceneParams(entry, saved))
    {
        LogLine("Loading scene params from save entry " + entryName +
                " failed; the level's scene params are used.");
        return false;
    }
    params = saved;
    return true;
}
// Inflates the bytes into out when they are one complete zlib stream and
// nothing follows it; false (out then undefined) for anything else.
bool InflateWholeStream(const uint8_t* data, int32_t size, Varn::MemoryStream& out)
{
    // A zlib header: deflate, a window of at most 32 KiB, a valid check.
    if (size < 6 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || ((data[0] << 8) | data[1]) % 31 != 0)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    Bytef buffer[Varn::CompressedStream::BUFFER_SIZE];
    int result = Z_OK;
    while (result == Z_OK)
    {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        const int32_t produced = static_cast<int32_t>(sizeof(buffer) - stream.avail_out);
        if ((result == Z_OK || result == Z_STREAM_END) && produced > 0 &&
            out.Write(buffer, produced) != produced)
            result = Z_MEM_ERROR;
        if (result == Z_OK && produced == 0 && stream.avail_in == 0)
            result = Z_BUF_ERROR;
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}
} // namespace

bool ReadSceneParams(Varn::SeekableStream& stream, SceneParams& params)
{
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<SceneParams>(), &params);
}

bool ReadPrecache(Varn::SeekableStream& stream, ScenePrecache& precache)
{
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<ScenePrecache>(), &precache);
}

bool ReadSaveEntry(const SaveEntries& entries, const Varn::UtfString& name, Varn::MemoryStream& out,
                   bool compressed)
{
    out = Varn::MemoryStream();
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::Find(entries, name);
    if (entry == nullptr)
        return false;
    // The entry is borrowed and read in place: its position stays.
    const uint8_t* data = static_cast<const uint8_t*>(entry->GetData());
    const int32_t size = entry->GetSize();
    // What the entry holds decides, not the setting: a save written before
    // "compressed_saves" changed reads back all the same.
    Varn::MemoryStream inflated;
    const bool isZlib = InflateWholeStream(data, size, inflated);
    // An entry that starts with a zlib header but does not inflate whole is
    // a damaged compressed one: none of the texts a save holds starts so.
    const bool zlibHeader = size >= 2 && (data[0] & 0x0F) == 8 && (data[0] >> 4) <= 7 &&
                            ((data[0] << 8) | data[1]) % 31 == 0;
    if (!isZlib && zlibHeader)
    {
        LogLine("Error: save entry `" + name + "` could not be read.");
        out.Seek(0, 0);
        return false;
    }
    if (isZlib != compressed)
        LogLine("Save entry `" + name + "` is " + (isZlib ? "compressed" : "not compressed") +
                " while compressed_saves is " + (compressed ? "on" : "off") +
                "; it is read as it is stored.");
    bool whole = true;
    if (isZlib)
        out = std::move(inflated);
    else if (size > 0)
        whole = out.Write(data, size) == size;
    out.Seek(0, 0);
    if (!whole)
    {
        LogLine("Error: save entry `" + name + "` could not be read.");
        out = Varn::MemoryStream();
    }
    return whole;
}

Varn::UtfString ReadSaveVersion(const SaveEntries& entries)
{
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::Find(entries, "version");
    if (entry == nullptr)
        return Varn::UtfString("0");
    return Varn::UtfString(reinterpret_cast<const char*>(entry->GetData()),
                           static_cast<size_t>(entry->GetSize()));
}

SceneParamsResult LoadSceneParams(const MissionUrl& mission, const SaveEntries& saveData,
                                  bool compressedSaves, const Source& source)
{
    SceneParamsResult result;
    if (mission.IsFromSave())
    {
        const Varn::UtfString entryName = mission.GetCampaignName() + ".game";
        if (Varn::StreamRegistry::Find(saveData, entryName) != nullptr)
        {
            // The save's data version stays with the save even when its
            // scene entry is unreadable: it picks the folder of the save's
            // precache list and decides the version check.
            result.m_version = ReadSaveVersion(saveData);
            // Saved camera limits are used as saved.
            if (ReadSavedSceneParams(saveData, entryName, compressedSaves, result.m_sceneParams))
                return result;
        }
    }
    if (result.m_version.empty())
        result.m_version = source.GetDataVersion();

    const Varn::UtfString& name = mission.GetMissionName();
    const Varn::UtfString path =
        source.FindMapDirectory(name, Varn::UtfString()) + name + "/game/" + name + ".game";
    if (std::shared_ptr<Varn::SeekableStream> stream = source.Open(path))
    {
        if (!ReadSceneParams(*stream, result.m_sceneParams))
            LogLine("Loading scene params " + path + " failed.");
    }
    result.m_sceneParams.m_currentCameraLimits =
        result.m_sceneParams.GetCameraLimits(Varn::IdString("default"));
    return result;
}

void LoadPrecacheLists(const Varn::UtfString& missionName, ScenePrecache& scenePrecache,
                       ScenePrecache& commonPrecache, const Varn::UtfString& sceneDataVersion,
                       const Source& source)
{
    // A saved game's list comes from the maps folder of the version it was saved with.
    const Varn::UtfString folder = source.FindMapDirectory(missionName, sceneDataVersion);
    const Varn::UtfString scenePath = folder + missionName + "/game/" + missionName + ".precache";
    if (std::shared_ptr<Varn::SeekableStream> stream = source.Open(scenePath))
    {
        if (!ReadPrecache(*stream, scenePrecache))
            LogLine("Loading scene precache " + scenePath + " failed.");
        // Whatever was read still points into the level's folder.
        scenePrecache.ReplaceMapFolder(folder);
    }
    if (std::shared_ptr<Varn::SeekableStream> stream = source.Open(COMMON_PRECACHE_PATH))
    {
        if (!ReadPrecache(*stream, commonPrecache))
            LogLine(Varn::UtfString("Loading common precache ") + COMMON_PRECACHE_PATH + " failed.");
    }
}
} // namespace SceneFiles
} // namespace Tarvik
