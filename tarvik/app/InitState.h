#pragma once
// The first inner state of the game: it checks that the game's data is
// there, reads the data version, takes the rendering state for the intro
// and then asks for sign-in (or, for a benchmark run, for gameplay). It
// decides whether the shipped shader microcode cache may be used and, when
// it leaves, writes the cache anew if the shader sources changed, and loads
// the localisation tables of the levels.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/client/Vfs.h"

#include <OgreDataStream.h>
#include <OgreMeshSerializer.h>

#include <boost/thread/future.hpp>

#include <memory>

namespace Tarvik
{
class MicrocodeCacheLoader;

class InitState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("InitState")

    // The group whose files are named by their path in the installation
    // ("maps/<map>/localizations.csv").
    static const char* const LOCALIZATION_GROUP;

    // Without a file system the state gives up when it enters. With Ogre's
    // resource groups present, the shader cache check starts here: the
    // groups are parsed on the thread that makes Ogre's calls, before any
    // state runs.
    explicit InitState(const Varn::IntrusivePtr<Vfs>& vfs);
    ~InitState() override;

    const char* GetName() const { return "InitState"; }

    void OnEnter() override;
    void OnUpdate(float dt) override;
    void OnLeave() override;

    // Sends the request for the next state when it may be sent.
    void ProceedToNextState();

    // Null without Ogre's resource groups and once the state has left.
    const std::shared_ptr<MicrocodeCacheLoader>& GetMicrocodeCacheLoader() const { return m_loader; }
    bool HasProceeded() const { return m_proceeded; }

    // Loads every "maps/*/localizations.csv" and, for each data version i
    // from 1 to version, "maps_<i>/*/localizations.csv" into the dictionary;
    // the number of tables loaded.
    static int32_t LoadLocalizationTables(const Varn::UtfString& version);

protected:
    // The work of the start-up that needs no renderer; the future is ready
    // when it is done.
    virtual boost::shared_future<void> StartBackgroundTask();

private:
    // Writes the cache and the hash file when they are out of date, and
    // stops the check.
    void FinishMicrocodeCache();

    Varn::IntrusivePtr<Vfs> m_vfs;
    // What the sign-in waits for: the start-up's work that needs no renderer.
    boost::shared_future<void> m_background;
    bool m_gaveUp;
    bool m_proceeded;
    // "rebuild_microcode_cache": the request waits for the background work and
    // the cache is written whatever the check found.
    bool m_rebuild;
    RenderingStateClaim m_rendering;
    std::shared_ptr<MicrocodeCacheLoader> m_loader;
};

// Initialises the start-up data's resource group ("data_startup", when the
// installation has it), so that the shader cache check reads the stored
// hashes before any other group is parsed. On the thread that makes Ogre's
// calls.
void InitStartupGroup(const Vfs& vfs);

// Ogre's meshes find their skeleton in their own folder: a mesh
// "models/ship/ship.mesh" naming "ship.skeleton" gets "models/ship/ship.skeleton".
class MeshSkeletalPathFixer : public Ogre::MeshSerializerListener
{
public:
    // The one fixer the application installs on Ogre's mesh manager.
    static MeshSkeletalPathFixer& Instance();

    void processMaterialName(Ogre::Mesh* mesh, Ogre::String* name) override;
    void processSkeletonName(Ogre::Mesh* mesh, Ogre::String* name) override;
    void processMeshCompleted(Ogre::Mesh* mesh) override;

    // The skeleton name with the folder of the mesh's name before it.
    static Ogre::String FixSkeletonName(const Ogre::String& meshName, const Ogre::String& skeletonName);
};
} // namespace Tarvik
