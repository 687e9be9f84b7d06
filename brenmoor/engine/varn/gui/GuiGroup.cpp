#include "varn/gui/GuiGroup.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace Varn
{
namespace
{
constexpr float FLOAT_EPSILON = 1.1920929e-7f;
const char* const MASK_NAME = "#MASK#";

// Cursors are made on the render thread while the game's scenes run on the
// main thread: the counter is shared, the text is each caller's own.
std::atomic<uint32_t> g_autoNameCounter{0};

const GuiGroupDef* AsGroupDef(const GuiDef& definition)
{
    return dynamic_cast<const GuiGroupDef*>(&definition);
}

// A path's first part and the rest after its dot (empty without one).
void SplitPath(const UtfString& path, UtfString& first, UtfString& rest)
{
    const size_t dot = path.find('.');
    if (dot == UtfString::npos)
    {
        first = path;
        rest.clear();
        return;
    }
    first = path.substr(0, dot);
    rest = path.substr(dot + 1);
}
} // namespace

GuiGroup::GuiGroup(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItem(definition, name, scene), m_allowOverflow(true)
{
    m_children.max_load_factor(1.0f);
    m_children.rehash(16);
    const GuiGroupDef* groupDef = AsGroupDef(definition);
    if (groupDef == nullptr)
        return;
    m_allowOverflow = groupDef->m_allowOverflow;
    m_size = Math::Vector2<float>(groupDef->m_size[0], groupDef->m_size[1]);
    BuildStencilQuad();
    m_childList.reserve(groupDef->m_children.size());
    for (const auto& child : groupDef->m_children)
        if (child.second)
            InsertItem(*child.second, child.first, nullptr);
}

GuiGroup::GuiGroup(const GuiGroup& other) : GuiItem(other), m_allowOverflow(other.m_allowOverflow)
{
    m_children.max_load_factor(1.0f);
    m_children.rehash(16);
    if (other.m_stencilQuad)
        m_stencilQuad = other.m_stencilQuad->Clone();
}

GuiGroup::~GuiGroup()
{
    m_stencilQuad.reset();
    m_mask = nullptr;
    m_childList.clear();
    m_pending.clear();
    m_children.clear();
}

GuiItemPtr GuiGroup::Clone() const
{
    return MakeUnique<GuiGroup>(*this);
}

void GuiGroup::BuildStencilQuad()
{
    static const UtfString QUAD_NAME("#StencilQuadMask#");
    const GuiQuadDef definition(QUAD_NAME);
    UniquePtr<GuiQuad> quad = MakeUnique<GuiQuad>(definition, QUAD_NAME, m_scene);
    if (!quad)
        return;
    quad->SetItemSize(m_size);
    quad->RebuildGeometry();
    quad->SetMaterialMode(GUI_MATERIAL_MODE_STENCIL);
    quad->UpdateTransform();
    quad->Show();
    m_stencilQuad = std::move(quad);
}

void GuiGroup::PrepareMask()
{
    // The mask's children draw the clip shape into the stencil only.
    for (const auto& entry : static_cast<GuiGroup*>(m_mask)->m_children)
        if (auto* shape = dynamic_cast<GuiItemNoTexture*>(entry.second.get()))
            shape->SetMaterialMode(GUI_MATERIAL_MODE_STENCIL);
}

// ---------------------------------------------------------------- children

UtfString GuiGroup::NextAutoName()
{
    const uint32_t number = g_autoNameCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    char text[32];
    std::snprintf(text, sizeof(text), "auto#%u", number);
    return UtfString(text);
}

GuiItem* GuiGroup::InsertItem(const GuiDef& definition, const UtfString& name, GuiItemListener* listener)
{
    const IdString id(name);
    if (m_children.find(id.GetValue()) != m_children.end())
    {
        // Two children of one name (or of names that hash alike) come from
        // a GUI file: the second is refused with a log line, the group goes on.
        const UtfString message = "Gui id (" + name + ") is already taken in group: " + m_name;
        Log(message.c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    GuiManager* manager = GuiManager::Instance();
    if (manager == nullptr)
        return nullptr;
    GuiItemPtr item = manager->CreateItem(definition, name, m_scene);
    if (!item)
        return nullptr;
    GuiItem* child = item.get();
    m_children.emplace(id.GetValue(), std::move(item));
    // The list is sorted already: the new child goes after its equals.
    m_childList.insert(std::upper_bound(m_childList.begin(), m_childList.end(), child,
                                        [](const GuiItem* a, const GuiItem* b)
                                        { return a->GetZOrder() < b->GetZOrder(); }),
                       child);
    child->SetParent(this);
    child->SetListener(listener);
    child->RebuildGeometry();
    child->UpdateTransform();
    if (name == MASK_NAME)
    {
        child->SetAlpha(0.0f);
        child->ApplyAlpha();
        if (child->IsGroup())
        {
            m_mask = child;
            PrepareMask();
        }
        else
        {
            // Only a group can carry a clip shape: the clip stays the
            // group's rectangle, and the item (alpha 0) draws nothing.
            GuiUtils::LogOptional("GUI Error: \"" + UtfString(MASK_NAME) + "\" in group " + m_name +
                                      " is not a group",
                                  VARN_SOURCE, __LINE__);
        }
    }
    return child;
}

GuiItem* GuiGroup::CreateItem(const GuiDef& definition, const UtfString& name, GuiItemListener* listener)
{
    GuiItem* child = InsertItem(definition, name, listener);
    if (child == nullptr)
        return nullptr;
    if (child->IsVisible())
    {
        child->OnShowHook();
        child->Show();
    }
    else if (listener != nullptr)
        listener->OnItemCreated(child);
    return child;
}

GuiItem* GuiGroup::CreateItem(const GuiDef& definition, GuiItemListener* listener)
{
    return CreateItem(definition, definition.GetName(), listener);
}

GuiItem* GuiGroup::CreateAutoNamedItem(const GuiDef& definition, GuiItemListener* listener)
{
    return CreateItem(definition, NextAutoName(), listener);
}

GuiItem* GuiGroup::FindChild(IdString id) const
{
    auto it = m_children.find(id.GetValue());
    return it != m_children.end() ? it->second.get() : nullptr;
}

GuiItem* GuiGroup::GetItem(const UtfString& path) const
{
    if (path.empty())
        return nullptr;
    UtfString first, rest;
    SplitPath(path, first, rest);
    GuiItem* child = FindChild(IdString(first));
    if (child == nullptr)
        return nullptr;
    if (path.find('.') == UtfString::npos)
        return child;
    static const IdString groupType("group");
    if (child->GetType() != groupType)
    {
        GuiUtils::LogOptional("Error: " + first + " is not a group", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return static_cast<GuiGroup*>(child)->GetItem(rest);
}

void GuiGroup::GetChildNames(Vector<UtfString>& names) const
{
    names.reserve(names.size() + m_children.size());
    for (const auto& entry : m_children)
        names.push_back(entry.second->GetName());
}

void GuiGroup::EraseChild(uint32_t id)
{
    auto it = m_children.find(id);
    if (it == m_children.end())
        return;
    GuiItem* child = it->second.get();
    if (child == m_mask)
        m_mask = nullptr;
    // Take the child out of the pending list before it goes: a deleted
    // child must not keep a hide or removal of this group waiting.
    const bool waited = std::find(m_pending.begin(), m_pending.end(), child) != m_pending.end();
    if (waited)
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), child));
    m_children.erase(it);
    if (waited && m_pending.empty())
        OnPendingEmptiedByRemoval();
}

void GuiGroup::RemoveItem(const UtfString& path)
{
    UtfString first, rest;
    SplitPath(path, first, rest);
    GuiItem* child = path.empty() ? nullptr : FindChild(IdString(first));
    if (child == nullptr)
    {
        GuiUtils::LogOptional("Error: Unable to remove item (path: \"" + path +
                                  "\"), it does not exist in \"" + m_name + "\"",
                              VARN_SOURCE, __LINE__);
        return;
    }
    if (path.find('.') == UtfString::npos)
    {
        auto listed = std::find(m_childList.begin(), m_childList.end(), child);
        if (listed != m_childList.end())
            m_childList.erase(listed);
        EraseChild(IdString(first).GetValue());
        return;
    }
    static const IdString groupType("group");
    if (child->GetType() == groupType)
        static_cast<GuiGroup*>(child)->RemoveItem(rest);
    else
        GuiUtils::LogOptional("Error: " + first + " is not a group", VARN_SOURCE, __LINE__);
}

bool GuiGroup::RemoveChild(GuiItem* child)
{
    const uint32_t id = IdString(child->GetName()).GetValue();
    auto it = m_children.find(id);
    if (it == m_children.end() || it->second.get() != child)
    {
        GuiUtils::LogOptional("Warning: Gui item with #id " + child->GetName() + " doesn't exists",
                              VARN_SOURCE, __LINE__);
        return false;
    }
    auto listed = std::find(m_childList.begin(), m_childList.end(), child);
    if (listed != m_childList.end())
        m_childList.erase(listed);
    EraseChild(id);
    return true;
}

void GuiGroup::SortChildren()
{
    std::sort(m_childList.begin(), m_childList.end(),
              [](const GuiItem* a, const GuiItem* b) { return a->GetZOrder() < b->GetZOrder(); });
}

void GuiGroup::SetSize(const Math::Vector2<float>& size)
{
    if (std::fabs(size.x - m_size.x) <= FLOAT_EPSILON && std::fabs(size.y - m_size.y) <= FLOAT_EPSILON)
        return;
    m_size = size;
    if (m_stencilQuad)
    {
        m_stencilQuad->SetItemSize(size);
        m_stencilQuad->RebuildGeometry();
    }
    RebuildGeometry();
}

void GuiGroup::DestroyChildren()
{
    Vector<GuiItem*> children;
    children.reserve(m_children.size());
    for (const auto& entry : m_children)
        children.push_back(entry.second.get());
    for (GuiItem* child : children)
        AddPending(child);
    for (GuiItem* child : children)
        child->DestroyWithParent();
}

void GuiGroup::PurgeRemovedChildren()
{
    bool removed = false;
    for (GuiItem* child : Vector<GuiItem*>(m_childList))
    {
        if (child->GetLifeState() != STATE_REMOVE)
            continue;
        removed = true;
        const uint32_t id = IdString(child->GetName()).GetValue();
        if (m_children.find(id) == m_children.end())
            GuiUtils::LogOptional("Error: unable to find child: " + child->GetName(), VARN_SOURCE, __LINE__);
        else
            EraseChild(id);
    }
    if (!removed)
        return;
    m_childList.clear();
    for (const auto& entry : m_children)
        m_childList.push_back(entry.second.get());
    SortChildren();
}

// ---------------------------------------------------------------- hooks

void GuiGroup::OnShowHook()
{
    for (const auto& entry : m_children)
    {
        GuiItem* child = entry.second.get();
        if (child->IsVisible())
            child->Show();
        else if (child->GetListener() != nullptr)
            child->GetListener()->OnItemCreated(child);
        child->OnShowHook();
    }
}

void GuiGroup::OnHideHook()
{
    for (const auto& entry : m_children)
        if (entry.second->IsVisible())
            entry.second->OnHideHook();
}

void GuiGroup::CollectMaterials(Set<IdString>& materials) const
{
    for (const auto& entry : m_children)
        entry.second->CollectMaterials(materials);
}

bool GuiGroup::GetContentSize(Math::Vector2<float>& size) const
{
    size = m_size;
    return true;
}

void GuiGroup::RebuildGeometry()
{
    if (m_size.x > 0.0f)
    {
        m_bounds[0] = 0.0f;
        m_bounds[1] = 0.0f;
        m_bounds[2] = m_size.x;
        m_bounds[3] = m_size.y;
        return;
    }
    // A group without a positive width has no content: it stays collapsed.
    m_bounds[0] = m_bounds[1] = GUI_EMPTY_BOUNDS_MIN;
    m_bounds[2] = m_bounds[3] = GUI_EMPTY_BOUNDS_MAX;
}

// ---------------------------------------------------------------- writing

void GuiGroup::WriteChildren(GuiSceneState& state, int16_t node, bool refreshNow, bool testAlpha)
{
    for (GuiItem* child : m_childList)
    {
        if (!child->IsVisible() || child == m_mask)
            continue;
        if (!testAlpha || child->GetAlpha() > 0.0f)
            child->WriteRenderData(state, node, refreshNow);
        else
            child->RequestRefresh();
    }
}

void GuiGroup::BeginClip(GuiSceneState& state, int16_t node, bool refreshNow)
{
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    if (m_stencilQuad)
        m_stencilQuad->WriteRenderData(state, node, refreshNow);
    if (m_mask != nullptr)
    {
        state.SetReference(state.GetStencilLevel());
        state.BeginMaskWrite();
        m_mask->WriteRenderData(state, node, refreshNow);
    }
    state.EndMask();
    state.SetReference(state.GetStencilLevel());
}

void GuiGroup::EndClip(GuiSceneState& state, int16_t node, bool refreshNow, int32_t level)
{
    if (m_mask != nullptr)
    {
        state.BeginMaskErase();
        m_mask->WriteRenderData(state, node, refreshNow);
        state.EndMask();
    }
    state.BeginMaskErase();
    if (m_stencilQuad)
        m_stencilQuad->WriteRenderData(state, node, refreshNow);
    state.EndMask();
    if (level != 0)
        state.SetReference(level);
    else
    {
        state.DisableStencil();
        state.SetStencilLevel(0);
    }
}

void GuiGroup::WriteRenderData(GuiSceneState& state, int16_t parentNode, bool force)
{
    const bool refreshNow = force || m_refresh != REFRESH_NONE;
    const int32_t level = state.GetStencilLevel();
    const uint16_t added = state.AddNode(m_transform, GetAlpha(), parentNode);
    StoreNodeIndex(state, added);
    if (added == GUI_NO_NODE)
    {
        // The frame is full: neither the group nor its children are drawn.
        RequestRefresh();
        return;
    }
    const int16_t node = static_cast<int16_t>(added);
    if (!m_allowOverflow)
        BeginClip(state, node, refreshNow);
    PurgeRemovedChildren();
    WriteChildren(state, node, refreshNow, true);
    if (!m_allowOverflow)
        EndClip(state, node, refreshNow, level);
    if (m_refresh == REFRESH_ONCE)
        m_refresh = REFRESH_NONE;
}

// ---------------------------------------------------------------- root groups

GuiRootGroup::GuiRootGroup(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiGroup(definition, name, scene), m_priority(0.0f), m_fullScreen(false)
{
    if (const auto* rootDef = dynamic_cast<const GuiRootGroupDef*>(&definition))
    {
        m_priority = rootDef->m_priority;
        m_fullScreen = rootDef->m_fullScreen;
        m_shortcuts = rootDef->m_shortcuts;
        m_navigation = rootDef->m_navigation;
    }
}

GuiItemPtr GuiRootGroup::Clone() const
{
    return MakeUnique<GuiRootGroup>(*this);
}

void GuiRootGroup::WriteRoot(GuiSceneState& state, const Math::Vector2<float>& screenSize)
{
    if (!m_visible)
        return;
    if (m_parent == nullptr)
    {
        const float w = m_size.x;
        const float h = m_size.y;
        Math::Matrix3 n;
        // A root without a usable design size or screen has nowhere to go:
        // it collapses to a point instead of sending infinities.
        if (w > 0.0f && h > 0.0f && screenSize.x > 0.0f && screenSize.y > 0.0f)
        {
            n.m[0][0] = 2.0f / w;
            n.m[0][2] = -1.0f;
            n.m[1][1] = -2.0f / h;
            n.m[1][2] = 1.0f;
            if (!m_fullScreen)
            {
                const float aspect = w / h;
                float fx = 1.0f;
                float fy = 1.0f;
                if (aspect > screenSize.x / screenSize.y)
                    fy = (screenSize.x / aspect) / screenSize.y;
                else
                    fx = (screenSize.y * aspect) / screenSize.x;
                for (int c = 0; c < 3; ++c)
                {
                    n.m[0][c] *= fx;
                    n.m[1][c] *= fy;
                }
            }
        }
        else
            n = Math::Matrix3{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
        m_transform = n;
    }
    const uint16_t added = state.AddNode(m_transform, m_color[3], -1);
    StoreNodeIndex(state, added);
    if (added == GUI_NO_NODE)
    {
        RequestRefresh();
        return;
    }
    PurgeRemovedChildren();
    WriteChildren(state, static_cast<int16_t>(added), m_refresh != REFRESH_NONE, false);
    if (m_refresh == REFRESH_ONCE)
        m_refresh = REFRESH_NONE;
}
} // namespace Varn
