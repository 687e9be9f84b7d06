// The scene parameters of the mission about to start: those a saved game was
// saved with, or the level's own ".game" file, found among the game's
// resources.
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/mission/Mission.h"

#include "varn/app/config/Config.h"
#include "varn/ogre/OgreDataStream.h"

namespace Tarvik
{
Varn::UtfString ListenServerState::GameResources::GetDataVersion() const
{
    return TarvikApp::GetDataVersion();
}

Varn::UtfString ListenServerState::GameResources::FindMapDirectory(const Varn::UtfString& mapName,
                                                                   const Varn::UtfString& version) const
{
    return Mission::FindMapDirectory(mapName, version);
}

std::shared_ptr<Varn::SeekableStream>
ListenServerState::GameResources::Open(const Varn::UtfString& path) const
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(path);
    if (!stream)
        return nullptr;
    // The stream keeps its own count: the shared pointer holds one reference.
    Varn::OgreDataStream* raw = stream.get();
    return std::shared_ptr<Varn::SeekableStream>(raw, [stream](Varn::SeekableStream*) mutable
                                                 { stream = nullptr; });
}

ListenServerState::SceneParamsResult ListenServerState::LoadSceneParams(const MissionUrl& mission,
                                                                        SaveEntries& saveData)
{
    bool compressed = true;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("compressed_saves", compressed, true);
    return SceneFiles::LoadSceneParams(mission, saveData, compressed, GameResources());
}
} // namespace Tarvik
