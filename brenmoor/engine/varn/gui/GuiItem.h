#pragma once
// The base of every element of the retained GUI: identity, placement,
// colour, the batches the kinds build, the 2D transform, the per-frame write
// into a GUI scene state, hit tests, and the show / hide / destroy life cycle
// with its "OnShow" and "OnHide" scripts.
//
// Items live on the thread that owns their scene. They are owned by their
// group (roots by the scene); everybody else holds plain pointers and hears
// of a deletion through the listener.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiRenderBatch.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/animations/GuiAnimationTimelineDef.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"
#include "varn/gui/script/GuiScriptDef.h"
#include "varn/math/Matrix3.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiDef;
class GuiGroup;
class GuiItem;
class GuiScene;
class GuiSceneState;
class GuiScript;
struct GuiTransformList;

using GuiItemPtr = UniquePtr<GuiItem>;

// Told about an item's life by the item; menu screens and popups implement it.
class GuiItemListener
{
public:
    virtual ~GuiItemListener() = default;
    virtual void OnItemCreated(GuiItem* item) = 0;
    virtual void OnItemShown(GuiItem* item) = 0;
    virtual void OnItemHidden(GuiItem* item) = 0;
    virtual void OnItemDestroyed(GuiItem* item) = 0;
};

class GuiItem
{
public:
    // The life-cycle states; the numbers are stored.
    enum LifeState : int32_t
    {
        STATE_CREATED = 0,
        STATE_ON_CREATED_SCRIPT = 1,
        STATE_ON_CREATED_SCRIPT_WAIT_FOR_CHILDREN = 2,
        STATE_ON_SHOW_SCRIPT = 3,
        STATE_ON_SHOW_SCRIPT_WAIT_FOR_CHILDREN = 4,
        STATE_IDLE = 5,
        STATE_ON_HIDE_BY_PARENT_SCRIPT = 6,
        STATE_ON_HIDE_SCRIPT = 7,
        STATE_HIDDEN = 8,
        STATE_DESTROY_ON_REMOVE_SCRIPT = 9,
        STATE_DESTROY_WAIT_FOR_CHILDREN = 10,
        STATE_DESTROYING_PARENT_ON_REMOVE_SCRIPT = 11,
        STATE_DESTROYING_PARENT_WAIT_TO_REMOVE = 12,
        STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN = 13,
        STATE_REMOVE = 14,
        STATE_REMOVE_WITH_PARENT = 15,
    };
    // The state's name as logs and dumps give it.
    static const char* LifeStateName(int32_t state);

    // m_refresh: nothing changed / refresh at the next write / refresh always.
    static constexpr int32_t REFRESH_NONE = 0;
    static constexpr int32_t REFRESH_ONCE = 1;
    static constexpr int32_t REFRESH_ALWAYS = 2;

