#include "varn/gui/GuiItem.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/gui/script/GuiScriptRunner.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
constexpr float ITEM_EPSILON = 1.1920929e-7f;

const IdString& OnShowId()
{
    static const IdString id("OnShow");
    return id;
}

const IdString& OnHideId()
{
    static const IdString id("OnHide");
    return id;
}

void Notify(GuiItemListener* listener, void (GuiItemListener::*hook)(GuiItem*), GuiItem* item)
{
    if (listener != nullptr)
        (listener->*hook)(item);
}
} // namespace

const char* GuiItem::LifeStateName(int32_t state)
{
    static const char* const NAMES[] = {"Created",
                                        "OnCreatedScript",
                                        "OnCreatedScriptWaitForChildren-NotImplemented",
                                        "OnShowScript",
                                        "OnShowScriptWaitForChildren-NotImplemented",
                                        "Idle",
                                        "OnHideByParentScript",
                                        "OnHideScript",
                                        "Hidden",
                                        "DestroyOnRemoveScript",
                                        "DestroyWaitForChildren",
                                        "DestroyingParentOnRemoveScript",
                                        "DestroyingParentWaitToRemove",
                                        "DestroyingParentWaitForChildren",
                                        "Remove",
                                        "RemoveWithParent"};
    return state >= 0 && state < 16 ? NAMES[state] : "";
}

