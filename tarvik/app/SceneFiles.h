#pragma once
// The level's files the local server reads at entry: the scene parameters of
// a level's ".game" file or of a saved game's entries, and the level's and
// the game's precache lists. Where the files come from is the caller's
// choice (the game's resources, or memory): these readers keep no state.
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/SceneParams.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"

#include <memory>

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class ScenePrecache;

namespace SceneFiles
{
// The named entries of a saved game's package.
using SaveEntries = Varn::StreamRegistry::StreamList;

// The scene parameters of the mission about to start and the data version
// its scene data was made with (a decimal text; it picks the versioned maps
// folder).
struct SceneParamsResult
{
    SceneParams m_sceneParams;
    Varn::UtfString m_version;
};

// Where the readers find the level's files.
class Source
{
public:
    virtual ~Source() = default;
    // The application's data version.
    virtual Varn::UtfString GetDataVersion() const = 0;
    // The maps folder of the map for the data version (empty: the
    // application's), "maps/" or "maps_K/".
    virtual Varn::UtfString FindMapDirectory(const Varn::UtfString& mapName,
                                             const Varn::UtfString& version) const = 0;
    // The file's stream; null, silently, when there is no such file.
    virtual std::shared_ptr<Varn::SeekableStream> Open(const Varn::UtfString& path) const = 0;
};

// The record read from key/value text; false when the text does not read
// as one (the record then holds what was read).
bool ReadSceneParams(Varn::SeekableStream& stream, SceneParams& params);
bool ReadPrecache(Varn::SeekableStream& stream, ScenePrecache& precache);

// Clears out; copies the entry, inflated when it is one complete zlib stream
// and as stored otherwise, whatever compressed (the "compressed_saves"
// setting) says; a difference is logged. False when there is no such entry,
// or (logged) when it cannot be read whole.
// The entries are borrowed: the entry's position is put back.
bool ReadSaveEntry(const SaveEntries& entries, const Varn::UtfString& name, Varn::MemoryStream& out,
                   bool compressed);
// The whole "version" entry, byte for byte; "0" without one.
Varn::UtfString ReadSaveVersion(const SaveEntries& entries);

// The scene parameters from the save's "<campaign>.game" entry, else from the
// level's ".game" file, with the data version they belong to. A level file
// that does not read is logged and its record used as read; a save entry that
// does not read is logged and the level's file is used instead.
SceneParamsResult LoadSceneParams(const MissionUrl& mission, const SaveEntries& saveData,
                                  bool compressedSaves, const Source& source);
// The level's ".precache" list from the maps folder of the version (its
// leading "maps/" made that folder), and the game's common list.
void LoadPrecacheLists(const Varn::UtfString& missionName, ScenePrecache& scenePrecache,
                       ScenePrecache& commonPrecache, const Varn::UtfString& sceneDataVersion,
                       const Source& source);
} // namespace SceneFiles
} // namespace Tarvik
