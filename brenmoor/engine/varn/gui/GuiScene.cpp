#include "varn/gui/GuiScene.h"

#include "varn/gui/Dictionary.h"

#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/script/GuiScriptRunner.h"

#include <algorithm>

namespace Varn
{
namespace
{
const char* const REFRESH_COMMAND = "refresh_gui_text_items";

SharedPtr<GuiScriptCommandFactories> CommandRegistry()
{
    GuiDatabase* database = GuiDatabase::Instance();
    return database != nullptr ? database->GetScriptCommandRegistry()
                               : SharedPtr<GuiScriptCommandFactories>();
}

void RefreshTextItemsBelow(const GuiGroup& group)
{
    static const IdString textLine("text_line");
    static const IdString textBox("text_box");
    static const IdString plainGroup("group");
    for (const auto& entry : group.GetChildren())
    {
        GuiItem* child = entry.second.get();
        if (child->GetType() == textLine || child->GetType() == textBox)
        {
            child->RebuildGeometry();
            child->UpdateTransform();
        }
        else if (child->GetType() == plainGroup)
            RefreshTextItemsBelow(static_cast<const GuiGroup&>(*child));
    }
}
} // namespace

GuiScene::GuiScene(bool scriptsEnabled)
    : m_animations(new GuiAnimationsSystem()), m_scriptRunner(new GuiScriptRunner(CommandRegistry(), this)),
      m_scriptsEnabled(scriptsEnabled)
{
    // The console runs the command on the thread that typed it, while this
    // scene's own thread may be updating the very items: the refresh waits
    // for that thread's next update.
    m_consoleCommand =
        Console::Instance().RegisterCommand(REFRESH_COMMAND, [this](const Cmd*, const Vector<UtfString>&)
                                            { m_refreshRequested.store(true, std::memory_order_release); });
}

GuiScene::~GuiScene()
{
    // First, so that no command call still holds this scene once it goes.
    Console::Instance().UnregisterCommand(REFRESH_COMMAND, m_consoleCommand);
    m_destroying = true;
    // Roots go while the runner and the animation system still exist: their
    // destructors stop their scripts and drop their animations.
    m_drawList.clear();
    m_named.clear();
    m_removing.clear();
    m_anonymous.clear();
    m_createErrorGroup.reset();
    m_lookupErrorGroup.reset();
    m_scriptRunner.reset();
    m_animations.reset();
}

GuiGroup* GuiScene::GetCreateErrorGroup(const GuiDef& rejected)
{
    if (!m_createErrorGroup)
        m_createErrorGroup = MakeUnique<GuiGroup>(rejected, UtfString("error"), this);
    return static_cast<GuiGroup*>(m_createErrorGroup.get());
}

GuiGroup* GuiScene::GetLookupErrorGroup()
{
    if (!m_lookupErrorGroup)
        m_lookupErrorGroup = MakeUnique<GuiGroup>(GuiGroupDef("error"), UtfString("error"), this);
    return static_cast<GuiGroup*>(m_lookupErrorGroup.get());
}

void GuiScene::SortDrawList()
{
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const GuiRootGroup* a, const GuiRootGroup* b)
                     { return a->GetPriority() < b->GetPriority(); });
}

void GuiScene::RemoveFromDrawList(const GuiRootGroup* root)
{
    auto it = std::find(m_drawList.begin(), m_drawList.end(), root);
    if (it != m_drawList.end())
        m_drawList.erase(it);
}

GuiRootGroup* GuiScene::ShowRoot(GuiRootGroup* root, GuiItemListener* listener)
{
    root->SetListener(listener);
    root->OnShowHook();
    root->Show();
    m_drawList.push_back(root);
    SortDrawList();
    return root;
}

GuiGroup* GuiScene::CreateInstance(const GuiDef& definition, const UtfString& name, GuiItemListener* listener)
{
    if (definition.GetType() != "root_group")
    {
        VARN_CHECK_TEXT(false, "false", __LINE__);
        return GetCreateErrorGroup(definition);
    }
    const IdString id(name);
    if (m_named.find(id.GetValue()) != m_named.end())
    {
        GuiUtils::LogOptional("Error: GUI name already in use: " + name, VARN_SOURCE, __LINE__);
        VARN_CHECK_TEXT(false, "false", __LINE__);
        return GetCreateErrorGroup(definition);
    }
    RootPtr root = MakeUnique<GuiRootGroup>(definition, name, this);
    if (!root)
        return GetCreateErrorGroup(definition);
    GuiRootGroup* raw = root.get();
    m_named.emplace(id.GetValue(), std::move(root));
    return ShowRoot(raw, listener);
}