GuiItem::GuiItem(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : m_offset(definition.m_offset[0], definition.m_offset[1]),
      m_scale(definition.m_scale[0], definition.m_scale[1]), m_rotationAngle(definition.m_rotationAngle),
      m_alignment(definition.m_alignment), m_type(definition.GetType()), m_name(name),
      m_zOrder(definition.m_zOrder), m_visible(definition.m_visible), m_scripts(definition.m_scripts),
      m_animations(definition.m_animations), m_scene(scene),
      m_scriptsEnabled(scene != nullptr && scene->AreScriptsEnabled()),
      m_lifeState(definition.m_visible ? STATE_CREATED : STATE_HIDDEN)
{
    for (int i = 0; i < 4; ++i)
        m_color[i] = definition.m_color[i];
    // Until the first transform update the item collapses to a point.
    m_transform = Math::Matrix3{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
}

GuiItem::GuiItem(const GuiItem& other)
    : m_offset(other.m_offset), m_scale(other.m_scale), m_rotationAngle(other.m_rotationAngle),
      m_alignment(other.m_alignment), m_type(other.m_type), m_name(other.m_name), m_zOrder(other.m_zOrder),
      m_visible(other.m_visible), m_scripts(other.m_scripts), m_animations(other.m_animations),
      m_parent(other.m_parent), m_scene(other.m_scene), m_size(other.m_size), m_batches(other.m_batches),
      m_transform(other.m_transform), m_refresh(other.m_refresh), m_scriptsEnabled(other.m_scriptsEnabled),
      m_listener(other.m_listener), m_lifeState(other.m_lifeState)
{
    for (int i = 0; i < 4; ++i)
    {
        m_color[i] = other.m_color[i];
        m_bounds[i] = other.m_bounds[i];
    }
    for (int i = 0; i < 3; ++i)
        m_nodeIndex[i] = other.m_nodeIndex[i];
}

GuiItem::~GuiItem()
{
    if (m_scene != nullptr)
    {
        if (GuiScriptRunner* runner = m_scene->GetScriptRunner())
            runner->AbortItem(this);
        if (GuiAnimationsSystem* animations = m_scene->GetAnimationsSystem())
            animations->RemoveItemAnimations(this);
    }
    m_showScript.Reset();
    m_hideScript.Reset();
    m_eventScript.Reset();
    Notify(m_listener, &GuiItemListener::OnItemDestroyed, this);
}

bool GuiItem::IsGroup() const
{
    static const IdString group("group");
    static const IdString root("root_group");
    return m_type == group || m_type == root;
}

void GuiItem::SetColor(const float* rgba)
{
    for (int i = 0; i < 4; ++i)
        m_color[i] = rgba[i];
}

// ---------------------------------------------------------------- placement

Math::Vector2<float> GuiItem::GetAnchorOffset() const
{
    const float w = m_size.x;
    const float h = m_size.y;
    switch (m_alignment)
    {
    case 1:
        return {w * -0.5f, 0.0f};
    case 2:
        return {-w, 0.0f};
    case 3:
        return {-w, h * -0.5f};
    case 4:
        return {-w, -h};
    case 5:
        return {w * -0.5f, -h};
    case 6:
        return {0.0f, -h};
    case 7:
        return {0.0f, h * -0.5f};
    case 8:
        return {w * -0.5f, h * -0.5f};
    default:
        return {0.0f, 0.0f};
    }
}

void GuiItem::UpdateTransform()
{
    if (m_scale.x == 0.0f || m_scale.y == 0.0f)
    {
        m_transform = Math::Matrix3{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
        return;
    }
    if (!(m_bounds[2] - m_bounds[0] > 0.0f))
        return;
    const float theta = (m_rotationAngle + m_animRotation) * 3.1415927f / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float sx = m_scale.x * m_animScale.x;
    const float sy = m_scale.y * m_animScale.y;
    const Math::Vector2<float> anchor = GetAnchorOffset();
    Math::Matrix3 t;
    t.m[0][0] = c * sx;
    t.m[0][1] = -s * sy;
    t.m[0][2] = c * sx * anchor.x - s * sy * anchor.y + m_offset.x + m_animOffset.x;
    t.m[1][0] = s * sx;
    t.m[1][1] = c * sy;
    t.m[1][2] = s * sx * anchor.x + c * sy * anchor.y + m_offset.y + m_animOffset.y;
    m_transform = t;
}

void GuiItem::SetPosition2D(const Math::Vector2<float>& position)
{
    if (std::fabs(position.x - m_offset.x) > ITEM_EPSILON ||
        std::fabs(position.y - m_offset.y) > ITEM_EPSILON)
    {
        m_offset = position;
        UpdateTransform();
    }
}

void GuiItem::SetRelativePosition(const Math::Vector2<float>& fraction)
{
    const Math::Vector2<float>& size = m_parent != nullptr ? m_parent->GetSize() : m_size;
    m_offset = Math::Vector2<float>(fraction.x * size.x, fraction.y * size.y);
    UpdateTransform();
}

void GuiItem::SetZOrder(float z)
{
    m_zOrder = z;
    if (m_parent != nullptr)
        m_parent->SortChildren();
}

Math::Vector2<float> GuiItem::TransformToScreen(const Math::Vector2<float>& local) const
{
    Math::Matrix3 world = m_transform;
    for (const GuiItem* p = m_parent; p != nullptr; p = p->m_parent)
        world = p->m_transform * world;
    const Math::Vector3<float> out = world * Math::Vector3<float>(local.x, local.y, 1.0f);
    return {out.x, out.y};
}

bool GuiItem::GetContentSize(Math::Vector2<float>& size) const
{
    if (!(m_bounds[2] - m_bounds[0] > 0.0f))
        return false;
    size = Math::Vector2<float>(m_bounds[2] - m_bounds[0], m_bounds[3] - m_bounds[1]);
    return true;
}

// ---------------------------------------------------------------- hierarchy

UtfString GuiItem::GetPath(const GuiItem* stop) const
{
    UtfString path = m_name;
    for (const GuiItem* p = m_parent; p != nullptr && p->m_parent != nullptr && p != stop; p = p->m_parent)
        path = p->m_name + "." + path;
    return path;
}

GuiItem* GuiItem::GetRoot()
{
    GuiItem* item = this;
    while (item->m_parent != nullptr)
        item = item->m_parent;
    return item;
}

void GuiItem::RequestRefresh()
{
    if (m_refresh == REFRESH_NONE)
        m_refresh = REFRESH_ONCE;
}

// ---------------------------------------------------------------- writing

void GuiItem::StoreNodeIndex(const GuiSceneState& state, uint16_t index)
{
    const int32_t buffer = state.GetBufferIndex();
    if (buffer >= 0 && buffer < 3)
        m_nodeIndex[buffer] = index == GUI_NO_NODE ? int16_t(-1) : static_cast<int16_t>(index);
}

void GuiItem::WriteRenderData(GuiSceneState& state, int16_t parentNode, bool force)
{
    const float alpha = m_color[3] + m_animAlpha;
    if (!(alpha > 0.0f))
    {
        RequestRefresh();
        return;
    }
    const bool refreshNow = force || m_refresh != REFRESH_NONE;
    const uint16_t node = state.AddNode(m_transform, alpha, parentNode);
    StoreNodeIndex(state, node);
    // A full frame takes no more nodes: the item waits for the next frame
    // and then refreshes.
    if (node == GUI_NO_NODE)
    {
        RequestRefresh();
        return;
    }
    if (!m_batches.empty())
        state.AddItemRecord(m_batches.data(), m_batches.size(), m_nodeIndex, refreshNow);
    if (m_refresh == REFRESH_ONCE)
        m_refresh = REFRESH_NONE;
}

// ---------------------------------------------------------------- hit tests

bool GuiItem::HitTest(const Math::Vector2<float>& point, const GuiTransformList& transforms) const
{
    Math::Vector2<float> local;
    return HitTest(point, local, transforms);
}

bool GuiItem::HitTest(const Math::Vector2<float>& point, Math::Vector2<float>& local,
                      const GuiTransformList& transforms) const
{
    const int32_t buffer = transforms.m_bufferIndex;
    if (buffer < 0 || buffer > 2)
        return false;
    const int32_t i = m_nodeIndex[buffer];
    if (i < 0 || !m_visible || static_cast<size_t>(i) >= transforms.m_matrices.size())
        return false;
    const float(*w)[3] = transforms.m_matrices[i].m;
    const float a = w[0][0], b = w[0][1], c = w[0][2];
    const float d = w[1][0], e = w[1][1], f = w[1][2];
    const float g = w[2][0], h = w[2][1], k = w[2][2];
    const float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 0.0f))
        return false;
    // The first two rows of the adjugate over the determinant.
    const float x = ((e * k - f * h) * point.x + (c * h - b * k) * point.y + (b * f - c * e)) / det;
    const float y = ((f * g - d * k) * point.x + (a * k - c * g) * point.y + (c * d - a * f)) / det;
    local = Math::Vector2<float>(x, y);
    return m_bounds[0] <= x && x <= m_bounds[2] && m_bounds[1] <= y && y <= m_bounds[3];
}

// ---------------------------------------------------------------- animations

IntrusivePtr<GuiAnimation> GuiItem::PlayAnimation(const UtfString& name, const GuiAnimationPlayParams& params)
{
    if (!m_animations || !m_animations->HasAnimation(name) || m_scene == nullptr)
    {
        GuiUtils::LogOptional("Item: " + m_name + " doesn't have animation with name: " + name, VARN_SOURCE,
                              __LINE__);
        return IntrusivePtr<GuiAnimation>();
    }
    IntrusivePtr<GuiAnimation> result;
    if (const GuiAnimationDef* transformation = m_animations->GetAnimation(name, false))
        result = StartAnimation(*transformation, params);
    if (const GuiAnimationDef* texture = m_animations->GetAnimation(name, true))
        result = StartAnimation(*texture, params);
    return result;
}

IntrusivePtr<GuiAnimation> GuiItem::StartAnimation(const GuiAnimationDef& definition,
                                                   const GuiAnimationPlayParams& params)
{
    GuiAnimationsSystem* animations = m_scene != nullptr ? m_scene->GetAnimationsSystem() : nullptr;
    if (animations == nullptr)
        return IntrusivePtr<GuiAnimation>();
    return animations->StartAnimation(definition, this, params);
}

void GuiItem::StopAnimation(const UtfString& name)
{
    if (m_scene != nullptr && m_scene->GetAnimationsSystem() != nullptr)
        m_scene->GetAnimationsSystem()->StopAnimation(name, this);
}

// ---------------------------------------------------------------- scripts

const GuiScriptDef* GuiItem::RunnableScript(IdString event) const
{
    if (!m_scriptsEnabled || !m_scripts)
        return nullptr;
    return m_scripts->Find(event);
}

SharedPtr<GuiScript> GuiItem::RunScript(const GuiScriptDef& script)
{
    GuiScriptRunner* runner = m_scene != nullptr ? m_scene->GetScriptRunner() : nullptr;
    if (runner == nullptr)
        return SharedPtr<GuiScript>();
    return runner->Start(script, this);
}

void GuiItem::StopAndDrop(SharedPtr<GuiScript>& run)
{
    GuiScriptRunner* runner = m_scene != nullptr ? m_scene->GetScriptRunner() : nullptr;
    if (run && runner != nullptr)
        runner->Finish(run, false);
    run.Reset();
}

void GuiItem::PlayShowScript(const GuiScriptDef& script)
{
    if ((m_lifeState != STATE_ON_SHOW_SCRIPT && m_lifeState != STATE_IDLE) || !m_scriptsEnabled)
        return;
    if (m_lifeState == STATE_ON_SHOW_SCRIPT && m_showScript)
    {
        if (GuiScriptRunner* runner = m_scene != nullptr ? m_scene->GetScriptRunner() : nullptr)
            runner->Finish(m_showScript, true);
        m_showScript.Reset();
    }
    m_lifeState = STATE_ON_SHOW_SCRIPT;
    m_showScript = RunScript(script);
}

void GuiItem::RunEventScript(const GuiScriptDef& script)
{
    if (!m_scriptsEnabled)
        return;
    GuiScriptRunner* runner = m_scene != nullptr ? m_scene->GetScriptRunner() : nullptr;
    if (runner == nullptr)
        return;
    if (m_eventScript)
        runner->Finish(m_eventScript, true);
    m_eventScript = runner->Start(script, this);
}

// ---------------------------------------------------------------- life cycle

bool GuiItem::BeginShow()
{
    switch (m_lifeState)
    {
    case STATE_CREATED:
    case STATE_IDLE:
    case STATE_ON_HIDE_SCRIPT:
    case STATE_HIDDEN:
        m_lifeState = RunnableScript(OnShowId()) != nullptr ? STATE_ON_SHOW_SCRIPT : STATE_IDLE;
        return true;
    default:
        return false;
    }
}

bool GuiItem::BeginHide(bool hideRuns)
{
    switch (m_lifeState)
    {
    case STATE_ON_SHOW_SCRIPT:
    case STATE_IDLE:
        m_lifeState = hideRuns ? STATE_ON_HIDE_SCRIPT : STATE_HIDDEN;
        return true;
    case STATE_CREATED:
        m_lifeState = STATE_HIDDEN;
        return true;
    default:
        return false;
    }
}

bool GuiItem::FinishRemoval()
{
    switch (m_lifeState)
    {
    case STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN:
        m_lifeState = STATE_REMOVE_WITH_PARENT;
        return true;
    case STATE_CREATED:
    case STATE_HIDDEN:
    case STATE_DESTROY_WAIT_FOR_CHILDREN:
        m_lifeState = STATE_REMOVE;
        return true;
    default:
        return false;
    }
}

void GuiItem::SetVisible(bool visible)
{
    if (visible)
    {
        if (!m_visible)
        {
            m_visible = true;
            if (m_refresh != REFRESH_ALWAYS)
                m_refresh = REFRESH_ONCE;
            Show();
            OnShowHook();
        }
        else if (m_hideScript || m_lifeState == STATE_HIDDEN)
        {
            // Still on screen while a hide plays out (its script, or children
            // still being destroyed): show it again.
            Show();
            OnShowHook();
        }
        return;
    }
    if (m_visible)
        Hide();
}

void GuiItem::Show()
{
    const int32_t old = m_lifeState;
    if (!BeginShow())
        return;
    if (old == STATE_ON_HIDE_SCRIPT)
        StopAndDrop(m_hideScript);
    if (m_lifeState == STATE_ON_SHOW_SCRIPT)
    {
        m_showScript = RunScript(*RunnableScript(OnShowId()));
        return;
    }
    if (old == STATE_CREATED)
        Notify(m_listener, &GuiItemListener::OnItemCreated, this);
    else if (old == STATE_HIDDEN)
        Notify(m_listener, &GuiItemListener::OnItemShown, this);
}

void GuiItem::Hide()
{
    OnHideHook();
    if (m_hideScript)
        return;
    const GuiScriptDef* script = RunnableScript(OnHideId());
    const int32_t old = m_lifeState;
    if (!BeginHide(script != nullptr))
        return;
    if (old == STATE_ON_SHOW_SCRIPT)
        StopAndDrop(m_showScript);
    if (script != nullptr && old != STATE_CREATED)
    {
        m_hideScript = RunScript(*script);
        return;
    }
    // Children still being destroyed keep the item on screen; the hide
    // completes when the last of them is gone.
    if (!m_pending.empty())
        return;
    m_visible = false;
    Notify(m_listener, &GuiItemListener::OnItemHidden, this);
}

void GuiItem::OnScriptFinished(IdString event)
{
    if (event == OnShowId())
    {
        m_showScript.Reset();
        if (m_lifeState == STATE_ON_SHOW_SCRIPT)
        {
            m_lifeState = STATE_IDLE;
            Notify(m_listener, &GuiItemListener::OnItemShown, this);
        }
        return;
    }
    if (event != OnHideId())
        return;
    switch (m_lifeState)
    {
    case STATE_ON_HIDE_SCRIPT:
        m_lifeState = STATE_HIDDEN;
        if (!m_pending.empty())
            return;
        m_hideScript.Reset();
        m_visible = false;
        if (m_parent != nullptr)
            m_parent->TakeOutOfPending(this);
        Notify(m_listener, &GuiItemListener::OnItemHidden, this);
        return;
    case STATE_DESTROY_ON_REMOVE_SCRIPT:
        m_hideScript.Reset();
        m_lifeState = STATE_DESTROY_WAIT_FOR_CHILDREN;
        if (m_pending.empty())
            Finalise(); // may delete this item
        return;
    case STATE_DESTROYING_PARENT_ON_REMOVE_SCRIPT:
        m_hideScript.Reset();
        m_lifeState = STATE_DESTROYING_PARENT_WAIT_TO_REMOVE;
        if (m_pending.empty() && m_parent != nullptr)
            m_parent->TakeOutOfPending(this);
        return;
    default:
        return;
    }
}

void GuiItem::Destroy()
{
    const int32_t old = m_lifeState;
    bool begun = true;
    switch (old)
    {
    case STATE_ON_SHOW_SCRIPT:
    case STATE_IDLE:
        m_lifeState = RunnableScript(OnHideId()) != nullptr ? STATE_DESTROY_ON_REMOVE_SCRIPT
                                                            : STATE_DESTROY_WAIT_FOR_CHILDREN;
        break;
    case STATE_CREATED:
    case STATE_HIDDEN:
        m_lifeState = STATE_REMOVE;
        break;
    case STATE_ON_HIDE_SCRIPT:
        m_lifeState = STATE_DESTROY_ON_REMOVE_SCRIPT;
        break;
    default:
        begun = false;
        break;
    }
    if (!begun)
    {
        GuiUtils::LogOptional("Invalid GuiItem destruction?", VARN_SOURCE, __LINE__);
        return;
    }
    static const IdString rootType("root_group");
    if (m_type == rootType && m_scene != nullptr && m_parent == nullptr)
    {
        if (!m_name.empty())
            m_scene->DestroyNamedInstance(IdString(m_name));
        else
            m_scene->DestroyAnonymousInstance(this);
    }
    ContinueDestruction(old);
    if (!m_hideScript && !(IsGroup() && !m_pending.empty()))
        FinishRemoval();
    if (m_lifeState == STATE_REMOVE && m_parent != nullptr)
        m_parent->RemoveChild(this); // deletes this item
}

void GuiItem::ContinueDestruction(int32_t old)
{
    if (old == STATE_ON_SHOW_SCRIPT)
        StopAndDrop(m_showScript);
    if (m_parent != nullptr)
        m_parent->AddPending(this);
    if (!m_hideScript && old != STATE_CREATED)
        if (const GuiScriptDef* script = RunnableScript(OnHideId()))
            m_hideScript = RunScript(*script);
    DestroyChildren();
}

void GuiItem::DestroyWithParent()
{
    const int32_t old = m_lifeState;
    switch (old)
    {
    case STATE_ON_SHOW_SCRIPT:
    case STATE_IDLE:
    case STATE_HIDDEN:
        m_lifeState = RunnableScript(OnHideId()) != nullptr ? STATE_DESTROYING_PARENT_ON_REMOVE_SCRIPT
                                                            : STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN;
        break;
    case STATE_CREATED:
        m_lifeState = STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN;
        break;
    case STATE_ON_HIDE_SCRIPT:
        break; // its running hide script carries the destruction
    default:
        GuiUtils::LogOptional("Invalid GuiItem destruction?", VARN_SOURCE, __LINE__);
        return;
    }
    ContinueDestruction(old);
    if (!m_hideScript && m_lifeState == STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN)
        m_lifeState = STATE_REMOVE_WITH_PARENT;
    if (m_lifeState == STATE_REMOVE_WITH_PARENT && m_pending.empty() && m_parent != nullptr)
        m_parent->TakeOutOfPending(this);
}

bool GuiItem::Finalise()
{
    if (m_parent != nullptr)
    {
        m_parent->RemoveChild(this); // deletes this item
        return true;
    }
    if (m_lifeState == STATE_HIDDEN || m_lifeState == STATE_DESTROY_WAIT_FOR_CHILDREN)
        m_lifeState = STATE_REMOVE;
    return false;
}

void GuiItem::AddPending(GuiItem* child)
{
    for (GuiItem* held : m_pending)
        if (held == child)
            return;
    m_pending.push_back(child);
}

void GuiItem::TakeOutOfPending(GuiItem* child)
{
    auto it = std::find(m_pending.begin(), m_pending.end(), child);
    if (it == m_pending.end())
        return;
    m_pending.erase(it);
    if (m_pending.empty())
        OnPendingEmptied();
}

void GuiItem::OnPendingEmptiedByRemoval()
{
    // Only what waited for the children carries on: a pending list that
    // empties under an idle item changes nothing.
    switch (m_lifeState)
    {
    case STATE_DESTROY_WAIT_FOR_CHILDREN:
    case STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN:
    case STATE_REMOVE:
        OnPendingEmptied();
        return;
    case STATE_HIDDEN:
        if (m_visible)
            OnPendingEmptied();
        return;
    default:
        return;
    }
}

void GuiItem::OnPendingEmptied()
{
    switch (m_lifeState)
    {
    case STATE_DESTROY_WAIT_FOR_CHILDREN:
    case STATE_DESTROYING_PARENT_WAIT_FOR_CHILDREN:
    case STATE_REMOVE:
        if (m_parent == nullptr)
        {
            Finalise();
            return;
        }
        FinishRemoval();
        // Finished: the parent stops waiting for it now; its group deletes
        // it at the next purge (or with itself).
        if (m_lifeState == STATE_REMOVE || m_lifeState == STATE_REMOVE_WITH_PARENT)
            m_parent->TakeOutOfPending(this);
        return;
    case STATE_ON_HIDE_SCRIPT:
    case STATE_DESTROY_ON_REMOVE_SCRIPT:
    case STATE_DESTROYING_PARENT_ON_REMOVE_SCRIPT:
        return; // its own script still runs
    default:
        break;
    }
    if (m_lifeState == STATE_HIDDEN && m_visible)
    {
        // The hide that waited for these children completes now.
        m_hideScript.Reset();
        m_visible = false;
        Notify(m_listener, &GuiItemListener::OnItemHidden, this);
    }
    if (m_parent != nullptr)
        m_parent->TakeOutOfPending(this);
}
} // namespace Varn
