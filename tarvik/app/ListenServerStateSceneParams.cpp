// The scene parameters of the mission about to start: those a saved game was
// saved with, or the level's own ".game" file.
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/Mission.h"

#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
namespace
{
bool ReadSceneParams(Varn::SeekableStream& stream, SceneParams& params)
{
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<SceneParams>(), &params);
}

// The scene parameters of the save's ".game" entry. False when the entry
// cannot be read (logged): its half-read record must not reach the mission.
bool ReadSavedSceneParams(const ListenServerState::SaveEntries& saveData, const Varn::UtfString& entryName,
                          SceneParams& params)
{
    Varn::MemoryStream entry;
    SceneParams saved;
    if (!Mission::ReadSaveEntry(saveData, entryName, entry) || !ReadSceneParams(entry, saved))
    {
        if (Varn::enable_logs)
            Varn::Log(("Loading scene params from save entry " + entryName +
                       " failed; the level's scene params are used.")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        return false;
    }
    params = saved;
    return true;
}

Varn::UtfString ReadSaveVersion(const ListenServerState::SaveEntries& saveData)
{
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::Find(saveData, "version");
    if (entry == nullptr)
        return Varn::UtfString("0");
    return Varn::UtfString(reinterpret_cast<const char*>(entry->GetData()),
                           static_cast<size_t>(entry->GetSize()));
}
} // namespace

ListenServerState::SceneParamsResult ListenServerState::LoadSceneParams(const MissionUrl& mission,
                                                                        SaveEntries& saveData)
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
            if (ReadSavedSceneParams(saveData, entryName, result.m_sceneParams))
                return result;
        }
    }
    if (result.m_version.empty())
        result.m_version = TarvikApp::GetDataVersion();

    const Varn::UtfString& name = mission.GetMissionName();
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(name, Varn::UtfString()), name) + ".game";
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path))
    {
        if (!ReadSceneParams(*stream, result.m_sceneParams) && Varn::enable_logs)
            Varn::Log(("Loading scene params " + path + " failed.").c_str(), VARN_SOURCE, __LINE__);
    }
    result.m_sceneParams.m_currentCameraLimits =
        result.m_sceneParams.GetCameraLimits(Varn::IdString("default"));
    return result;
}
} // namespace Tarvik