    GuiItem(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    // The copy starts with no running scripts, no pending children and no
    // animation offsets.
    GuiItem(const GuiItem& other);
    GuiItem& operator=(const GuiItem&) = delete;
    virtual ~GuiItem();

    virtual void OnShowHook() {}
    virtual void OnHideHook() {}
    // Appends the item's node and batches to the state.
    virtual void WriteRenderData(GuiSceneState& state, int16_t parentNode, bool force);
    // A new item of the same kind, owned by the caller.
    virtual GuiItemPtr Clone() const = 0;
    // Adds the interned names of the materials the item draws with.
    virtual void CollectMaterials(Set<IdString>& materials) const { (void)materials; }
    // The size of the content bounds; false when they are empty.
    virtual bool GetContentSize(Math::Vector2<float>& size) const;
    // Makes the geometry follow the alpha (and the animation alpha).
    virtual void ApplyAlpha() { RebuildGeometry(); }
    // Rebuilds the batches, bounds and size from the item's data.
    virtual void RebuildGeometry() = 0;

    // Placement.
    void UpdateTransform();
    void SetPosition2D(const Math::Vector2<float>& position);
    // A fraction of the parent's size (of the item's own without a parent).
    void SetRelativePosition(const Math::Vector2<float>& fraction);
    // Re-sorts the parent's drawing order; the item must have a parent.
    void SetZOrder(float z);
    Math::Vector2<float> GetAnchorOffset() const;
    // The local point in the coordinates of the root's transform (normalised
    // device coordinates under a placed root).
    Math::Vector2<float> TransformToScreen(const Math::Vector2<float>& local) const;

    // Identity and hierarchy.
    // The dotted path below the root (or below stop when stop is an ancestor).
    UtfString GetPath(const GuiItem* stop) const;
    GuiItem* GetRoot();
    void SetParent(GuiGroup* group) { m_parent = group; }
    GuiGroup* GetParent() const { return m_parent; }
    void RequestRefresh();

    // Visibility and destruction.
    void SetVisible(bool visible);
    void Show();
    void Hide();
    void Destroy();
    void PlayShowScript(const GuiScriptDef& script);
    // A navigation event's script on this item; the script of an earlier
    // event that still runs is finished first (its end still reported).
    void RunEventScript(const GuiScriptDef& script);
    // The end of a script run this item started.
    void OnScriptFinished(IdString event);

    // Animations (through the scene's animation system).
    IntrusivePtr<GuiAnimation> PlayAnimation(const UtfString& name, const GuiAnimationPlayParams& params);
    IntrusivePtr<GuiAnimation> StartAnimation(const GuiAnimationDef& definition,
                                              const GuiAnimationPlayParams& params);
    void StopAnimation(const UtfString& name);
    // The definition's animation data (shared by the items made from it).
    const GuiAnimationTimelineDef* GetAnimations() const { return m_animations.get(); }

    // Hit tests against the world transforms the scene kept from its last
    // write; the point is in the coordinates of those transforms.
    bool HitTest(const Math::Vector2<float>& point, const GuiTransformList& transforms) const;
    bool HitTest(const Math::Vector2<float>& point, Math::Vector2<float>& local,
                 const GuiTransformList& transforms) const;

    // Accessors.
    IdString GetType() const { return m_type; }
    const UtfString& GetName() const { return m_name; }
    GuiScene* GetScene() const { return m_scene; }
    int32_t GetLifeState() const { return m_lifeState; }
    bool IsVisible() const { return m_visible; }
    bool AreScriptsEnabled() const { return m_scriptsEnabled; }
    void SetListener(GuiItemListener* listener) { m_listener = listener; }
    GuiItemListener* GetListener() const { return m_listener; }
    const Math::Matrix3& GetTransform() const { return m_transform; }
    const float* GetBounds() const { return m_bounds; }
    const Math::Vector2<float>& GetSize() const { return m_size; }
    const Math::Vector2<float>& GetOffset() const { return m_offset; }
    float GetZOrder() const { return m_zOrder; }
    const float* GetColor() const { return m_color; }
    // Colour and alpha as stored; callers rebuild (ApplyAlpha) as they need.
    void SetColor(const float* rgba);
    void SetAlpha(float alpha) { m_color[3] = alpha; }
    // Alpha of the colour plus the animation alpha.
    float GetAlpha() const { return m_color[3] + m_animAlpha; }
    int16_t GetNodeIndex(int32_t buffer) const { return m_nodeIndex[buffer]; }
    int32_t GetRefresh() const { return m_refresh; }
    void SetRefresh(int32_t refresh) { m_refresh = refresh; }
    const SmallVector<GuiRenderBatch, 1>& GetBatches() const { return m_batches; }
    const Vector<GuiItem*>& GetPending() const { return m_pending; }
    bool IsGroup() const;

    // Pending children: a child whose destruction started joins the list of
    // its parent, and leaves it when its destruction ends.
    void AddPending(GuiItem* child);
    // Takes child out of the list; when that empties the list, whatever
    // waited for it carries on (removal, or a hide that found children).
    void TakeOutOfPending(GuiItem* child);
    // Destruction as a child of an item being destroyed (groups call it).
    void DestroyWithParent();
    // Sets the size without any rebuild (a group sizes its clip quad).
    void SetItemSize(const Math::Vector2<float>& size) { m_size = size; }

    // Placement, as the definition keys name it; callers update the
    // transform after changing them.
    Math::Vector2<float> m_offset;
    Math::Vector2<float> m_scale;
    float m_rotationAngle;
    GuiAlignment m_alignment;
    Math::Vector2<float> m_animOffset{0.0f, 0.0f};
    Math::Vector2<float> m_animScale{1.0f, 1.0f};
    float m_animRotation = 0.0f;
    float m_animAlpha = 0.0f;

protected:
    // The group part of destruction: children destroyed with their parent.
    virtual void DestroyChildren() {}
    // A child waited for left the pending list by being deleted.
    void OnPendingEmptiedByRemoval();
    // The end of destruction: the parent deletes the item (this object is
    // gone when it returns with true), or a root waits for the scene.
    bool Finalise();
    // Store the node index at the state's buffer.
    void StoreNodeIndex(const GuiSceneState& state, uint16_t index);

    IdString m_type;
    UtfString m_name;
    float m_zOrder;
    bool m_visible;
    float m_color[4];
    IntrusivePtr<GuiScriptDefMap> m_scripts;
    IntrusivePtr<GuiAnimationTimelineDef> m_animations;
    GuiGroup* m_parent = nullptr;
    GuiScene* m_scene;
    float m_bounds[4] = {GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MAX,
                         GUI_EMPTY_BOUNDS_MAX};
    Math::Vector2<float> m_size{0.0f, 0.0f};
    SmallVector<GuiRenderBatch, 1> m_batches;
    Math::Matrix3 m_transform;
    int16_t m_nodeIndex[3] = {-1, -1, -1};
    int32_t m_refresh = REFRESH_ONCE;
    SharedPtr<GuiScript> m_showScript;
    SharedPtr<GuiScript> m_hideScript;
    SharedPtr<GuiScript> m_eventScript;
    bool m_scriptsEnabled;
    GuiItemListener* m_listener = nullptr;
    Vector<GuiItem*> m_pending;
    int32_t m_lifeState;

private:
    // The script of the event when it runs here (exists and scripts are on).
    const GuiScriptDef* RunnableScript(IdString event) const;
    SharedPtr<GuiScript> RunScript(const GuiScriptDef& script);
    // Stops the run without a report and empties the handle.
    void StopAndDrop(SharedPtr<GuiScript>& run);
    bool BeginShow();
    bool BeginHide(bool hideRuns);
    bool FinishRemoval();
    // What both ways of destruction share once the state has moved on from
    // old: the show script stops, the parent waits, "OnHide" starts, and the
    // children are destroyed with their parent.
    void ContinueDestruction(int32_t old);
    // What follows when the pending list has become empty.
    void OnPendingEmptied();
};
} // namespace Varn
