#pragma once
// The game's application: start-up and shutdown of the game around the
// engine's frame, and the per-frame update on the main thread.
#include "varn/RefCounter.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"
#include "varn/application/OgredApplication.h"
#include "varn/gui/GuiLoader.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace Ogre
{
class SceneManager;
}

namespace Tarvik
{
class TarvikApp : public Varn::OgredApplication
{
public:
    // The label of the desktop platform in file names.
    static constexpr const char* PLATFORM_NAME = "win32";

    TarvikApp();
    ~TarvikApp() override;

    bool OnInit() override;
    void OnShutdown() override;
    void Update(float dt) override;

    // The configuration as the installation ships it; the reference against
    // which the user's configuration is saved.
    static Varn::Config& GetInitialConfig();

private:
    // Reads the four configuration sources into the live configuration.
    // False when the initial configuration file cannot be read.
    bool LoadConfiguration();
    void SaveUserConfiguration();
    // The resource load worker and the resource managers of the kinds the
    // game has so far, and their end.
    void CreateResourceManagers(const Varn::Config& config);
    // The GUI database, its two loaders and the screens of the data's "gui" folder.
    void LoadGui();
    void UnloadGui();
    void DestroyResourceManagers();
    // The scene the render window shows until the game's own screens exist:
    // a camera whose viewport is cleared to the engine window's colour.
    void CreateScene();
    void DestroyScene();

    Varn::IntrusivePtr<Varn::AppMsm> m_stateMachine;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_resourceWorker;
    Ogre::SceneManager* m_sceneManager = nullptr;
    Varn::IntrusivePtr<Varn::GuiLoader> m_guiLoader;
    Varn::IntrusivePtr<Varn::GuiInstanceLoader> m_guiInstanceLoader;
    Varn::GuiLocalizationRecorder m_guiTables;
    // When the previous frame ended, for the frame limiter (counter ticks).
    int64_t m_lastFrameEnd;
};
} // namespace Tarvik
