#pragma once
// One independent GUI layer: the root instances drawn together, with their
// animation system and script runner. The thread that owns a scene creates
// its roots, updates it once per frame into a locked GUI scene state, and
// destroys it; the scene takes no lock. The console command
// "refresh_gui_text_items" only marks the scene: its next update refreshes.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Varn
{
class GuiGroup;
class GuiRootGroup;
class GuiRootGroupDef;
class GuiScriptRunner;

class GuiScene
{
public:
    explicit GuiScene(bool scriptsEnabled);
    ~GuiScene();
    GuiScene(const GuiScene&) = delete;
    GuiScene& operator=(const GuiScene&) = delete;

    // A new named root, shown. A definition that is no root, or a name in
    // use, is logged and answered with this scene's error group.
    GuiGroup* CreateInstance(const GuiDef& definition, const UtfString& name, GuiItemListener* listener);
    GuiGroup* CreateEmptyInstance(const UtfString& name, const Math::Vector2<float>& size, float priority);
    GuiGroup* CreateAnonymousInstance(const GuiDef& definition);
    bool HasInstance(const UtfString& name) const;
    // The named root; an unknown name is logged and answered with the error group.
    GuiGroup* GetInstance(const UtfString& name);
    // Deletes the named root at once, without its life cycle.
    void RemoveInstance(IdString id);
    // A root's own destruction: it stays drawn until it reaches "Remove".
    void DestroyNamedInstance(IdString id);
    void DestroyAnonymousInstance(GuiItem* root);

    void SetScreenSize(const Math::Vector2<float>& size) { m_screenSize = size; }
    const Math::Vector2<float>& GetScreenSize() const { return m_screenSize; }
    void SetProjection(const GuiMatrix4& projection) { m_projection = projection; }
    const GuiMatrix4& GetProjection() const { return m_projection; }

    // A refresh asked for by the console, animations, scripts, then every
    // root in ascending priority into state.
    void Update(float dt, GuiSceneState& state);
    // Rebuilds every text item, so that texts follow the language.
    void RefreshTextItems();

    // The world transforms of the last update, for hit tests.
    const GuiTransformList& GetLastTransforms() const { return m_lastTransforms; }
    const Vector<GuiRootGroup*>& GetDrawList() const { return m_drawList; }
    // The groups the failing CreateInstance and GetInstance calls answer
    // with: owned by this scene, in none of its lists, never drawn.
    GuiGroup* GetCreateErrorGroup(const GuiDef& rejected);
    GuiGroup* GetLookupErrorGroup();

    GuiAnimationsSystem* GetAnimationsSystem() const { return m_animations.get(); }
    GuiScriptRunner* GetScriptRunner() const { return m_scriptRunner.get(); }
    bool AreScriptsEnabled() const { return m_scriptsEnabled; }

private:
    using RootPtr = UniquePtr<GuiRootGroup>;

    GuiRootGroup* ShowRoot(GuiRootGroup* root, GuiItemListener* listener);
    void SortDrawList();
    void RemoveFromDrawList(const GuiRootGroup* root);

    UnorderedMap<uint32_t, RootPtr> m_named;
    Vector<RootPtr> m_anonymous;
    Vector<RootPtr> m_removing;
    Vector<GuiRootGroup*> m_drawList;
    Math::Vector2<float> m_screenSize{0.0f, 0.0f};
    GuiMatrix4 m_projection;
    GuiTransformList m_lastTransforms;
    std::unique_ptr<GuiAnimationsSystem> m_animations;
    std::unique_ptr<GuiScriptRunner> m_scriptRunner;
    bool m_scriptsEnabled;
    GuiItemPtr m_createErrorGroup;
    GuiItemPtr m_lookupErrorGroup;
    uint64_t m_consoleCommand = 0;
    // Set by the console command on any thread, taken by Update.
    std::atomic<bool> m_refreshRequested{false};
    // Set while the scene is being destroyed: roots that finish then are
    // not moved between the lists any more.
    bool m_destroying = false;
};
} // namespace Varn
