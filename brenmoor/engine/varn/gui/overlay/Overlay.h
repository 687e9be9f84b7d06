#pragma once
// A debug or tool panel drawn over the game (console, profiler, sound panel,
// developer panel) on top of whatever GUI scene is current. The base owns
// the panel's root group in the current scene, tracks whether the panel is
// shown, and rebuilds the panel in a new scene with the shown state kept.
//
// An overlay lives on the thread that owns its scene.
#include "varn/UtfString.h"

namespace Varn
{
class GuiGroup;
class GuiScene;

class Overlay
{
public:
    Overlay();
    virtual ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Moves the overlay to a scene (null: to none). The panel is built in
    // the new scene, visible exactly when the overlay is shown; leaving for
    // no scene hides a shown overlay. Nothing happens for the current scene.
    void SetScene(GuiScene* scene);
    // Makes the group visible; OnShow runs only when the overlay was hidden.
    void Show();
    // Makes the group invisible; OnHide runs only when the overlay was shown.
    void Hide();

    bool IsShown() const { return m_shown; }
    GuiScene* GetScene() const { return m_scene; }
    GuiGroup* GetGroup() const { return m_group; }

protected:
    // The overlay became shown or hidden. Nothing by default.
    virtual void OnShow();
    virtual void OnHide();
    // Builds the overlay's GUI in the scene and returns its root group, or
    // null when it could not be built.
    virtual GuiGroup* CreateGui(GuiScene& scene) = 0;
    // Runs before the overlay moves to another scene (or to none): drops
    // whatever belonged to the old one. Nothing by default.
    virtual void OnSceneChange(GuiScene* scene);

    // The registered GUI definition of that name as a root of the scene
    // under instanceName; an instance of that name the overlay left in the
    // scene earlier is replaced. Null (logged) when the definition is missing.
    static GuiGroup* CreateInstance(GuiScene& scene, const UtfString& definition,
                                    const UtfString& instanceName);

private:
    // Owned by the scene.
    GuiGroup* m_group;
    bool m_shown;
    GuiScene* m_scene;
};
} // namespace Varn