GuiGroup* GuiScene::CreateEmptyInstance(const UtfString& name, const Math::Vector2<float>& size,
                                        float priority)
{
    GuiRootGroupDef definition(name);
    definition.m_size[0] = size.x;
    definition.m_size[1] = size.y;
    definition.m_priority = priority;
    return CreateInstance(definition, name, nullptr);
}

GuiGroup* GuiScene::CreateAnonymousInstance(const GuiDef& definition)
{
    if (definition.GetType() != "root_group")
    {
        VARN_CHECK_TEXT(false, "false", __LINE__);
        return GetCreateErrorGroup(definition);
    }
    RootPtr root = MakeUnique<GuiRootGroup>(definition, UtfString(), this);
    if (!root)
        return GetCreateErrorGroup(definition);
    GuiRootGroup* raw = root.get();
    m_anonymous.push_back(std::move(root));
    return ShowRoot(raw, nullptr);
}

bool GuiScene::HasInstance(const UtfString& name) const
{
    return m_named.find(IdString(name).GetValue()) != m_named.end();
}

GuiGroup* GuiScene::GetInstance(const UtfString& name)
{
    auto it = m_named.find(IdString(name).GetValue());
    if (it != m_named.end())
        return it->second.get();
    GuiUtils::LogOptional("Error: Unable to find gui instance: " + name, VARN_SOURCE, __LINE__);
    VARN_CHECK_TEXT(false, "false", __LINE__);
    return GetLookupErrorGroup();
}

void GuiScene::RemoveInstance(IdString id)
{
    auto it = m_named.find(id.GetValue());
    if (it == m_named.end())
    {
        GuiUtils::LogOptional("Warning: Unable to remove gui root instance: " + UtfString(id.GetString()),
                              VARN_SOURCE, __LINE__);
        return;
    }
    RemoveFromDrawList(it->second.get());
    m_named.erase(it);
}

void GuiScene::DestroyNamedInstance(IdString id)
{
    if (m_destroying)
        return;
    auto it = m_named.find(id.GetValue());
    if (it == m_named.end())
    {
        GuiUtils::LogOptional("Warning: Unable to find/destroy gui instance: " + UtfString(id.GetString()),
                              VARN_SOURCE, __LINE__);
        return;
    }
    m_removing.push_back(std::move(it->second));
    m_named.erase(it);
}

void GuiScene::DestroyAnonymousInstance(GuiItem* root)
{
    if (m_destroying)
        return;
    auto it = std::find_if(m_anonymous.begin(), m_anonymous.end(),
                           [root](const RootPtr& held) { return held.get() == root; });
    if (it == m_anonymous.end())
    {
        GuiUtils::LogOptional("Error: Unable to destroy a root group...", VARN_SOURCE, __LINE__);
        return;
    }
    m_removing.push_back(std::move(*it));
    m_anonymous.erase(it);
}

void GuiScene::Update(float dt, GuiSceneState& state)
{
    // Text items whose variables changed on another thread are rebuilt here,
    // on the thread that owns them.
    if (Dictionary* dictionary = Dictionary::Instance())
        dictionary->RebuildMarkedItems(this);
    if (m_refreshRequested.exchange(false, std::memory_order_acq_rel))
        RefreshTextItems();
    m_animations->Update(dt);
    m_scriptRunner->Update(dt);
    state.WriteHeader(m_screenSize, m_projection);
    if (!m_drawList.empty())
        state.FrameStart();
    for (size_t i = 0; i < m_drawList.size();)
    {
        GuiRootGroup* root = m_drawList[i];
        if (root->GetLifeState() != GuiItem::STATE_REMOVE)
        {
            root->WriteRoot(state, m_screenSize);
            ++i;
            continue;
        }
        m_drawList.erase(m_drawList.begin() + static_cast<std::ptrdiff_t>(i));
        auto held = std::find_if(m_removing.begin(), m_removing.end(),
                                 [root](const RootPtr& removing) { return removing.get() == root; });
        if (held != m_removing.end())
            m_removing.erase(held);
    }
    state.ResolveTransforms();
    state.ResolveAlphas();
    m_lastTransforms.m_bufferIndex = state.GetBufferIndex();
    m_lastTransforms.m_matrices = state.GetWorldTransforms().m_matrices;
}

void GuiScene::RefreshTextItems()
{
    for (GuiRootGroup* root : m_drawList)
        RefreshTextItemsBelow(*root);
}
} // namespace Varn
