#pragma once
// The first inner state of the game: it checks that the game's data is
// there, reads the data version, takes the rendering state for the intro
// and then asks for sign-in (or, for a benchmark run, for gameplay). It
// decides whether the shipped shader microcode cache may be used and, when
// it leaves, writes the cache anew if the shader sources changed, and loads
// the localisation tables of the levels.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/Vfs.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/gui/GuiItem.h"

#include <OgreDataStream.h>
#include <OgreMeshSerializer.h>

#include <atomic>
#include <memory>

namespace Varn
{
class GuiScene;
}

namespace Tarvik
{
class MicrocodeCacheLoader;

// Tells the start-up state that its intro has ended: the intro's root
// reports that it was shown (its show script has run to its end) or, for an
// intro without a show script, created. Either sets the flag.
class InitScreenListener : public Varn::GuiItemListener
{
public:
    void OnItemCreated(Varn::GuiItem* /*item*/) override
    {
        m_finished.store(true, std::memory_order_release);
    }
    void OnItemShown(Varn::GuiItem* /*item*/) override { m_finished.store(true, std::memory_order_release); }
    void OnItemHidden(Varn::GuiItem* /*item*/) override {}
    void OnItemDestroyed(Varn::GuiItem* /*item*/) override {}

    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    void SetFinished() { m_finished.store(true, std::memory_order_release); }

private:
    std::atomic<bool> m_finished{false};
};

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
    // One GUI frame of the intro, once the rendering state is initialised.
    void DrawInitScreen(float dt);

    // The GUI definition of the intro and the name of its root.
    static const char* const INTRO_SCREEN;
    static const char* const INTRO_ROOT;

    // Null without Ogre's resource groups and once the state has left.
    const std::shared_ptr<MicrocodeCacheLoader>& GetMicrocodeCacheLoader() const { return m_loader; }
    bool HasProceeded() const { return m_proceeded; }
    bool HasIntroEnded() const { return m_introEnded; }
    const InitScreenListener& GetIntroListener() const { return m_introListener; }
    // Null before OnEnter.
    Varn::GuiScene* GetGuiScene() const { return m_guiScene.get(); }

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
    // The background work's future (InitStateTasks.cpp): an empty one for
    // the constructor, its start and whether it is done.
    static std::shared_ptr<boost::shared_future<void>> NewBackground();
    void StartBackground();
    bool BackgroundReady() const;

    Varn::IntrusivePtr<Vfs> m_vfs;
    // What the sign-in waits for: the start-up's work that needs no renderer.
    // Held apart: boost's future header is costly for this header's users.
    std::shared_ptr<boost::shared_future<void>> m_background;
    bool m_gaveUp;
    bool m_proceeded;
    bool m_introEnded;
    // What hears of the intro's end, and the intro's scene (its root
    // "init_screen"); the listener outlives the root.
    InitScreenListener m_introListener;
    std::shared_ptr<Varn::GuiScene> m_guiScene;
    // "rebuild_microcode_cache": the request waits for the background work and
    // the cache is written whatever the check found.
    bool m_rebuild;
    RenderingStateClaim m_rendering;
    std::shared_ptr<MicrocodeCacheLoader> m_loader;
};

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
