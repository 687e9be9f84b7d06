#pragma once
// The process-wide entry of the retained GUI: it starts and stops the GUI
// singletons (database, dictionary, manager), owns the GUI input queue, the
// navigation stack and the pointer, and forwards popup requests to the
// popup manager that the game installs.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/data/PTree.h"
#include "varn/gui/GuiCursorManager.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/PopupManager.h"
#include "varn/gui/navigation/GuiNavStack.h"

#include <OgrePrerequisites.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Varn
{
class Font;
class GuiDef;
class GuiScene;

// Makes items and definitions of the kinds it stands for.
class GuiFactory
{
public:
    virtual ~GuiFactory() = default;
    // Empty on failure.
    virtual SharedPtr<GuiDef> CreateDefinition(const UtfString& name, const PTree& node) = 0;
    virtual GuiItemPtr CreateItem(const GuiDef& definition, const UtfString& name, GuiScene* scene) = 0;
};

// The built-in kinds by type name.
class GuiCommonItemFactory : public GuiFactory
{
public:
    SharedPtr<GuiDef> CreateDefinition(const UtfString& name, const PTree& node) override;
    GuiItemPtr CreateItem(const GuiDef& definition, const UtfString& name, GuiScene* scene) override;
};

class GuiManager
{
public:
    // Creates the GUI database, the dictionary and the manager, in this
    // order; nothing when the manager exists already.
    static void CreateInstance();
    // Destroys the input queue, the dictionary, the database and the
    // manager, in this order.
    static void DestroyInstance();
    // Null before CreateInstance and after DestroyInstance.
    static GuiManager* Instance();

    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    // Items. A later registration under a name replaces the earlier one.
    void RegisterItemFactory(const UtfString& typeName, SharedPtr<GuiFactory> factory);
    // A new item of the definition's kind; empty (logged) when no factory
    // makes it.
    GuiItemPtr CreateItem(const GuiDef& definition, const UtfString& name, GuiScene* scene);

    // Reads "gui/styles.kvp" of the resource group (else of any group) into
    // the GUI database; a group without the file changes nothing.
    void LoadStyles(const UtfString& groupName);

    // The GUI programs for a font: "gui_text_vp" / "gui_text_fp" for a
    // distance-field font (its name ends in "df"), else "gui_vp" / "gui_fp".
    static void GetFontPrograms(const UtfString& fontName, UtfString& vertex, UtfString& fragment);
    // Prepares a font's material for the GUI: no depth check and no lighting
    // on any pass, the font's programs on pass 0 of technique 0, render group
    // 200. False (logged) when Ogre refuses. Render thread only.
    static bool ApplyFontPrograms(Ogre::Material& material, const UtfString& fontName);

    // Prepares the font's material for the GUI (ApplyFontPrograms) unless
    // its engine material is loaded already, then asks for its load. Render
    // thread only.
    void LoadShaders(const IntrusivePtr<Font>& font);

    // The sound effect configured for a GUI event (key: the event's name
    // followed by "Effect"), read once at construction; null for none.
    IntrusivePtr<GuiScriptCommandDef> GetDefaultEffect(GuiEvent event) const;
    // Runs the event's default effect on the item at once, through the
    // command factory registered now; nothing when none is configured.
    void PlayDefaultEffect(GuiEvent event, GuiItem& item) const;

    // Popups. The manager is not owned and may be null.
    void SetPopupManager(PopupManager* popupManager);
    PopupManager* GetPopupManager() const;
    // Without a popup manager: logged, and the empty request (id -1) comes back.
    PopupDesc ShowPopup(const char* templateGui, const char* contentGui, bool flag);
    // Nothing without a popup manager.
    void ClosePopup(int32_t popupId);
    // Nothing without a popup manager.
    void ReleasePopupFocus(int32_t popupId);
    // The game thread's per-tick popup update with the elapsed seconds.
    void UpdatePopups(float dt);

    // Cursor shapes: registration and show, hide and release requests from
    // any thread; applied by UpdateCursors on the cursor scene's thread.
    int32_t RegisterCursor(float priority, const UtfString& name);
    void ShowCursor(int32_t id);
    void HideCursor(int32_t id);
    void ReleaseCursor(int32_t id);
    // The shapes are the child groups of the definition, shown in the scene.
    void AttachCursors(GuiScene* scene, const UtfString& definitionName);
    bool AreCursorsVisible() const;
    void ShowCursors();
    void HideCursors();
    // Every frame, with the pointer as fractions 0..1 of the screen.
    void UpdateCursors(const Math::Vector2<float>& pointer);
    GuiCursorManager& GetCursorManager() { return m_cursors; }

    // Input: the queue's per-frame update, before a GUI scene update.
    void UpdateInput(float dt);
    // Null only after the queue was destroyed at shutdown.
    GuiInputQueue* GetInputQueue() { return m_inputQueue.get(); }
    GuiNavStack& GetNavStack() { return m_navStack; }
    // Texture sizes of GUI materials; items on any scene's thread ask it.
    GuiMetaCache& GetMetaCache() { return m_metaCache; }

private:
    GuiManager();
    ~GuiManager();

    void LoadDefaultEffects();

    Map<UtfString, SharedPtr<GuiFactory>> m_factories;
    std::unique_ptr<GuiInputQueue> m_inputQueue;
    GuiNavStack m_navStack;
    GuiCursorManager m_cursors;
    GuiMetaCache m_metaCache;
    UnorderedMap<int32_t, IntrusivePtr<GuiScriptCommandDef>> m_defaultEffects;
    // Owned by the GUI database; null when it has none.
    GuiScriptCommandFactories* m_commandRegistry = nullptr;
    // Set by the render side, read by any thread that asks for a popup.
    std::atomic<PopupManager*> m_popupManager{nullptr};
};
} // namespace Varn
